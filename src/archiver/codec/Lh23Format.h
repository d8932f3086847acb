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

#include "Codec.h"

#include <cstddef>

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

class BitReader;
class OutputWindow;
CodecResult decodeLh2(BitReader& in, OutputWindow& out);
CodecResult decodeLh3(BitReader& in, OutputWindow& out);

}  // namespace lzh
