#pragma once
// TreeView1: the folder tree. Shows a NodeTree through NodeTreeModel and turns
// the user's gestures into signals the workspace window routes: a left click
// on a node, the Delete key, a right-button press (which leaves the selection
// alone) and a drag of the file list entering the tree.

#include "NodeTreeModel.h"

#include <QTreeView>

namespace kvr {

class TreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeView(NodeTree& tree, QWidget* parent = nullptr);

    NodeTreeModel* nodeModel() const { return m_model; }
    using QTreeView::edit;
    void setImageList(const QList<QIcon>& images) { m_model->setImageList(images); }

    // The selected node, or null when no node is selected.
    Node* selectedNode() const;
    void selectNode(Node* node);
    // Expands the node's ancestors and scrolls it into view.
    void ensureVisible(Node* node);
    // Where a node is drawn, in viewport coordinates (empty when not shown).
    QRect nodeRect(Node* node) const;

    // Drags carrying this MIME format are announced by listDragEntered().
    void setAnnouncedDragFormat(const QString& format) { m_announcedDragFormat = format; }

signals:
    void nodeClicked(Node* node);
    void deleteKeyPressed();
    // A press of the right button alone, at this global position.
    void popupRequested(const QPoint& globalPos);
    void listDragEntered();
    // An in-place edit of this node's label has begun.
    void editStarted(Node* node);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    NodeTreeModel* m_model;
    QString m_announcedDragFormat;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
};

}  // namespace kvr
