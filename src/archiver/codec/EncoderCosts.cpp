#include "EncoderCosts.h"

#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"

#include <algorithm>
#include <cmath>

namespace lzh::encoder {

void CostModel::guess()
{
    for (unsigned c = 0; c < 256; ++c)
        literalLength[c] = 8 * kCostScale;
    for (unsigned c = 256; c < kLiteralLengthCodes; ++c)
        literalLength[c] = (6 + std::min(6u, static_cast<unsigned>(std::bit_width(c - 256)))) * kCostScale;
    for (unsigned p = 0; p < kMaxPositionCodes; ++p)
        distance[p] = (4 + (p > 1 ? p - 1 : 0)) * kCostScale;
}

void CostModel::follow(const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq,
                       unsigned positionCodes, bool shares)
{
    // Codes the last block left unused get a length beyond its longest,
    // so the path tries them only for a clear gain. The near-optimal parse
    // prices a code used halfway between its length and its share of the
    // codes, -log2(frequency / total): the lengths are whole bits and shift
    // as the path changes. Measured on the benchmark tar (-lh7- -z): 0.034%
    // smaller output than the lengths alone, the share alone 0.030%.
    auto fill = [shares](const std::uint8_t* lengths, const std::uint32_t* frequencies, unsigned count,
                         std::uint32_t* cost, unsigned extraBase) {
        unsigned longest = 0;
        std::uint64_t total = 0;
        for (unsigned s = 0; s < count; ++s) {
            longest = std::max<unsigned>(longest, lengths[s]);
            total += frequencies[s];
        }
        for (unsigned s = 0; s < count; ++s) {
            const unsigned extra = extraBase && s > 1 ? s - 1 : 0;
            if (frequencies[s] == 0 || !shares) {
                const unsigned bits = lengths[s] ? lengths[s] : std::min(longest + 2, kDearestCodeBits);
                cost[s] = (bits + extra) * kCostScale;
                continue;
            }
            const double share = std::log2(static_cast<double>(total) / frequencies[s]);
            const double bits = std::clamp((share + lengths[s]) / 2, 1.0, static_cast<double>(kMaxCodeLength));
            cost[s] = static_cast<std::uint32_t>(std::lround(bits * kCostScale)) + extra * kCostScale;
        }
    };
    std::uint8_t literalLengthLengths[kLiteralLengthCodes];
    std::uint8_t positionLengths[kMaxPositionCodes];
    buildCodeLengths(literalLengthFreq, kLiteralLengthCodes, kMaxCodeLength, literalLengthLengths);
    buildCodeLengths(positionFreq, positionCodes, kMaxCodeLength, positionLengths);
    fill(literalLengthLengths, literalLengthFreq, kLiteralLengthCodes, literalLength, 0);
    fill(positionLengths, positionFreq, positionCodes, distance, 1);
}

}  // namespace lzh::encoder
