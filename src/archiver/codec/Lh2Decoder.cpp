// -lh2-: the 8 KiB window of Lh23Format.h with both alphabets in adaptive
// Huffman trees, so no table is ever sent:
//   literal/length  the tree of -lh1- (AdaptiveHuffman.h) over 286 symbols
//   position        a tree that grows as the output does (Lh2PositionTree.h)
// Each code is read one bit at a time from the root, 0 to the first child.

#include "AdaptiveHuffman.h"
#include "Lh23Format.h"
#include "Lh2PositionTree.h"

#include <cstdint>
#include <memory>

namespace lzh {
namespace {

// A position symbol joins once more than this many bytes per symbol are out.
constexpr std::uint64_t kBytesPerPositionSymbol = 64;

class Lh2Coder {
public:
    explicit Lh2Coder(BitReader& in) : m_in(in) {}

    CodecResult literalLength(unsigned& symbol)
    {
        // The tree is at most 23 levels deep (weights stop at 0x8000).
        if (!m_in.refill())
            return m_in.result();
        const unsigned leafBase = m_literalLength.nodeCount();
        unsigned node = m_literalLength.below(m_literalLength.root());
        while (node < leafBase) {
            node = m_literalLength.below(node + nextBit());
            if (m_in.m_count == 0 && !m_in.refill())
                return m_in.result();
        }
        symbol = node - leafBase;
        m_literalLength.update(symbol);
        return CodecResult::Ok;
    }

    CodecResult position(std::uint64_t produced, unsigned& upper)
    {
        while (m_positions.symbolCount() < Lh2PositionTree::kMaxSymbols
               && produced > kBytesPerPositionSymbol * m_positions.symbolCount())
            m_positions.addSymbol();
        if (!m_in.refill())
            return m_in.result();
        unsigned node = Lh2PositionTree::root();
        while (!m_positions.isLeaf(node)) {
            node = m_positions.childFor(node, nextBit());
            if (m_in.m_count == 0 && !m_in.refill())
                return m_in.result();
        }
        upper = m_positions.symbolOf(node);
        m_positions.update(upper);
        return CodecResult::Ok;
    }

private:
    unsigned nextBit() { return m_in.take(1); }

    BitReader& m_in;
    AdaptiveHuffman m_literalLength{kLh23Symbols};
    Lh2PositionTree m_positions;
};

}  // namespace

CodecResult decodeLh2(BitReader& in, OutputWindow& out)
{
    const auto coder = std::make_unique<Lh2Coder>(in);
    return decodeLh23Codes(in, out, *coder);
}

}  // namespace lzh
