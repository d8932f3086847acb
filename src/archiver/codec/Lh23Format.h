#pragma once
// Constants of -lh2- and -lh3-, LHarc 2.x's experimental methods: an 8 KiB
// window and matches of 3..256 bytes, coded in one of two ways
// (Lh2Decoder.cpp: adaptive Huffman; Lh3Decoder.cpp: static Huffman blocks).
//
// Both share the alphabets:
//   literal/length  286 symbols: 0..255 a byte, 256 + k (k < 29) a match of
//                   k + 3 bytes, 285 a match of 32 + the next 8 bits bytes
//   position        distance - 1 in 13 bits: its upper 7 bits as one of 128
//                   symbols, then the lower 6 bits as they are

#include "BitReader.h"
#include "Codec.h"
#include "OutputWindow.h"

#include <cstddef>
#include <cstdint>

namespace lzh {

inline constexpr std::size_t kLh23Window = 8192;
inline constexpr unsigned kLh23MinMatch = 3;
// The writers' longest match; the escape could name up to 287, which no
// stream of theirs holds and the output window has no room for.
inline constexpr unsigned kLh23MaxMatch = 256;
inline constexpr unsigned kLh23Symbols = 286;
inline constexpr unsigned kLh23LongLength = kLh23Symbols - 1;  // 285: 8 more bits follow
inline constexpr unsigned kLh23LongLengthBits = 8;
inline constexpr unsigned kLh23PositionSymbols = 128;
inline constexpr unsigned kLh23PositionLowBits = 6;

CodecResult decodeLh2(BitReader& in, OutputWindow& out);
CodecResult decodeLh3(BitReader& in, OutputWindow& out);

// The LZ77 part both methods share, over the Huffman coder of one:
//   CodecResult literalLength(unsigned& symbol)  the next symbol, < 286
//   CodecResult position(std::uint64_t produced, unsigned& upper)
//                                               the next position symbol,
//                                               after `produced` bytes out
// The coder takes its own bits; the length's and the distance's extra bits
// are taken here, between its codes.
template <class Coder>
CodecResult decodeLh23Codes(BitReader& in, OutputWindow& out, Coder& coder)
{
    std::uint64_t produced = 0;  // bytes decoded before the current code
    while (!out.done()) {
        std::uint8_t* op = out.writePosition();
        std::uint8_t* const limit = out.limit();
        const bool final = out.isFinal();
        const std::uint8_t* const history = out.historyStart();
        while (op < limit) {
            unsigned symbol = 0;
            if (const CodecResult result = coder.literalLength(symbol); result != CodecResult::Ok)
                return result;
            if (symbol < 256) {
                *op++ = static_cast<std::uint8_t>(symbol);
                ++produced;
                continue;
            }
            if (!in.refill())
                return in.result();
            if (symbol == kLh23LongLength)
                symbol += in.take(kLh23LongLengthBits);
            std::size_t length = symbol - 256 + kLh23MinMatch;
            if (length > kLh23MaxMatch)
                return CodecResult::BadData;
            unsigned upper = 0;
            if (const CodecResult result = coder.position(produced, upper); result != CodecResult::Ok)
                return result;
            if (!in.refill())
                return in.result();
            const std::size_t distance =
                ((std::size_t{upper} << kLh23PositionLowBits) | in.take(kLh23PositionLowBits)) + 1;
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
