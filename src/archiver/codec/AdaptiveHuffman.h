#pragma once
// The adaptive Huffman tree of -lh1- (LHarc's coder, after Okumura and
// Yoshizaki's LZHUF): every literal/length symbol starts with weight 1 and
// the tree is updated after each symbol, so encoder and decoder stay in step
// without sending any table.
//
// The nodes live in one array ordered by weight (the sibling property): node
// index 2n-2 is the root, the children of an internal node are the adjacent
// pair child[i], child[i] + 1, and a child value >= 2n-1 is the leaf of symbol
// value - (2n-1). Bit 0 goes to child[i], bit 1 to child[i] + 1. When the
// root's weight reaches 0x8000 every weight is halved (rounding up) and the
// tree rebuilt, which both coders do at the same moment.

#include <cstdint>

namespace lzh {

class AdaptiveHuffman {
public:
    static constexpr unsigned kMaxSymbols = 314;

    explicit AdaptiveHuffman(unsigned symbols);

    unsigned root() const { return m_nodes - 1; }
    // What hangs below `node`: its first child (the second is that + 1) or,
    // for a value >= nodeCount(), the leaf of symbol value - nodeCount().
    unsigned below(unsigned node) const { return m_child[node]; }
    unsigned nodeCount() const { return m_nodes; }
    // Counts one more occurrence of `symbol`, reordering the tree.
    void update(unsigned symbol);

private:
    void rebuild();

    static constexpr unsigned kMaxNodes = 2 * kMaxSymbols - 1;
    static constexpr std::uint32_t kRebuildWeight = 0x8000;

    unsigned m_symbols;
    unsigned m_nodes;
    std::uint32_t m_weight[kMaxNodes + 1];            // one sentinel past the root
    std::uint16_t m_parent[kMaxNodes + kMaxSymbols];  // of nodes, then of leaves
    std::uint16_t m_child[kMaxNodes];
};

}  // namespace lzh
