/*
 * Presents a NodeTree to Qt views by translating its change callbacks into model signals, so the
 * tree stays the one owner of the data. View queries go from an index through nodeAt to the Node
 * itself, and back through indexOf, which takes the row from a lazily built map. A bulk load mutes
 * the callbacks and makes the model look empty until a single reset shows the result. Edits pass
 * through setData to the rename handler or the tree.
 */
#include "NodeTreeModel.h"

namespace kvr {

NodeTreeModel::NodeTreeModel(NodeTree& tree, QObject* parent) : QAbstractItemModel(parent), m_tree(tree)
{
    // NodeTree reports an addition after the fact. The new node is the last
    // of its parent's children; until beginInsertRows has told the views, the
    // model hides it, so they see the rows change only between begin and end.
    m_tree.onAdded = [this](Node* added) {
        // During a bulk load the closing reset covers this node; endBulkLoad drops the row map, so
        // nothing needs to be kept up here.
        if (m_bulk)
            return;
        const int row = static_cast<int>(siblingsOf(added).size()) - 1;
        // An append moves no sibling, so a valid map needs just this entry. An invalid one is left
        // for rowOf to rebuild.
        if (m_rowsValid)
            m_rows.insert(added, row);
        m_unannounced = added;
        beginInsertRows(indexOf(added->parent), row, row);
        m_unannounced = nullptr;
        endInsertRows();
    };
    m_tree.onAboutToRemove = [this](Node* parentNode, int row) {
        if (m_bulk)
            return;
        beginRemoveRows(indexOf(parentNode), row, row);
        // Cleared after beginRemoveRows, because views may ask for rows during that call and so
        // rebuild the map with the old numbering.
        m_rowsValid = false;
    };
    m_tree.onRemoved = [this]() {
        if (m_bulk)
            return;
        // The map is keyed by address, so the removed node's entry must not linger where a later
        // node could reuse it.
        m_rows.clear();
        endRemoveRows();
    };
    m_tree.onTextChanged = [this](Node* node) {
        if (m_bulk)
            return;
        const QModelIndex changed = indexOf(node);
        emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    };
    m_tree.onReset = [this]() {
        if (m_bulk)
            return;
        beginResetModel();
        m_rows.clear();
        m_rowsValid = false;
        endResetModel();
    };
}

// The callbacks capture this model and would dangle in a tree that outlives it. The tree must
// still exist here, as it is held by reference.
NodeTreeModel::~NodeTreeModel()
{
    m_tree.onAdded = nullptr;
    m_tree.onAboutToRemove = nullptr;
    m_tree.onRemoved = nullptr;
    m_tree.onTextChanged = nullptr;
    m_tree.onReset = nullptr;
}

void NodeTreeModel::setImageList(const QList<QIcon>& images)
{
    m_images = images;
    // Cache keys hold picture numbers, not pictures, so the old icons would otherwise keep being
    // found.
    m_iconCache.clear();
    if (rowCount() > 0) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void NodeTreeModel::setRenameHandler(std::function<bool(Node*, const QString&)> handler)
{
    m_renameHandler = std::move(handler);
}

void NodeTreeModel::beginBulkLoad()
{
    beginResetModel();
    m_bulk = true;
}

void NodeTreeModel::endBulkLoad()
{
    // Must be off before endResetModel, since the views query the model again during that call.
    m_bulk = false;
    m_rows.clear();
    m_rowsValid = false;
    endResetModel();
}

Node* NodeTreeModel::nodeAt(const QModelIndex& index)
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

const QVector<Node*>& NodeTreeModel::siblingsOf(const Node* node) const
{
    return node->parent ? node->parent->children : m_tree.topLevel();
}

int NodeTreeModel::rowOf(const Node* node) const
{
    // Three siblings get rows 0, 1 and 2 when the first of them is met; the other two fail the
    // test below, so each node is numbered once.
    if (!m_rowsValid) {
        m_rows.clear();
        m_rows.reserve(m_tree.size());
        for (int i = 0; i < m_tree.size(); ++i) {
            const Node* each = m_tree.at(i);
            const QVector<Node*>& siblings = siblingsOf(each);
            // Children are stored in insertion order, so number them in one pass
            // per parent: the first child seen starts the count.
            if (!siblings.isEmpty() && siblings.first() == each) {
                for (int row = 0; row < siblings.size(); ++row)
                    m_rows.insert(siblings[row], row);
            }
        }
        m_rowsValid = true;
    }
    return m_rows.value(node, -1);
}

QModelIndex NodeTreeModel::indexOf(const Node* node) const
{
    // A null node stands for the invisible root, whose index is the invalid one; parent() relies
    // on this for top-level nodes.
    if (!node || m_bulk)
        return {};
    const int row = rowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<Node*>(node));
}

QModelIndex NodeTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (m_bulk || column != 0 || row < 0 || row >= rowCount(parent))
        return {};
    const Node* parentNode = nodeAt(parent);
    const QVector<Node*>& children = parentNode ? parentNode->children : m_tree.topLevel();
    return createIndex(row, 0, children[row]);
}

QModelIndex NodeTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeAt(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int NodeTreeModel::rowCount(const QModelIndex& parent) const
{
    if (m_bulk || parent.column() > 0)
        return 0;
    const Node* parentNode = nodeAt(parent);
    const int count = static_cast<int>(parentNode ? parentNode->children.size() : m_tree.topLevel().size());
    // A folder that has just grown from 4 children to 5 still reports 4 here while beginInsertRows
    // announces row 4.
    return m_unannounced && m_unannounced->parent == parentNode ? count - 1 : count;
}

int NodeTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QIcon NodeTreeModel::iconFor(const Node* node) const
{
    // Image 3 with selected image 4 gives 0x00030004; the masks keep a negative number from
    // spilling into the other half.
    const quint32 cacheKey = (quint32(node->image & 0xFFFF) << 16) | quint32(node->selectedImage & 0xFFFF);
    auto cached = m_iconCache.constFind(cacheKey);
    if (cached != m_iconCache.constEnd())
        return *cached;

    // A number outside the list yields a null icon, which adds no pixmap below, so the node is
    // drawn without a picture.
    auto picture = [this](int index) { return index >= 1 && index <= m_images.size() ? m_images[index - 1] : QIcon(); };
    QIcon icon;
    const QIcon normal = picture(node->image);
    const QIcon selected = picture(node->selectedImage);
    for (int size : {16, 32}) {
        if (!normal.isNull())
            icon.addPixmap(normal.pixmap(size, size), QIcon::Normal);
        if (!selected.isNull())
            icon.addPixmap(selected.pixmap(size, size), QIcon::Selected);
    }
    m_iconCache.insert(cacheKey, icon);
    return icon;
}

QVariant NodeTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->text;
        case Qt::DecorationRole:
            return iconFor(node);
        default:
            return {};
    }
}

bool NodeTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* node = nodeAt(index);
    if (!node || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // Closing the editor without a change counts as success and does not trouble the handler.
    if (text == node->text)
        return true;
    if (m_renameHandler)
        return m_renameHandler(node, text);
    // No dataChanged here: that signal comes from the onTextChanged callback.
    m_tree.setText(node, text);
    return true;
}

Qt::ItemFlags NodeTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

}  // namespace kvr
