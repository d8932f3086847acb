#include "BlockEncoder.h"

#include "BitWriter.h"
#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"
#include "MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace lzh {
namespace {

// Codes per block. The format allows 65535; fewer let the tables follow
// changing data but cost a table each (some 40..100 bytes).
constexpr unsigned kBlockCodes = kMaxBlockCodes;

// A match of the minimum length this far back costs more bits (code, 
// position code, up to 12 extra bits) than its three literals would.
constexpr std::size_t kTooFarForMinMatch = 4096;

MatchParams paramsFor(const BlockFormat& format)
{
    // Larger windows find more candidates per chain; keep the probe count
    // similar in time rather than in reach.
    if (format.windowBits <= 13)
        return {192, 32, 128, 256};
    return {128, 32, 128, 256};
}

class BlockEncoder {
public:
    BlockEncoder(const BlockFormat& format, ByteSink& sink)
        : m_format(format),
          m_finder(format.windowBits, (std::size_t{1} << format.windowBits) - 1, format.windowBits <= 13 ? 15 : 16),
          m_params(paramsFor(format)),
          m_out(sink)
    {
    }

    CodecResult run(ByteSource& in, std::uint64_t inSize, std::uint64_t& packedSize, std::uint64_t stopAfter);

private:
    void literal(std::uint8_t byte)
    {
        m_codes[m_count] = byte;
        ++m_literalLengthFreq[byte];
        ++m_count;
    }
    void match(unsigned length, std::size_t distance)
    {
        const std::uint32_t d = static_cast<std::uint32_t>(distance - 1);
        const unsigned code = 256 + length - kMinMatch;
        m_codes[m_count] = static_cast<std::uint16_t>(code);
        m_distances[m_count] = d;
        ++m_literalLengthFreq[code];
        ++m_positionFreq[std::bit_width(d)];
        ++m_count;
    }
    void writeBlock();
    void writeSmallTable(const std::uint8_t* lengths, unsigned symbols, unsigned countBits, unsigned zeroRunAfter);
    void writeLengthsWithRuns(bool countOnly);

    BlockFormat m_format;
    MatchFinder m_finder;
    MatchParams m_params;
    BitWriter m_out;

    unsigned m_count = 0;
    std::uint16_t m_codes[kBlockCodes];
    std::uint32_t m_distances[kBlockCodes];
    std::uint32_t m_literalLengthFreq[kLiteralLengthCodes] = {};
    std::uint32_t m_positionFreq[kMaxPositionCodes] = {};

    std::uint8_t m_literalLengthLengths[kLiteralLengthCodes];
    std::uint16_t m_literalLengthCodes[kLiteralLengthCodes];
    std::uint32_t m_lengthCodeFreq[kLengthCodes];
    std::uint8_t m_lengthCodeLengths[kLengthCodes];
    std::uint16_t m_lengthCodeCodes[kLengthCodes];
    std::uint8_t m_positionLengths[kMaxPositionCodes];
    std::uint16_t m_positionCodes[kMaxPositionCodes];
    unsigned m_literalLengthSent = 0;  // table C's count field: trailing zero lengths dropped
};

// Table T or P: count, then each length in 3 bits or 7 + unary.
void BlockEncoder::writeSmallTable(const std::uint8_t* lengths, unsigned symbols, unsigned countBits,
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
    m_out.put(countBits, n);  /* number of lengths sent */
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
            m_out.put(2, zeros);  /* zero lengths skipped after the third */
        }
    }
}

// Table C's lengths as T-codes (zero runs folded); with countOnly, only
// counts the T-codes it would send.
void BlockEncoder::writeLengthsWithRuns(bool countOnly)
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

void BlockEncoder::writeBlock()
{
    if (m_count == 0)
        return;
    const unsigned np = m_format.positionCodes;
    m_out.put(16, m_count);  /* codes in this block */

    lengthsOfTwoOrMore(m_literalLengthFreq, kLiteralLengthCodes, m_literalLengthLengths);
    m_literalLengthSent = kLiteralLengthCodes;
    while (m_literalLengthLengths[m_literalLengthSent - 1] == 0)
        --m_literalLengthSent;
    buildCanonicalCodes(m_literalLengthLengths, kLiteralLengthCodes, m_literalLengthCodes);

    std::fill_n(m_lengthCodeFreq, kLengthCodes, 0u);
    writeLengthsWithRuns(true);
    lengthsOfTwoOrMore(m_lengthCodeFreq, kLengthCodes, m_lengthCodeLengths);
    buildCanonicalCodes(m_lengthCodeLengths, kLengthCodes, m_lengthCodeCodes);
    writeSmallTable(m_lengthCodeLengths, kLengthCodes, kLengthCountBits, kLengthZeroRunAfter);
    m_out.put(kLiteralLengthCountBits, m_literalLengthSent);  /* table C: number of lengths */
    writeLengthsWithRuns(false);

    const unsigned usedPositions = buildCodeLengths(m_positionFreq, np, kMaxCodeLength, m_positionLengths);
    if (usedPositions >= 2) {
        buildCanonicalCodes(m_positionLengths, np, m_positionCodes);
        writeSmallTable(m_positionLengths, np, m_format.positionCountBits, 0);
    } else {
        // No match, or all matches with one position code: count 0 and the
        // symbol, which every reader takes for table P.
        unsigned symbol = 0;
        while (usedPositions == 1 && m_positionFreq[symbol] == 0)
            ++symbol;
        m_out.put(m_format.positionCountBits, 0);
        m_out.put(m_format.positionCountBits, symbol);
        m_positionLengths[symbol] = 0;
        m_positionCodes[symbol] = 0;
    }

    for (unsigned i = 0; i < m_count; ++i) {
        const unsigned code = m_codes[i];
        m_out.put(m_literalLengthLengths[code], m_literalLengthCodes[code]);
        if (code >= 256) {
            const std::uint32_t d = m_distances[i];
            const unsigned p = static_cast<unsigned>(std::bit_width(d));
            m_out.put(m_positionLengths[p], m_positionCodes[p]);
            if (p > 1)
                m_out.put(p - 1, d & ((1u << (p - 1)) - 1));  // below the leading 1
        }
    }

    m_count = 0;
    std::fill_n(m_literalLengthFreq, kLiteralLengthCodes, 0u);
    std::fill_n(m_positionFreq, kMaxPositionCodes, 0u);
}

CodecResult BlockEncoder::run(ByteSource& in, std::uint64_t inSize, std::uint64_t& packedSize,
                              std::uint64_t stopAfter)
{
    std::uint64_t inputLeft = inSize;
    const MatchParams& params = m_params;
    const std::uint8_t* data = nullptr;

    // The lazy parse: a match found at p is held back one position; if
    // p + 1 starts a longer one, p goes out as a literal instead.
    bool pending = false;          // a decision about position() - 1 is waiting
    unsigned pendingLength = 0;    // its match (0: none)
    std::size_t pendingDistance = 0;

    for (;;) {
        if (!m_finder.fillLookahead(in, inputLeft))
            return CodecResult::ReadError;
        data = m_finder.data();
        const std::size_t pos = m_finder.position();
        const bool atEnd = pos >= m_finder.available();

        unsigned length = 0;
        std::size_t distance = 0;
        if (!atEnd) {
            if (pendingLength < params.maxLazy) {
                const unsigned chain = pendingLength >= params.goodLength ? params.maxChain / 4 : params.maxChain;
                length = m_finder.insertAndFind(std::max(pendingLength, kMinMatch - 1), chain, params.niceLength,
                                                distance);
                if (length == kMinMatch && distance > kTooFarForMinMatch)
                    length = 0;
            } else {
                m_finder.insert(pos);
            }
        }

        if (pending && pendingLength >= kMinMatch && length <= pendingLength) {
            match(pendingLength, pendingDistance);
            // position() - 1 + pendingLength is the first byte after the match;
            // position() is linked already, link the rest it covers.
            const std::size_t end = pos - 1 + pendingLength;
            for (std::size_t p = pos + 1; p < end; ++p)
                m_finder.insert(p);
            m_finder.advance(end - pos);
            pending = false;
            pendingLength = 0;
        } else {
            if (pending)
                literal(data[pos - 1]);
            if (atEnd)
                break;
            pending = true;
            pendingLength = length;
            pendingDistance = distance;
            m_finder.advance(1);
        }

        if (m_count == kBlockCodes) {
            writeBlock();
            if (m_out.size() > stopAfter) {
                packedSize = m_out.size();
                return m_out.finish() ? CodecResult::Ok : CodecResult::WriteError;
            }
        }
    }
    writeBlock();
    const bool ok = m_out.finish();
    packedSize = m_out.size();
    return ok ? CodecResult::Ok : CodecResult::WriteError;
}

}  // namespace

CodecResult encodeBlocks(const BlockFormat& format, ByteSource& in, std::uint64_t inSize, ByteSink& packed,
                         std::uint64_t& packedSize, std::uint64_t stopAfter)
{
    packedSize = 0;
    if (inSize == 0)
        return CodecResult::Ok;
    const auto encoder = std::make_unique<BlockEncoder>(format, packed);
    return encoder->run(in, inSize, packedSize, stopAfter);
}

}  // namespace lzh
