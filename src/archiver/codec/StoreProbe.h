#pragma once
// A cheap look at a piece of input before the match search spends its time
// on it. Most documents people keep are already compressed (PDF, JPEG,
// Office files): their bytes are spread almost evenly and strings of four
// bytes hardly repeat, so a search finds nothing and every byte ends up a
// literal anyway. The probe costs about one pass over the bytes; a search
// costs many.

#include <cstddef>
#include <cstdint>

namespace lzh {

// The bytes the encoder probes at the start of each block, and the size of
// each sample the archiver takes of a file before it packs it.
inline constexpr std::size_t kProbeBytes = 16 * 1024;

// True when the piece looks incompressible: its byte histogram is within a
// few hundredths of a bit per byte of uniform and nearly no four-byte string
// recurs within it. Pieces under 1 KiB say too little and never pass.
bool looksIncompressible(const std::uint8_t* bytes, std::size_t size);

// True when a match search would find next to nothing in the piece: nearly
// no four-byte string recurs within it, whatever its bytes' spread (JPEG's
// or PNG's compressed data, whose Huffman-coded bytes are skewed enough to
// shrink as literals but hardly repeat). Pieces under 1 KiB never pass.
bool looksUnmatchable(const std::uint8_t* bytes, std::size_t size);

}  // namespace lzh
