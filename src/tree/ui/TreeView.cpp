/*
 * Translates between nodes and model indexes through one NodeTreeModel, which the view owns as its
 * parent, and turns input events into signals. A press records its button, and the click handler
 * connected in the constructor reads it when the click completes. Selecting a node also reveals
 * it, by expanding its ancestors before scrolling.
 */
#include "TreeView.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace kvr {

TreeView::TreeView(NodeTree& tree, QWidget* parent) : QTreeView(parent), m_model(new NodeTreeModel(tree, this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setIconSize(QSize(16, 16));
    // Drops must be enabled for dragEnterEvent to be delivered, even though each drag is refused
    // there. DropOnly keeps drags from starting in the tree.
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setExpandsOnDoubleClick(true);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // clicked() does not carry the button, so the last recorded press decides. If the right
        // button goes down while the left is held, the left release emits no nodeClicked.
        if (m_pressedButton == Qt::LeftButton)
            if (Node* node = NodeTreeModel::nodeAt(index))
                emit nodeClicked(node);
    });
}

Node* TreeView::selectedNode() const
{
    const QModelIndex current = currentIndex();
    // Clearing the selection leaves the current index in place, so a valid current index alone
    // does not mean a node is selected.
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return nullptr;
    return NodeTreeModel::nodeAt(current);
}

void TreeView::selectNode(Node* node)
{
    const QModelIndex index = m_model->indexOf(node);
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    ensureVisible(node);
}

void TreeView::ensureVisible(Node* node)
{
    // Only this node's ancestors are expanded: the rest of a large tree stays
    // folded and costs the view nothing.
    for (Node* ancestor = node ? node->parent : nullptr; ancestor; ancestor = ancestor->parent)
        expand(m_model->indexOf(ancestor));
    const QModelIndex index = m_model->indexOf(node);
    if (index.isValid())
        scrollTo(index);
}

QRect TreeView::nodeRect(Node* node) const
{
    return visualRect(m_model->indexOf(node));
}

void TreeView::mousePressEvent(QMouseEvent* event)
{
    m_pressedButton = event->button();
    if (event->button() == Qt::RightButton) {
        // The pop-up acts on the selected node: the press must not select the
        // node under the pointer.
        if (event->buttons() == Qt::RightButton)
            emit popupRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class never saw the right press, so it must not see the release either.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit deleteKeyPressed();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Refused, so the tree never becomes a drop target: the list's drag is
    // only a gesture, ended by whoever listens.
    event->ignore();
    if (!m_announcedDragFormat.isEmpty() && event->mimeData()->hasFormat(m_announcedDragFormat))
        emit listDragEntered();
}

void TreeView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void TreeView::dropEvent(QDropEvent* event)
{
    event->ignore();
}

bool TreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool editing = QTreeView::edit(index, trigger, event);
    // The base class also returns true when a click on a selected label merely starts the edit
    // delay; the state shows whether an editor is really open.
    if (editing && state() == EditingState)
        emit editStarted(NodeTreeModel::nodeAt(index));
    return editing;
}

}  // namespace kvr
