#pragma once
// The static-Huffman block format of -lh4- to -lh7- and -lhx-.
//
// A stream is a sequence of blocks, each:
//   16 bits   number of codes in the block (1..65535)
//   table T   code lengths of the 19 "length codes" used to send table C:
//               5 bits count n (0: 5 more bits give the single used symbol)
//               n lengths, each 3 bits 0..6, or 7 followed by a 1 bit per
//               extra unit and a terminating 0 bit (length 7 = 1110,
//               8 = 11110, ...); after the third length, 2 bits count
//               how many of lengths 3..5 are zero (they are not sent)
//   table C   code lengths of the 510 literal/length codes:
//               9 bits count n (0: 9 more bits give the single used symbol)
//               then T-codes: 0 = one zero length, 1 + 4 bits = 3..18 zero
//               lengths, 2 + 9 bits = 20..531 zero lengths, k >= 3 = length k-2
//   table P   code lengths of the position codes, sent like T with pbit
//             count bits and no zero-run field
//   codes     C-code: 0..255 a literal byte, 256 + k a match of k + 3 bytes
//             (3..256); a match is followed by a P-code p and, for p > 1,
//             p - 1 extra bits: the distance minus one is (1 << (p-1)) + extra
//             (p = 0: distance 1; p = 1: distance 2).
// Lengths are at most 16 bits in every table.

#include "Codec.h"

#include <cstddef>

namespace lzh {

inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 256;
inline constexpr unsigned kLiteralLengthCodes = 256 + kMaxMatch - kMinMatch + 1;  // 510
inline constexpr unsigned kLengthCodes = 19;  // code lengths 0..16 + the three zero-run codes
inline constexpr unsigned kLengthCountBits = 5;
inline constexpr unsigned kLiteralLengthCountBits = 9;
inline constexpr unsigned kLengthZeroRunAfter = 3;  // position of the 2-bit zero-run field in table T
inline constexpr unsigned kMaxPositionCodes = 24;
inline constexpr unsigned kMaxBlockCodes = 65535;

struct BlockFormat {
    unsigned windowBits;         // the dictionary holds 1 << windowBits bytes
    unsigned positionCodes;      // np: symbols of table P
    unsigned positionCountBits;  // pbit: width of table P's count field
};

// lh4 and lh5 share np = 14 (4-bit count); the position codes only reach
// as far as the window does. lh6/lh7 widen the count field to 5 bits.
// lhx continues the pattern (np = windowBits + 1) but its writer chooses the
// dictionary (128 KiB to 512 KiB) without recording it: lhx_long.lzh of the
// corpus sends 19 position codes, reaching back up to 256 KiB. A reader must
// assume the largest, 512 KiB (np = 20).
constexpr bool blockFormat(Method method, BlockFormat& format)
{
    switch (method) {
        case Method::Lh4:
            format = {12, 14, 4};
            return true;
        case Method::Lh5:
            format = {13, 14, 4};
            return true;
        case Method::Lh6:
            format = {15, 16, 5};
            return true;
        case Method::Lh7:
            format = {16, 17, 5};
            return true;
        case Method::Lhx:
            format = {19, 20, 5};
            return true;
        default:
            return false;
    }
}

class BitReader;
class OutputWindow;
CodecResult decodeBlocks(const BlockFormat& format, BitReader& in, OutputWindow& out);

}  // namespace lzh
