// -lh2-: the 8 KiB window of Lh23Format.h with both alphabets in adaptive
// Huffman trees, so no table is ever sent:
//   literal/length  the tree of -lh1- (AdaptiveHuffman.h) over 286 symbols;
//                   after 285, 8 bits give the length beyond 32
//   position        a tree that grows as the output does (Lh2PositionTree.h),
//                   then the 6 low bits of distance - 1 as they are
// Each code is read one bit at a time from the root, 0 to the first child.

#include "AdaptiveHuffman.h"
#include "BitReader.h"
#include "Lh23Format.h"
#include "Lh2PositionTree.h"
#include "OutputWindow.h"

#include <cstdint>
#include <memory>

namespace lzh {
namespace {

// A position symbol joins once more than this many bytes per symbol are out.
constexpr std::uint64_t kBytesPerPositionSymbol = 64;

}  // namespace

CodecResult decodeLh2(BitReader& in, OutputWindow& out)
{
    const auto literalLength = std::make_unique<AdaptiveHuffman>(kLh23Symbols);
    const auto positions = std::make_unique<Lh2PositionTree>();
    const unsigned leafBase = literalLength->nodeCount();
    std::uint64_t produced = 0;  // bytes decoded before the current code

    while (!out.done()) {
        std::uint8_t* op = out.writePosition();
        std::uint8_t* const limit = out.limit();
        const bool final = out.isFinal();
        const std::uint8_t* const history = out.historyStart();
        while (op < limit) {
            // The tree is at most 23 levels deep (weights stop at 0x8000),
            // so one refill covers the code and its 8 extra bits.
            if (!in.refill())
                return in.result();
            unsigned node = literalLength->below(literalLength->root());
            while (node < leafBase) {
                node = literalLength->below(node + static_cast<unsigned>(in.m_bits >> 63));
                in.consume(1);
                if (in.m_count == 0 && !in.refill())
                    return in.result();
            }
            unsigned symbol = node - leafBase;
            literalLength->update(symbol);
            if (symbol < 256) {
                *op++ = static_cast<std::uint8_t>(symbol);
                ++produced;
                continue;
            }
            if (symbol == kLh23LongLength)
                symbol += in.take(kLh23LongLengthBits);
            std::size_t length = symbol - 256 + kLh23MinMatch;
            if (length > kLh23MaxMatch)
                return CodecResult::BadData;

            while (positions->symbolCount() < Lh2PositionTree::kMaxSymbols &&
                   produced > kBytesPerPositionSymbol * positions->symbolCount())
                positions->addSymbol();
            if (!in.refill())
                return in.result();
            node = Lh2PositionTree::root();
            while (!positions->isLeaf(node)) {
                node = positions->childFor(node, static_cast<unsigned>(in.m_bits >> 63));
                in.consume(1);
                if (in.m_count == 0 && !in.refill())
                    return in.result();
            }
            const unsigned upper = positions->symbolOf(node);
            positions->update(upper);
            if (!in.refill())
                return in.result();
            const std::size_t distance = ((std::size_t{upper} << kLh23PositionLowBits) | in.take(kLh23PositionLowBits)) + 1;
            if (distance > static_cast<std::size_t>(op - history))
                return CodecResult::BadData;
            produced += length;
            if (final && length > static_cast<std::size_t>(limit - op))
                length = static_cast<std::size_t>(limit - op);
            op = OutputWindow::copyMatch(op, distance, length);
        }
        if (!out.commit(op))
            return CodecResult::WriteError;
    }
    if (in.overrun())
        return CodecResult::BadData;
    return out.finish() ? CodecResult::Ok : CodecResult::WriteError;
}

}  // namespace lzh
