/*
 * Keeps the tree in parallel arrays of weights, children and parents, so reordering only rewrites
 * array entries. The constructor builds a valid starting tree. Each update() climbs from the
 * symbol's leaf to the root, adding one to every weight on the way and swapping nodes where the
 * order would break; it runs rebuild() first if the root is at its limit.
 */
#include "AdaptiveHuffman.h"

#include <cstring>

namespace lzh {

AdaptiveHuffman::AdaptiveHuffman(unsigned symbols) : m_symbols(symbols), m_nodes(2 * symbols - 1)
{
    const unsigned leafBase = m_nodes;
    for (unsigned s = 0; s < symbols; ++s) {
        m_weight[s] = 1;
        m_child[s] = static_cast<std::uint16_t>(s + leafBase);
        m_parent[s + leafBase] = static_cast<std::uint16_t>(s);
    }
    for (unsigned i = 0, j = symbols; j < m_nodes; i += 2, ++j) {
        m_weight[j] = m_weight[i] + m_weight[i + 1];
        m_child[j] = static_cast<std::uint16_t>(i);
        m_parent[i] = m_parent[i + 1] = static_cast<std::uint16_t>(j);
    }
    m_weight[m_nodes] = 0xFFFFFFFF;  // stops the search for a swap partner
    // Zero can end the climb in update() because node 0 is never a parent: children sit at lower
    // indices than their parent.
    m_parent[root()] = 0;
}

void AdaptiveHuffman::rebuild()
{
    const unsigned leafBase = m_nodes;
    // Gather the leaves, in their current order, into the first half.
    unsigned j = 0;
    for (unsigned i = 0; i < m_nodes; ++i)
        if (m_child[i] >= leafBase) {
            // Rounding up keeps weights at 1 or more (1 stays 1, 3 becomes 2), so a parent
            // outweighs either child and update() never swaps a node with its own parent.
            m_weight[j] = (m_weight[i] + 1) / 2;
            m_child[j] = m_child[i];
            ++j;
        }
    // Join pairs from the bottom and insert each parent where its weight
    // keeps the array ordered.
    for (unsigned i = 0, node = m_symbols; node < m_nodes; i += 2, ++node) {
        const std::uint32_t weight = m_weight[i] + m_weight[i + 1];
        unsigned at = node;
        // The sum is no less than either child, so this stops above i + 1 and pairs already joined
        // stay put.
        while (weight < m_weight[at - 1])
            --at;
        std::memmove(&m_weight[at + 1], &m_weight[at], (node - at) * sizeof m_weight[0]);
        std::memmove(&m_child[at + 1], &m_child[at], (node - at) * sizeof m_child[0]);
        m_weight[at] = weight;
        m_child[at] = static_cast<std::uint16_t>(i);
    }
    // Parent links wait until here because the insertions above shift nodes.
    for (unsigned i = 0; i < m_nodes; ++i) {
        const unsigned c = m_child[i];
        if (c >= leafBase)
            m_parent[c] = static_cast<std::uint16_t>(i);
        else
            m_parent[c] = m_parent[c + 1] = static_cast<std::uint16_t>(i);
    }
}

void AdaptiveHuffman::update(unsigned symbol)
{
    if (m_weight[root()] == kRebuildWeight)
        rebuild();
    const unsigned leafBase = m_nodes;
    unsigned node = m_parent[symbol + leafBase];
    do {
        const std::uint32_t weight = ++m_weight[node];
        if (weight > m_weight[node + 1]) {
            // Swap with the last node of smaller weight so the order holds.
            unsigned other = node + 1;
            // With three symbols the weights start as 1 1 1 2 3; counting symbol 0 makes node 0
            // weigh 2, so it trades places with node 2.
            while (weight > m_weight[other + 1])
                ++other;
            m_weight[node] = m_weight[other];
            m_weight[other] = weight;

            const unsigned a = m_child[node];
            m_parent[a] = static_cast<std::uint16_t>(other);
            if (a < leafBase)
                m_parent[a + 1] = static_cast<std::uint16_t>(other);
            const unsigned b = m_child[other];
            m_child[other] = static_cast<std::uint16_t>(a);
            m_parent[b] = static_cast<std::uint16_t>(node);
            if (b < leafBase)
                m_parent[b + 1] = static_cast<std::uint16_t>(node);
            m_child[node] = static_cast<std::uint16_t>(b);
            // The climb continues from the new place, whose ancestors now contain the symbol.
            node = other;
        }
        node = m_parent[node];
    } while (node != 0);
}

}  // namespace lzh
