#pragma once
// Encoder of the static-Huffman block format (BlockFormat.h): near-optimal
// LZ77 parsing over MatchFinder's hash chains or trees, then per block optimal
// length-limited codes for literals/lengths and positions.

#include "BlockFormat.h"
#include "Codec.h"

#include <cstdint>

namespace lzh {

CodecResult encodeBlocks(const BlockFormat& format, ByteSource& in, std::uint64_t inSize, ByteSink& packed,
                         std::uint64_t& packedSize, std::uint64_t stopAfter);

}  // namespace lzh
