#pragma once
// The adaptive Huffman tree of -lh2-'s position symbols (the upper 7 bits of
// distance - 1). Unlike the literal/length tree it starts with one symbol and
// grows: no distance can reach further back than the bytes decoded so far, so
// symbol k joins once more than 64 * k bytes are out. Both coders add a symbol
// at the same moment, just before a position is coded.
//
// Nodes are kept in an array ordered by weight, heaviest first: node 0 is the
// root, the children of an internal node are child[i] (bit 0) and child[i] - 1
// (bit 1). The root's weight is never counted; a separate total of coded
// positions decides when every weight is halved and the tree rebuilt (at
// 0x8000). A new symbol splits the last node (the lightest leaf): that leaf
// moves one node down and the new one, of weight 0, hangs beside it, to be
// counted at once.

#include <cstdint>

namespace lzh {

class Lh2PositionTree {
public:
    static constexpr unsigned kMaxSymbols = 128;

    Lh2PositionTree();

    unsigned symbolCount() const { return m_symbols; }
    // Adds symbol symbolCount(); needs symbolCount() < kMaxSymbols.
    void addSymbol();

    static constexpr unsigned root() { return 0; }
    bool isLeaf(unsigned node) const { return m_child[node] & kLeafFlag; }
    unsigned symbolOf(unsigned leaf) const { return m_child[leaf] & ~kLeafFlag; }
    // The node a bit leads to from an internal node.
    unsigned childFor(unsigned node, unsigned bit) const { return m_child[node] - bit; }

    // Counts one more occurrence of `symbol`, reordering the tree.
    void update(unsigned symbol);

private:
    void rebuild();
    void placeLeaf(unsigned node, std::uint16_t leaf);

    static constexpr unsigned kMaxNodes = 2 * kMaxSymbols - 1;
    static constexpr std::uint16_t kLeafFlag = 0x8000;
    static constexpr std::uint32_t kRebuildTotal = 0x8000;

    unsigned m_symbols = 1;
    unsigned m_last = 0;        // index of the last (lightest) node
    std::uint32_t m_total = 0;  // positions coded since the last rebuild (plus the halved weights)
    std::uint32_t m_weight[kMaxNodes];
    std::uint16_t m_child[kMaxNodes];  // kLeafFlag | symbol for a leaf
    std::uint8_t m_parent[kMaxNodes];
    std::uint8_t m_leaf[kMaxSymbols];  // the node of each symbol
};

}  // namespace lzh
