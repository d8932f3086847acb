#include "NodeTree.h"

namespace kvr {

NodeTree::NodeTree() = default;

NodeTree::~NodeTree()
{
    qDeleteAll(m_order);
}

NodeTree::AddError NodeTree::add(Node* parent, const QString& key, const QString& text, int image,
                                 int selectedImage, Node** added)
{
    if (added)
        *added = nullptr;
    if (parent && find(parent->key) != parent)
        return AddError::NoSuchParent;
    if (m_byKey.contains(key))
        return AddError::DuplicateKey;

    Node* node = new Node;
    node->key = key;
    node->text = text;
    node->parent = parent;
    node->image = image;
    node->selectedImage = selectedImage;
    node->order = static_cast<int>(m_order.size());
    m_order.append(node);
    m_byKey.insert(key, node);
    (parent ? parent->children : m_topLevel).append(node);
    if (added)
        *added = node;
    if (onAdded)
        onAdded(node);
    return AddError::None;
}

bool NodeTree::removeLeaf(Node* node)
{
    if (!node || indexOf(node) < 0 || !node->children.isEmpty())
        return false;
    QVector<Node*>& siblings = node->parent ? node->parent->children : m_topLevel;
    const int row = static_cast<int>(siblings.indexOf(node));
    if (onAboutToRemove)
        onAboutToRemove(node->parent, row);

    siblings.remove(row);
    m_byKey.remove(node->key);
    m_order.remove(node->order);
    for (qsizetype i = node->order; i < m_order.size(); ++i)
        m_order[i]->order = static_cast<int>(i);
    delete node;
    if (onRemoved)
        onRemoved();
    return true;
}

void NodeTree::clear()
{
    qDeleteAll(m_order);
    m_order.clear();
    m_topLevel.clear();
    m_byKey.clear();
    if (onReset)
        onReset();
}

Node* NodeTree::find(const QString& key) const
{
    return m_byKey.value(key, nullptr);
}

int NodeTree::indexOf(const Node* node) const
{
    if (!node || node->order < 0 || node->order >= m_order.size() || m_order[node->order] != node)
        return -1;
    return node->order;
}

void NodeTree::setText(Node* node, const QString& text)
{
    if (!node || node->text == text)
        return;
    node->text = text;
    if (onTextChanged)
        onTextChanged(node);
}

}  // namespace kvr
