#pragma once
// The block encoder's parts that its files share (BlockEncoder.h has its
// interface): the encoder itself, which parses a block's worth of input at a
// time, lazily (LazyParse.cpp) or near-optimally (NearOptimalParse.cpp), under
// a cost model (EncoderCosts), and hands the codes to BlockCutter, which cuts
// them into blocks that BlockWriter writes. BlockEncoder.cpp runs the loop.

#include "BitWriter.h"
#include "BlockCutter.h"
#include "BlockEncoder.h"
#include "BlockWriter.h"
#include "EncoderCosts.h"
#include "EncoderSettings.h"
#include "MatchFinder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lzh::encoder {

constexpr unsigned kBlockBytes = kEncoderBlockBytes;

// Matches kept per position: the distinct lengths the chain offered, the
// longest last. More cost DP time and memory; 6 catches nearly all gain.
constexpr unsigned kMatchesPerPosition = 6;

// Marks a position inside a match of the nice length, which lists only the
// rest of that match. Its shorter lengths were already tried from where the
// match starts, so the path tries only the eight shortest and the eight
// longest (trying all: the same output on the benchmark tar, a quarter more
// parse time for -lh7-).
constexpr std::uint8_t kRestOfMatch = 0x80;

// Incompressible stretches: after this many searched positions in a row
// without a match, one more position is passed unsearched after each search
// per kSkipRamp further misses, up to kMaxSkip. Text or code, where a miss
// run of this length is rare, keeps searching every position; random bytes
// seldom get here (the store probe takes their blocks unsearched). JPEG
// data and a PDF's streams hold sparse matches between long runs of
// misses: skipping at most 8 positions, from 128 misses on and ramping every
// 32, makes -lh5- 0.22% smaller on JPEG and PNG and 0.6% on PDF for 8% more
// of their time than at most 32 from 64 misses every 16 (searching every
// position: 0.35% and 0.9% for twice the time).
constexpr unsigned kMissesBeforeSkip = 128;
constexpr unsigned kSkipRamp = 32;
constexpr unsigned kMaxSkip = 8;

// The lazy parse sums the literal costs of at most this many of a match's bytes.
constexpr unsigned kSummedBytes = 32;

// findPath() reads the costs of lengths down to a match's longest - 7:
// down to four below zero.
constexpr int kLengthPad = 4;

// Past a match this long a start one or two bytes later rarely saves more,
// so those searches may probe fewer candidates (SearchSettings::goodChain);
// and a match from farther back rarely saves more than one this long, so a
// search that has found one may end soon (SearchSettings::probesPastGood).
constexpr unsigned kGoodLength = 32;

class BlockEncoder {
public:
    BlockEncoder(const BlockFormat& format, Effort effort, std::uint64_t inSize, ByteSink& sink, PathWay way)
        : m_format(format), m_finder(format.windowBits, (std::size_t{1} << format.windowBits) - 1, inSize),
          m_settings(settingsFor(format, effort)), m_pathWay(way), m_out(sink), m_writer(format, m_out),
          m_cutter(m_writer)
    {
        m_cost.guess();
    }

    // Encodes inSize bytes of `in`, of which the first historyBytes are only
    // linked into the match finder (the end of the input before this part:
    // matches may reach into it, it is not encoded). bitCount, if given,
    // receives the length of the stream in bits, before its padding.
    CodecResult run(ByteSource& in, std::uint64_t historyBytes, std::uint64_t inSize, std::uint64_t& packedSize,
                    std::uint64_t stopAfter, std::uint64_t* bitCount);

private:
    // Lists the matches of up to kBlockBytes positions; returns how many.
    bool search(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
    // Probes the next block's bytes; when they look incompressible, takes
    // them as literals without searching or linking them (skipped > 0).
    bool passIncompressible(ByteSource& in, std::uint64_t& inputLeft, unsigned& skipped);
    // The lazy parse of up to kBlockBytes positions, then its path.
    bool parseLazy(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
    std::int32_t matchCost(Match m) const
    {
        return static_cast<std::int32_t>(m_cost.literalLength[256 + m.length - kMinMatch]
                                         + m_cost.distanceCost(m.distance - 1));
    }
    bool linkHistory(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes);
    // The cheapest path through the first `positions` rows, whose matches
    // end at m_matches[matchEnd].
    void findPath(unsigned positions, std::size_t matchEnd);
    template <class Lengths>
    void findPathWith(unsigned positions, std::size_t matchEnd);
#if defined(__x86_64__)
    void findPathByEight(unsigned positions, std::size_t matchEnd);
#endif
    // The cheapest path through the matches parseLazy() recorded.
    void findLazyPath(unsigned positions);
    // Lists for rows [firstRow, firstRow + rows), the positions just before
    // `here` (at buffer offset pos), the matches found at here that reach
    // back to them. Inlined: the parse loop calls it after most matches it
    // takes, and a call costs it the registers it keeps.
    [[gnu::always_inline]] inline void extendBack(const std::uint8_t* here, std::size_t pos, const Match* found,
                                                  unsigned count, unsigned firstRow, unsigned rows);
    void takePath(unsigned positions);
    void takeLazyPath(unsigned positions);

    // A segment's codes go straight after those waiting for their block.
    void literal(std::uint8_t byte)
    {
        m_cutter.segmentCodes()[m_count] = byte;
        ++m_literalLengthFreq[byte];
        ++m_count;
    }
    void match(unsigned length, std::uint32_t distanceMinusOne)
    {
        m_cutter.segmentCodes()[m_count] = matchEntry(length, distanceMinusOne);
        ++m_literalLengthFreq[256 + length - kMinMatch];
        ++m_positionFreq[positionCode(distanceMinusOne)];
        ++m_count;
    }
    void clearBlock()
    {
        m_count = 0;
        std::fill_n(m_literalLengthFreq, kLiteralLengthCodes, 0u);
        std::fill_n(m_positionFreq, kMaxPositionCodes, 0u);
    }

    BlockFormat m_format;
    MatchFinder m_finder;
    SearchSettings m_settings;
    PathWay m_pathWay;
    BitWriter m_out;
    BlockWriter m_writer;
    BlockCutter m_cutter;
    CostModel m_cost;

    // Per position of the block being parsed.
    std::uint8_t m_bytes[kBlockBytes];
    std::uint8_t m_matchCount[kBlockBytes];  // matches listed, | kRestOfMatch
    // The matches of all positions one after another, so a position without
    // any (incompressible data) costs no memory traffic.
    Match m_matches[kBlockBytes * kMatchesPerPosition];
    std::size_t m_matchTotal = 0;  // entries of m_matches in use
    // Cheapest bits from here to the block end, after a few rows that
    // findPath() reads before the first. It reads the rows before each one
    // before it sets them, so it zeroes them all on its first use (only then:
    // the lazy parse and small inputs need no pass over them).
    std::uint32_t m_pathCostPadded[kLengthPad + kBlockBytes + 1];
    std::uint32_t* const m_pathCost = m_pathCostPadded + kLengthPad;
    bool m_pathCostDefined = false;
    // The path's choice at each row: length | (distance - 1) << 9, or 1 for a literal.
    std::uint32_t m_pathChoice[kBlockBytes + 1];
    // The lazy parse's literal costs summed from the block start up to each
    // position, and kSummedBytes past the block; its path turns them into
    // the cheapest bits from each position to the block end (the data stays
    // in the cache: a block's arrays are several times its size).
    std::uint32_t m_literalSum[kBlockBytes + kSummedBytes + 1];
    // The rows the lazy parse listed matches for, in order (and the block's
    // end after them while its codes are taken): all others are literals.
    // For each, the path's choice: length | (distance - 1) << 9.
    std::uint16_t m_matchRows[kBlockBytes + 1];
    std::uint32_t m_rowChoice[kBlockBytes];
    unsigned m_matchRowCount = 0;

    // The segment's codes as the path chose them (in m_cutter, after the waiting codes).
    unsigned m_count = 0;
    std::uint32_t m_literalLengthFreq[kLiteralLengthCodes] = {};
    std::uint32_t m_positionFreq[kMaxPositionCodes] = {};
};

}  // namespace lzh::encoder
