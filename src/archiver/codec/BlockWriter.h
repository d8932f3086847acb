#pragma once
// Writes a block of the static-Huffman format (BlockFormat.h): its code
// count, tables T, C and P, then its codes, each table's lengths those of the
// optimal length-limited code of the block's counts.

#include "BitWriter.h"
#include "BlockFormat.h"

#include <cstdint>

namespace lzh::encoder {

// A code of a block as the parses hand it on, in one word: a literal (< 256)
// or a match length's code (256 + length - kMinMatch) in the low kCodeBits
// bits, and above them a match's distance - 1 (below 2^19 for every method;
// 0 for a literal).
inline constexpr unsigned kCodeBits = 9;
inline constexpr std::uint32_t kCodeMask = (1u << kCodeBits) - 1;
static_assert(kLiteralLengthCodes <= kCodeMask + 1);

inline std::uint32_t matchEntry(unsigned length, std::uint32_t distanceMinusOne)
{
    return (256 + length - kMinMatch) | distanceMinusOne << kCodeBits;
}

class BlockWriter {
public:
    BlockWriter(const BlockFormat& format, BitWriter& out) : m_format(format), m_out(out) {}

    // codes: as matchEntry() makes them; the counts are those of the codes
    // and of their position codes.
    void write(const std::uint32_t* codes, unsigned count, const std::uint32_t* literalLengthFreq,
               const std::uint32_t* positionFreq);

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
    // What a code's position adds, by position code: its code and the
    // extra bits' place (code << extra bits), the extra bits' mask, and
    // all its bits. Literals' first, all empty; then matches'.
    struct PositionPart {
        std::uint32_t code = 0;
        std::uint32_t extraMask = 0;
        unsigned bits = 0;
    };
    PositionPart m_positionParts[2 * kMaxPositionCodes];
    unsigned m_literalLengthSent = 0;  // table C's count field: trailing zero lengths dropped
};

}  // namespace lzh::encoder
