/*
 * Keeps each node in three places at once: the overall order, its parent's children (or the top
 * level) and the key hash. add and removeLeaf update all three together and tell the observers.
 * Nodes live in chunks that do not move, so a pointer holds until its node is removed or the tree
 * is cleared.
 */
#include "NodeTree.h"

namespace kvr {

namespace {
constexpr std::size_t kChunkSize = 512;
}  // namespace

NodeTree::NodeTree() = default;
NodeTree::~NodeTree() = default;

Node* NodeTree::allocate()
{
    if (!m_free.empty()) {
        Node* node = m_free.back();
        m_free.pop_back();
        return node;
    }
    if (m_chunks.empty() || m_usedInLastChunk == kChunkSize) {
        m_chunks.push_back(std::make_unique<Node[]>(kChunkSize));
        m_usedInLastChunk = 0;
    }
    return &m_chunks.back()[m_usedInLastChunk++];
}

// Blanking sets order back to -1, so indexOf no longer finds the node until its slot is reused.
void NodeTree::release(Node* node)
{
    *node = Node();
    m_free.push_back(node);
}

NodeTree::AddError NodeTree::add(Node* parent, const QString& key, const QString& text, int image, int selectedImage,
                                 Node** added)
{
    if (added)
        *added = nullptr;
    // Tested before the hash is touched, as operator[] below inserts a slot that a failed add
    // would leave behind.
    if (parent && indexOf(parent) < 0)
        return AddError::NoSuchParent;
    // One hash lookup both tests the key and makes its slot.
    const qsizetype sizeBefore = m_byKey.size();
    Node*& slot = m_byKey[key];
    if (m_byKey.size() == sizeBefore)
        return AddError::DuplicateKey;

    Node* node = allocate();
    slot = node;
    node->key = key;
    node->text = text;
    node->parent = parent;
    node->image = image;
    node->selectedImage = selectedImage;
    node->order = static_cast<int>(m_order.size());
    m_order.append(node);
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
    // Nodes behind the gap moved down by one; with a stale order indexOf would reject them.
    for (qsizetype i = node->order; i < m_order.size(); ++i)
        m_order[i]->order = static_cast<int>(i);
    release(node);
    if (onRemoved)
        onRemoved();
    return true;
}

void NodeTree::clear()
{
    m_chunks.clear();
    m_usedInLastChunk = 0;
    // The free list points into the chunks and must go with them.
    m_free.clear();
    m_order.clear();
    m_topLevel.clear();
    m_byKey.clear();
    if (onReset)
        onReset();
}

void NodeTree::reserve(int nodeCount)
{
    m_order.reserve(nodeCount);
    m_byKey.reserve(nodeCount);
}

Node* NodeTree::find(const QString& key) const
{
    return m_byKey.value(key, nullptr);
}

int NodeTree::indexOf(const Node* node) const
{
    // The slot must hold this very pointer, so a node of another tree at the same position gives
    // -1.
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
