#pragma once
// The folder tree's node model: the nodes in the tree control's node order
// (the order they were added in, kept by deletions), their parent/child
// structure and a hash of their keys. Plain data; the window shows it through
// NodeTreeModel.

#include <QHash>
#include <QString>
#include <QVector>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kvr {

struct Node {
    QString key;
    QString text;
    Node* parent = nullptr;
    QVector<Node*> children;  // in insertion order
    int image = 0;            // 1-based index into ImageList1
    int selectedImage = 0;
    int order = -1;  // position in the tree's node order, kept by NodeTree
};

class NodeTree {
public:
    NodeTree();
    ~NodeTree();
    NodeTree(const NodeTree&) = delete;
    NodeTree& operator=(const NodeTree&) = delete;

    enum class AddError { None, DuplicateKey, NoSuchParent };

    // Adds a top-level node (parent null) or a child at the end of parent's
    // children, and at the end of the node order. Fails when the key is taken
    // or parent is not a node of this tree.
    AddError add(Node* parent, const QString& key, const QString& text, int image, int selectedImage,
                 Node** added = nullptr);
    // Removes a node that has no children; false otherwise. The rest keep
    // their order. Linear in the number of nodes.
    bool removeLeaf(Node* node);
    void clear();
    // Room for this many nodes without rehashing (a load knows its count).
    void reserve(int nodeCount);

    Node* find(const QString& key) const;
    bool contains(const QString& key) const { return m_byKey.contains(key); }
    int size() const { return static_cast<int>(m_order.size()); }
    // The i-th node (0-based) in node order.
    Node* at(int index) const { return m_order.at(index); }
    // The node's position in node order, -1 when it is not in this tree. O(1).
    int indexOf(const Node* node) const;
    const QVector<Node*>& topLevel() const { return m_topLevel; }

    // Observers, so a view can follow every change. Called after the change.
    std::function<void(Node* added)> onAdded;
    std::function<void(Node* parent, int row)> onAboutToRemove;  // before the change
    std::function<void()> onRemoved;
    std::function<void(Node* node)> onTextChanged;
    std::function<void()> onReset;

    void setText(Node* node, const QString& text);

private:
    Node* allocate();
    void release(Node* node);

    QVector<Node*> m_order;
    QVector<Node*> m_topLevel;
    QHash<QString, Node*> m_byKey;
    // Nodes live in chunks, in the order they were added, so walking the
    // node order walks memory forward; removed nodes are reused.
    std::vector<std::unique_ptr<Node[]>> m_chunks;
    std::size_t m_usedInLastChunk = 0;
    std::vector<Node*> m_free;
};

}  // namespace kvr
