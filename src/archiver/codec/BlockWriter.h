#pragma once
// Writes a block of the static-Huffman format (BlockFormat.h): its code
// count, tables T, C and P, then its codes, each table's lengths those of the
// optimal length-limited code of the block's counts.

#include "BitWriter.h"
#include "BlockFormat.h"

#include <cstdint>

namespace lzh::encoder {

class BlockWriter {
public:
    BlockWriter(const BlockFormat& format, BitWriter& out) : m_format(format), m_out(out) {}

    // codes: literals (< 256) and match lengths (256 + length - kMinMatch);
    // distances: distance - 1 of each match, at the match's index; the
    // counts are those of the codes and of their position codes.
    void write(const std::uint16_t* codes, const std::uint32_t* distances, unsigned count,
               const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq);

private:
    void writeSmallTable(const std::uint8_t* lengths, unsigned symbols, unsigned countBits, unsigned zeroRunAfter);
    void writeLengthsWithRuns(bool countOnly);

    BlockFormat m_format;
    BitWriter& m_out;
    std::uint8_t m_literalLengthLengths[kLiteralLengthCodes];
    std::uint16_t m_literalLengthCodes[kLiteralLengthCodes];
    std::uint32_t m_lengthCodeFreq[kLengthCodes];
    std::uint8_t m_lengthCodeLengths[kLengthCodes];
    std::uint16_t m_lengthCodeCodes[kLengthCodes];
    std::uint8_t m_positionLengths[kMaxPositionCodes];
    std::uint16_t m_positionCodes[kMaxPositionCodes];
    unsigned m_literalLengthSent = 0;  // table C's count field: trailing zero lengths dropped
};

}  // namespace lzh::encoder
