#pragma once
// Code lengths and canonical codes for the encoder's Huffman tables.
//
// The lengths come from plain Huffman, computed in place over the sorted
// frequencies, wherever its longest code keeps within the limit; otherwise
// from package-merge, which yields the lengths of least total cost under a
// length limit directly (plain Huffman followed by a repair pass is only
// near-optimal when the limit bites). Package-merge costs about 16 merges of
// 1020 items for the 510 literal/length symbols; Huffman a pass over them.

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
