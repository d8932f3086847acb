#pragma once
// Code lengths and canonical codes for the encoder's Huffman tables.
//
// The lengths come from package-merge, which yields the lengths of least
// total cost under a length limit directly (plain Huffman followed by a
// repair pass is only near-optimal when the limit bites). For the 510
// literal/length symbols and a 16-bit limit that is about 16 merges of
// 1020 items per block, small beside the block's own coding.

#include <cstdint>

namespace lzh {

inline constexpr unsigned kMaxEncoderSymbols = 512;

// lengths[s] for s < count: 0 for unused symbols, else 1..maxLength.
// Returns the number of used symbols; a single used symbol gets length 1
// (the block format sends that case without codes, the caller decides).
unsigned buildCodeLengths(const std::uint32_t* frequencies, unsigned count, unsigned maxLength, std::uint8_t* lengths);

// The canonical codes of the lengths, as HuffmanDecoder assigns them.
void buildCanonicalCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes);

}  // namespace lzh
