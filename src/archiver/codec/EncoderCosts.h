#pragma once
// The block encoder's cost model: what each code of a block is taken to
// cost, in 1/16 bit, as the parses compare their choices by it. It starts
// from a fixed guess and then follows the codes the encoder chose last.

#include "BlockFormat.h"

#include <bit>
#include <cstdint>

namespace lzh::encoder {

// The position code of a distance - 1 below 2^31: its bit width, taken as
// the highest bit of 2d + 1, which is never zero (bit_width tests for zero).
inline unsigned positionCode(std::uint32_t distanceMinusOne)
{
    // 31 ^ n is 31 - n for n < 32, and compiles to a single bit scan.
    return static_cast<unsigned>(31 ^ std::countl_zero(2 * distanceMinusOne + 1));
}

// In 1/16 bit, so the first block's guesses can be fractional.
constexpr std::uint32_t kCostScale = 16;
// The most bits the model prices a code at (one the last block left unused)
// before any extra bits.
constexpr unsigned kDearestCodeBits = 18;

struct CostModel {
    std::uint32_t literalLength[kLiteralLengthCodes];
    std::uint32_t distance[kMaxPositionCodes];  // position code plus its extra bits

    std::uint32_t distanceCost(std::uint32_t distanceMinusOne) const
    {
        return distance[positionCode(distanceMinusOne)];
    }

    // Before any block: literals near 8 bits, short matches cheaper than
    // long ones, positions by their extra bits plus a few for the code.
    void guess();
    // The costs of the optimal codes of these counts (positionCodes of
    // them for table P); with shares, halfway to each code's share of the
    // codes as well.
    void follow(const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq, unsigned positionCodes,
                bool shares);
};

}  // namespace lzh::encoder
