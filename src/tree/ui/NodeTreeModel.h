#pragma once
// TreeView1's item model: a read-through view of a NodeTree that follows the
// tree's observer callbacks. One column; an item's internal pointer is its Node.

#include "NodeTree.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QList>

#include <functional>

namespace kvr {

class NodeTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit NodeTreeModel(NodeTree& tree, QObject* parent = nullptr);
    ~NodeTreeModel() override;

    // ImageList1: a node shows picture `image` normally and `selectedImage`
    // while selected (1-based indexes).
    void setImageList(const QList<QIcon>& images);
    // Asked when the user edits a label in place; the tree is changed by the
    // handler (or not). Without a handler the text is taken as it stands.
    void setRenameHandler(std::function<bool(Node*, const QString&)> handler);

    // Filling the tree in bulk (a whole tree file) without telling the view
    // about every node: one model reset instead of thousands of inserts.
    void beginBulkLoad();
    void endBulkLoad();

    QModelIndex indexOf(const Node* node) const;
    static Node* nodeAt(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const QVector<Node*>& siblingsOf(const Node* node) const;
    int rowOf(const Node* node) const;
    QIcon iconFor(const Node* node) const;

    NodeTree& m_tree;
    QList<QIcon> m_images;
    mutable QHash<quint32, QIcon> m_iconCache;  // (image << 16 | selectedImage) → icon
    // Row of each node among its siblings; rebuilt lazily after a removal so
    // parent() stays O(1) in folders with thousands of archives.
    mutable QHash<const Node*, int> m_rows;
    mutable bool m_rowsValid = false;
    std::function<bool(Node*, const QString&)> m_renameHandler;
    bool m_bulk = false;
    const Node* m_unannounced = nullptr;  // added to the tree, not yet to the model
};

}  // namespace kvr
