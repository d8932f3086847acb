#include "Lh2PositionTree.h"

#include <utility>

namespace lzh {

Lh2PositionTree::Lh2PositionTree()
{
    // The root starts as the leaf of symbol 0, with weight 1 however often
    // it is used: that is the weight it hands on at the first split.
    m_weight[0] = 1;
    m_child[0] = kLeafFlag | 0;
    m_parent[0] = 0;
    m_leaf[0] = 0;
}

void Lh2PositionTree::placeLeaf(unsigned node, std::uint16_t leaf)
{
    m_child[node] = leaf;
    m_leaf[leaf & ~kLeafFlag] = static_cast<std::uint8_t>(node);
}

void Lh2PositionTree::addSymbol()
{
    const unsigned split = m_last;
    const unsigned moved = split + 1;
    const unsigned added = split + 2;
    placeLeaf(moved, m_child[split]);
    m_weight[moved] = m_weight[split];
    placeLeaf(added, static_cast<std::uint16_t>(kLeafFlag | m_symbols));
    m_weight[added] = 0;
    m_child[split] = static_cast<std::uint16_t>(added);
    m_parent[moved] = m_parent[added] = static_cast<std::uint8_t>(split);
    m_last = added;
    update(m_symbols++);
}

void Lh2PositionTree::rebuild()
{
    const unsigned nodes = m_last + 1;
    // Gather the leaves, in their current order, at the front.
    unsigned leaves = 0;
    for (unsigned i = 0; i < nodes; ++i)
        if (isLeaf(i)) {
            m_weight[leaves] = (m_weight[i] + 1) / 2;
            m_child[leaves] = m_child[i];
            ++leaves;
        }
    // Fill the array from its end: leaves go down in order, and each
    // parent of the next pair goes in before the leaves that are no heavier
    // than it, so it ends up nearer the root than those.
    int leaf = static_cast<int>(leaves) - 1;  // last leaf not yet placed
    int at = static_cast<int>(nodes) - 1;     // next node to fill
    int pair = static_cast<int>(nodes) - 2;   // the pair pair, pair + 1 to join next
    auto moveLeaf = [&] {
        m_weight[at] = m_weight[leaf];
        m_child[at] = m_child[leaf];
        --at;
        --leaf;
    };
    while (at >= 0) {
        while (at >= pair)
            moveLeaf();
        const std::uint32_t weight = m_weight[pair] + m_weight[pair + 1];
        int lighter = 0;
        while (lighter <= leaf && m_weight[lighter] > weight)
            ++lighter;
        while (leaf >= lighter)
            moveLeaf();
        m_weight[at] = weight;
        m_child[at] = static_cast<std::uint16_t>(pair + 1);
        --at;
        pair -= 2;
    }
    for (unsigned i = 0; i < nodes; ++i) {
        if (isLeaf(i)) {
            m_leaf[symbolOf(i)] = static_cast<std::uint8_t>(i);
        } else {
            m_parent[m_child[i]] = m_parent[m_child[i] - 1] = static_cast<std::uint8_t>(i);
        }
    }
    m_total = m_weight[0];
}

void Lh2PositionTree::update(unsigned symbol)
{
    // (A lone root leaf cannot reach the total: 64 bytes hold few matches.)
    if (m_total == kRebuildTotal && m_last != 0)
        rebuild();
    unsigned node = m_leaf[symbol];
    while (node != root()) {
        // Swap with the first node (root aside) of the same weight, so the
        // order holds once this one is heavier.
        unsigned leader = node;
        while (leader > 1 && m_weight[leader - 1] == m_weight[node])
            --leader;
        if (leader != node) {
            const std::uint16_t a = m_child[node];
            const std::uint16_t b = m_child[leader];
            m_child[node] = b;
            m_child[leader] = a;
            for (const auto& [content, place] : {std::pair{a, leader}, std::pair{b, node}}) {
                if (content & kLeafFlag)
                    m_leaf[content & ~kLeafFlag] = static_cast<std::uint8_t>(place);
                else
                    m_parent[content] = m_parent[content - 1] = static_cast<std::uint8_t>(place);
            }
        }
        ++m_weight[leader];
        node = m_parent[leader];
    }
    ++m_total;
}

}  // namespace lzh
