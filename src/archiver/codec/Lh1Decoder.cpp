// -lh1-: LHarc's LZ77 with a 4 KiB window and matches of 3..60 bytes.
//   literal/length: adaptive Huffman (AdaptiveHuffman.h) over 314 symbols,
//                   0..255 a byte, 256 + k a match of k + 3 bytes
//   position:       distance - 1 in 12 bits: its upper 6 bits in a fixed
//                   code of 3..8 bits, then the lower 6 bits as they are
// The dictionary starts as 4036 blanks (preceded by 60 zero bytes), and
// LHarc's encoder matches against those blanks, so a stream may reach
// before its first byte.

#include "AdaptiveHuffman.h"
#include "BitReader.h"
#include "Lh1Format.h"
#include "OutputWindow.h"

#include <cstring>
#include <memory>

namespace lzh {

CodecResult decodeLh1(BitReader& in, OutputWindow& out)
{
    std::uint8_t history[kLh1Window];
    std::memset(history, 0, kLh1MaxMatch);
    std::memset(history + kLh1MaxMatch, ' ', kLh1Window - kLh1MaxMatch);
    out.prefillHistory(history);

    const auto tree = std::make_unique<AdaptiveHuffman>(kLh1Symbols);
    const Lh1PositionCode& positions = lh1PositionCode();
    const unsigned leafBase = tree->nodeCount();

    while (!out.done()) {
        std::uint8_t* op = out.writePosition();
        std::uint8_t* const limit = out.limit();
        const bool final = out.isFinal();
        while (op < limit) {
            // The tree is at most 23 levels deep (weights stop at 0x8000),
            // a position 14 bits: one refill covers a symbol.
            if (!in.refill())
                return in.result();
            unsigned node = tree->below(tree->root());
            while (node < leafBase) {
                node = tree->below(node + static_cast<unsigned>(in.m_bits >> 63));
                in.consume(1);
                if (in.m_count == 0 && !in.refill())
                    return in.result();
            }
            const unsigned symbol = node - leafBase;
            tree->update(symbol);
            if (symbol < 256) {
                *op++ = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::size_t length = symbol - 256 + kLh1MinMatch;
            if (!in.refill())
                return in.result();
            const unsigned prefix = in.peek(8);
            const unsigned codeLength = positions.length[prefix];
            // codeLength bits of code, then the 6 low bits.
            const unsigned bits = in.take(codeLength + 6);
            const std::size_t distance = ((std::size_t{positions.upper[prefix]} << 6) | (bits & 0x3F)) + 1;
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

const Lh1PositionCode& lh1PositionCode()
{
    static const Lh1PositionCode code = [] {
        Lh1PositionCode c{};
        unsigned next = 0;  // next free 8-bit prefix
        unsigned upper = 0;
        for (unsigned length = 3; length <= 8; ++length)
            for (unsigned k = 0; k < kLh1PositionCodesOfLength[length]; ++k, ++upper) {
                c.codeLength[upper] = static_cast<std::uint8_t>(length);
                c.codeValue[upper] = static_cast<std::uint8_t>(next >> (8 - length));
                for (unsigned span = 0; span < (1u << (8 - length)); ++span, ++next) {
                    c.length[next] = static_cast<std::uint8_t>(length);
                    c.upper[next] = static_cast<std::uint8_t>(upper);
                }
            }
        return c;
    }();
    return code;
}

}  // namespace lzh
