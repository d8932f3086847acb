#pragma once
// Encoder of the static-Huffman block format (BlockFormat.h): lazy or
// near-optimal LZ77 parsing (see Effort) over MatchFinder's hash chains or
// trees, then blocks cut where the codes' statistics change, each with
// optimal length-limited codes for literals/lengths and positions.

#include "BlockFormat.h"
#include "Codec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh {

// Bytes of input parsed in one go. Each is parsed as a whole, so this sizes
// the per-position arrays (18 bytes each, plus 4 per match found: at most
// 2.8 MiB per encoder). The codes of successive pieces then go into blocks
// cut where their statistics change (up to the 65535 codes a block holds,
// which 65535 bytes cannot exceed on their own).
inline constexpr unsigned kEncoderBlockBytes = 65535;

CodecResult encodeBlocks(const BlockFormat& format, Effort effort, ByteSource& in, std::uint64_t inSize,
                         ByteSink& packed, std::uint64_t& packedSize, std::uint64_t stopAfter);

// A piece of a stream: `bits` bits, first the top bit of bytes[0] (the last
// byte is padded with zero bits).
struct PackedBits {
    std::vector<std::uint8_t> bytes;
    std::uint64_t bits = 0;
};

// Encodes bytes[historyBytes, size) as blocks that continue a stream whose
// input ended with bytes[0, historyBytes): matches may reach into those
// bytes, which are not encoded again. The blocks start with no knowledge of
// the earlier ones' codes, so pieces of one input can be encoded apart and
// their bits joined in order.
CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out);

// The vector widths of the near-optimal parse's search for each match's
// cheapest length that this CPU runs (CpuFeatures), the widest last: the
// encoder takes it, and tests compare them all. All give the same output.
enum class PathWay {
    ByOne,    // one length at a time, on any CPU
    ByFour,   // x86-64's 128-bit vectors
    ByEight,  // AVX2's 256-bit vectors
};
struct PathWayName {
    const char* name;
    PathWay way;
};
std::vector<PathWayName> pathWays();

// encodeSegment() with the given one of them.
CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out, PathWay way);

}  // namespace lzh
