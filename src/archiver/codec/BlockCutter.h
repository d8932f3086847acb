#pragma once
// Cuts the codes the parses choose into blocks, where the codes' statistics
// change, and has each block written as soon as it is decided. The codes
// wait here until then; a parse puts each segment of them straight after
// those waiting (segmentCodes()).

#include "BlockFormat.h"
#include "BlockWriter.h"

#include <cstdint>

namespace lzh::encoder {

class BlockCutter {
public:
    explicit BlockCutter(BlockWriter& writer) : m_writer(writer) {}

    // Where the next segment's codes (as matchEntry() makes them) go.
    // Planning leaves fewer than a block and a look-ahead waiting, so a
    // segment of up to kMaxBlockCodes codes always fits.
    std::uint32_t* segmentCodes() { return m_codes + m_count; }
    // The segment's `count` codes join those waiting.
    void queue(unsigned count) { m_count += count; }
    // Cuts the waiting codes into blocks and writes those decided; with
    // final, all of them.
    void plan(bool final);
    // Writes all waiting codes, then the segment's `count` codes as a block
    // of their own (bytes the store probe passed as literals: random bytes
    // gain nothing from a finer cut).
    void writeApart(unsigned count, const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq);

private:
    // What the entropy estimate of a table needs, kept as codes are counted
    // in. Its functions are inline in BlockCutter.cpp, the only place that
    // calls them: the planning's inner loops.
    struct Tally {
        std::uint32_t total = 0;
        unsigned used = 0;
        double sumOfLogs = 0;  // of f * log2(f) over the frequencies
        double bits() const;   // the codes' bits, and the table's
        // A code used `before` times so far, `more` times more.
        void count(std::uint32_t before, std::uint32_t more);
        // Adds the frequencies of `symbols` to `into`, counting them in.
        void add(const std::uint32_t* frequencies, const std::uint16_t* symbols, unsigned symbolCount,
                 std::uint32_t* into);
    };
    // A range of the waiting codes counted, and the codes it uses (to clear
    // them), in the order they first occur. Literals count their position
    // as kNoPosition, which no list takes; each list has room for one
    // entry more, written and not counted.
    static constexpr unsigned kNoPosition = kMaxPositionCodes;
    struct CodeCounts {
        std::uint32_t literalLengthFreq[kLiteralLengthCodes] = {};
        std::uint32_t positionFreq[kMaxPositionCodes + 1] = {};
        std::uint16_t literalLengthSymbol[kLiteralLengthCodes + 1];
        std::uint16_t positionSymbol[kMaxPositionCodes + 1];
        unsigned literalLengthSymbols = 0, positionSymbols = 0;
        unsigned from = 0, to = 0;  // the range, in the waiting codes
    };
    bool cutBefore(const CodeCounts& piece, const CodeCounts& next) const;
    // The counts of the waiting codes [from, to) in `counts`, counted unless they are already.
    void countRange(CodeCounts& counts, unsigned from, unsigned to);

    BlockWriter& m_writer;
    // Codes parsed but not yet written: the block being grown (the first
    // m_blockCount) and the look-ahead that decides where it ends.
    static constexpr unsigned kWaitingCodes = 3 * kMaxBlockCodes;
    std::uint32_t m_codes[kWaitingCodes];
    unsigned m_count = 0;
    unsigned m_blockCount = 0;
    std::uint32_t m_blockLiteralLengthFreq[kLiteralLengthCodes] = {};
    std::uint32_t m_blockPositionFreq[kMaxPositionCodes] = {};
    Tally m_blockLiteralLengths, m_blockPositions;
    // The piece that may join the block next, and the one after it: each
    // piece is counted once, first as the second half of a look-ahead.
    CodeCounts m_pieceCounts[2];
    unsigned m_piece = 0;  // index of the next piece's counts
};

}  // namespace lzh::encoder
