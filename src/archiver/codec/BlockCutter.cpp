#include "BlockCutter.h"

#include "EncoderCosts.h"

#include <algorithm>
#include <cmath>

namespace lzh::encoder {
namespace {

// Where a block ends: the codes are taken in pieces of kBlockPiece, and a
// block ends before a piece when the next kCutLookahead codes, judged by
// their entropy, cost less in a block of their own than added to it. Each
// used code is taken to cost kTableBitsPerCode in its table, and each block
// kBlockBits more. Measured on 11 MB of the benchmark tar: -lh7- 1.4%
// smaller, -lh5- 1.3%, than cutting a block after each 64 KiB of input;
// larger pieces or a longer look-ahead cut less well (2048/8192: 1.2% less
// gain), smaller ones gain nothing more.
constexpr unsigned kBlockPiece = 1024;
constexpr unsigned kCutLookahead = 2048;
constexpr double kTableBitsPerCode = 4;
constexpr double kBlockBits = 100;

// n * log2(n), from a table for the small counts most codes have.
class CountLogs {
public:
    CountLogs()
    {
        m_values[0] = 0;
        for (unsigned n = 1; n < kSize; ++n)
            m_values[n] = n * std::log2(static_cast<double>(n));
    }
    double operator()(std::uint32_t n) const { return n < kSize ? m_values[n] : n * std::log2(static_cast<double>(n)); }

private:
    static constexpr unsigned kSize = 4096;
    double m_values[kSize];
};
const CountLogs countLog;

}  // namespace

inline double BlockCutter::Tally::bits() const
{
    return countLog(total) - sumOfLogs + used * kTableBitsPerCode;
}

inline void BlockCutter::Tally::count(std::uint32_t before, std::uint32_t more)
{
    sumOfLogs += countLog(before + more) - countLog(before);
    used += before == 0;
    total += more;
}

inline void BlockCutter::Tally::add(const std::uint32_t* frequencies, const std::uint16_t* symbols,
                                    unsigned symbolCount, std::uint32_t* into)
{
    for (unsigned k = 0; k < symbolCount; ++k) {
        const unsigned s = symbols[k];
        count(into[s], frequencies[s]);
        into[s] += frequencies[s];
    }
}

void BlockCutter::countRange(CodeCounts& counts, unsigned from, unsigned to)
{
    if (counts.from == from && counts.to == to)
        return;
    for (unsigned k = 0; k < counts.literalLengthSymbols; ++k)
        counts.literalLengthFreq[counts.literalLengthSymbol[k]] = 0;
    for (unsigned k = 0; k < counts.positionSymbols; ++k)
        counts.positionFreq[counts.positionSymbol[k]] = 0;
    counts.positionFreq[kNoPosition] = 0;
    counts.literalLengthSymbols = counts.positionSymbols = 0;
    counts.from = from;
    counts.to = to;
    // Without a branch: literals and matches alternate at random.
    for (unsigned i = from; i < to; ++i) {
        const std::uint32_t entry = m_codes[i];
        const unsigned code = entry & kCodeMask;
        const bool isMatch = code >= 256;
        const bool newCode = counts.literalLengthFreq[code]++ == 0;
        counts.literalLengthSymbol[counts.literalLengthSymbols] = static_cast<std::uint16_t>(code);
        counts.literalLengthSymbols += newCode;
        const unsigned p = isMatch ? positionCode(entry >> kCodeBits) : kNoPosition;
        const bool newPosition = counts.positionFreq[p]++ == 0 && isMatch;
        counts.positionSymbol[counts.positionSymbols] = static_cast<std::uint16_t>(p);
        counts.positionSymbols += newPosition;
    }
}

bool BlockCutter::cutBefore(const CodeCounts& piece, const CodeCounts& next) const
{
    // The look-ahead is the two pieces. Alone, then joined to the block (only
    // the codes the look-ahead uses change the block's sums).
    Tally aloneLiteralLengths, alonePositions;
    Tally joinedLiteralLengths = m_blockLiteralLengths, joinedPositions = m_blockPositions;
    auto countIn = [](const std::uint32_t* blockFreq, const std::uint32_t* freq, const std::uint32_t* nextFreq,
                      unsigned s, Tally& alone, Tally& joined) {
        const std::uint32_t f = freq[s] + nextFreq[s];
        alone.count(0, f);
        joined.count(blockFreq[s], f);
    };
    for (unsigned k = 0; k < piece.literalLengthSymbols; ++k)
        countIn(m_blockLiteralLengthFreq, piece.literalLengthFreq, next.literalLengthFreq, piece.literalLengthSymbol[k],
                aloneLiteralLengths, joinedLiteralLengths);
    for (unsigned k = 0; k < next.literalLengthSymbols; ++k) {
        const unsigned s = next.literalLengthSymbol[k];
        if (piece.literalLengthFreq[s] == 0)
            countIn(m_blockLiteralLengthFreq, piece.literalLengthFreq, next.literalLengthFreq, s, aloneLiteralLengths,
                    joinedLiteralLengths);
    }
    for (unsigned k = 0; k < piece.positionSymbols; ++k)
        countIn(m_blockPositionFreq, piece.positionFreq, next.positionFreq, piece.positionSymbol[k], alonePositions,
                joinedPositions);
    for (unsigned k = 0; k < next.positionSymbols; ++k) {
        const unsigned s = next.positionSymbol[k];
        if (piece.positionFreq[s] == 0)
            countIn(m_blockPositionFreq, piece.positionFreq, next.positionFreq, s, alonePositions, joinedPositions);
    }
    const double apart = m_blockLiteralLengths.bits() + m_blockPositions.bits() + aloneLiteralLengths.bits()
        + alonePositions.bits() + kBlockBits;
    return apart < joinedLiteralLengths.bits() + joinedPositions.bits();
}

void BlockCutter::plan(bool final)
{
    for (;;) {
        while (m_blockCount < m_count) {
            const unsigned left = m_count - m_blockCount;
            if (!final && left < kCutLookahead)
                return;
            const unsigned piece = std::min(kBlockPiece, left);
            if (m_blockCount + piece > kMaxBlockCodes)
                break;
            CodeCounts& counts = m_pieceCounts[m_piece];
            CodeCounts& next = m_pieceCounts[m_piece ^ 1];
            countRange(counts, m_blockCount, m_blockCount + piece);
            if (m_blockCount != 0) {
                const unsigned lookahead = std::min(kCutLookahead, left);
                countRange(next, m_blockCount + piece, m_blockCount + lookahead);
                if (cutBefore(counts, next))
                    break;
            }
            m_blockLiteralLengths.add(counts.literalLengthFreq, counts.literalLengthSymbol, counts.literalLengthSymbols,
                                      m_blockLiteralLengthFreq);
            m_blockPositions.add(counts.positionFreq, counts.positionSymbol, counts.positionSymbols,
                                 m_blockPositionFreq);
            m_piece ^= 1;
            m_blockCount += piece;
        }
        if (m_blockCount == 0 || (m_blockCount == m_count && !final))
            return;
        m_writer.write(m_codes, m_blockCount, m_blockLiteralLengthFreq, m_blockPositionFreq);
        m_count -= m_blockCount;
        std::copy_n(m_codes + m_blockCount, m_count, m_codes);
        // Counts of codes still waiting move with them.
        for (CodeCounts& counts : m_pieceCounts) {
            const bool kept = counts.from >= m_blockCount;
            counts.from = kept ? counts.from - m_blockCount : 0;
            counts.to = kept ? counts.to - m_blockCount : UINT32_MAX;
        }
        m_blockCount = 0;
        std::fill_n(m_blockLiteralLengthFreq, kLiteralLengthCodes, 0u);
        std::fill_n(m_blockPositionFreq, kMaxPositionCodes, 0u);
        m_blockLiteralLengths = m_blockPositions = Tally{};
    }
}

void BlockCutter::writeApart(unsigned count, const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq)
{
    // Writing the codes waiting before the segment moves none of its codes.
    const std::uint32_t* const codes = segmentCodes();
    plan(true);
    m_writer.write(codes, count, literalLengthFreq, positionFreq);
}

}  // namespace lzh::encoder
