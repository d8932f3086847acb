#include "BlockWriter.h"

#include "EncoderCosts.h"
#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"

#include <algorithm>

namespace lzh::encoder {

// Table T or P: count, then each length in 3 bits or 7 + unary.
void BlockWriter::writeSmallTable(const std::uint8_t* lengths, unsigned symbols, unsigned countBits,
                                  unsigned zeroRunAfter)
{
    unsigned n = symbols;
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    // libarchive (bsdtar) rejects table T with exactly four lengths (its
    // highest code then being the length-1 code 3); sending one trailing
    // zero length more is valid for every reader.
    if (zeroRunAfter != 0 && n == 4)
        n = 5;
    m_out.put(countBits, n); /* number of lengths sent */
    unsigned i = 0;
    while (i < n) {
        const unsigned len = lengths[i++];
        if (len < 7)
            m_out.put(3, len);
        else
            m_out.put(len - 3, (1u << (len - 3)) - 2);  // 111, one 1 per unit above 7, then 0
        if (i == zeroRunAfter) {
            // Lengths 3..5 may be skipped as zeros (the decoder reads this
            // field whenever it reaches the third length, even at the end).
            unsigned zeros = 0;
            while (zeros < 3 && i < n && lengths[i] == 0) {
                ++zeros;
                ++i;
            }
            m_out.put(2, zeros); /* zero lengths skipped after the third */
        }
    }
}

// Table C's lengths as T-codes (zero runs folded); with countOnly, only
// counts the T-codes it would send.
void BlockWriter::writeLengthsWithRuns(bool countOnly)
{
    const unsigned n = m_literalLengthSent;
    auto emit = [&](unsigned code) {
        if (countOnly)
            ++m_lengthCodeFreq[code];
        else
            m_out.put(m_lengthCodeLengths[code], m_lengthCodeCodes[code]);
    };
    auto extra = [&](unsigned bits, unsigned value) {
        if (!countOnly)
            m_out.put(bits, value);
    };
    unsigned i = 0;
    while (i < n) {
        if (m_literalLengthLengths[i] != 0) {
            emit(m_literalLengthLengths[i++] + 2u);
            continue;
        }
        unsigned run = 0;
        while (i + run < n && m_literalLengthLengths[i + run] == 0)
            ++run;
        i += run;
        if (run <= 2) {
            while (run--)
                emit(0);
        } else if (run <= 18) {
            emit(1);
            extra(4, run - 3);
        } else if (run == 19) {
            // 19 fits neither field: one single zero, then a run of 18.
            emit(0);
            emit(1);
            extra(4, 15);
        } else {
            emit(2);
            extra(9, run - 20);
        }
    }
}

// Lengths for a table that must list at least two codes. The format can
// send a one-symbol table T or C as "count 0, symbol", but libarchive (bsdtar)
// rejects both, so such a table gets a second, unused code: one bit per
// code, in blocks that are tiny anyway.
namespace {

unsigned lengthsOfTwoOrMore(const std::uint32_t* frequencies, unsigned count, std::uint8_t* lengths)
{
    const unsigned used = buildCodeLengths(frequencies, count, kMaxCodeLength, lengths);
    if (used < 2) {
        const unsigned spare = lengths[0] == 0 ? 0 : 1;  // any symbol not in use
        lengths[spare] = 1;
        if (used == 0)
            lengths[1] = 1;
    }
    return used;
}

}  // namespace

void BlockWriter::write(const std::uint32_t* codes, unsigned count, const std::uint32_t* literalLengthFreq,
                        const std::uint32_t* positionFreq)
{
    if (count == 0)
        return;
    const unsigned np = m_format.positionCodes;
    m_out.put(16, count); /* codes in this block */

    lengthsOfTwoOrMore(literalLengthFreq, kLiteralLengthCodes, m_literalLengthLengths);
    m_literalLengthSent = kLiteralLengthCodes;
    while (m_literalLengthLengths[m_literalLengthSent - 1] == 0)
        --m_literalLengthSent;
    buildCanonicalCodes(m_literalLengthLengths, kLiteralLengthCodes, m_literalLengthCodes);

    std::fill_n(m_lengthCodeFreq, kLengthCodes, 0u);
    writeLengthsWithRuns(true);
    lengthsOfTwoOrMore(m_lengthCodeFreq, kLengthCodes, m_lengthCodeLengths);
    buildCanonicalCodes(m_lengthCodeLengths, kLengthCodes, m_lengthCodeCodes);
    writeSmallTable(m_lengthCodeLengths, kLengthCodes, kLengthCountBits, kLengthZeroRunAfter);
    m_out.put(kLiteralLengthCountBits, m_literalLengthSent); /* table C: number of lengths */
    writeLengthsWithRuns(false);

    const unsigned usedPositions = buildCodeLengths(positionFreq, np, kMaxCodeLength, m_positionLengths);
    if (usedPositions >= 2) {
        buildCanonicalCodes(m_positionLengths, np, m_positionCodes);
        writeSmallTable(m_positionLengths, np, m_format.positionCountBits, 0);
    } else {
        // No match, or all matches with one position code: count 0 and the
        // symbol, which every reader takes for table P.
        unsigned symbol = 0;
        while (usedPositions == 1 && positionFreq[symbol] == 0)
            ++symbol;
        m_out.put(m_format.positionCountBits, 0);
        m_out.put(m_format.positionCountBits, symbol);
        m_positionLengths[symbol] = 0;
        m_positionCodes[symbol] = 0;
    }

    BitWriter::Burst out(m_out);
    if (usedPositions == 0) {
        // Literals only (the blocks the store probe passes): three in a put
        // (of 48 bits at most).
        static_assert(3 * kMaxCodeLength <= 56);
        const auto literal = [this](std::uint32_t code, std::uint64_t before) {
            return before << m_literalLengthLengths[code] | m_literalLengthCodes[code];
        };
        unsigned i = 0;
        for (; i + 3 <= count; i += 3) {
            const std::uint32_t a = codes[i], b = codes[i + 1], c = codes[i + 2];
            out.put(m_literalLengthLengths[a] + m_literalLengthLengths[b] + m_literalLengthLengths[c],
                    literal(c, literal(b, literal(a, 0))));
        }
        for (; i < count; ++i)
            out.put(m_literalLengthLengths[codes[i]], m_literalLengthCodes[codes[i]]);
        return;
    }
    // Each code in one put, without a branch: a match's position part from
    // the second half of m_positionParts, a literal's (distance field 0,
    // position code 0) from the first, which is empty.
    for (unsigned p = 0; p < np; ++p) {
        const unsigned extra = std::max(p, 1u) - 1;  // the bits below the leading 1
        m_positionParts[kMaxPositionCodes + p] = {static_cast<std::uint32_t>(m_positionCodes[p]) << extra,
                                                  (1u << extra) - 1, m_positionLengths[p] + extra};
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t entry = codes[i];
        const unsigned code = entry & kCodeMask;
        const PositionPart& position =
            m_positionParts[(code >> 8) * kMaxPositionCodes + positionCode(entry >> kCodeBits)];
        const std::uint64_t bits = std::uint64_t{m_literalLengthCodes[code]} << position.bits | position.code
            | ((entry >> kCodeBits) & position.extraMask);
        out.put(m_literalLengthLengths[code] + position.bits, bits);
    }
}

}  // namespace lzh::encoder
