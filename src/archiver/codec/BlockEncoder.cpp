#include "BlockEncoder.h"

#include "BitWriter.h"
#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"
#include "MatchFinder.h"
#include "MatchFinderChains.h"
#include "MatchFinderWalk.h"
#include "StoreProbe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Effort::Normal parses -lh4-/-lh5- lazily: each position's best match (the
// one that saves most bits under the cost model below, among the lengths
// its chain offers) is taken unless a start one byte later saves more; the
// bytes inside a taken match are only linked. That searches about a third
// of the positions of typical data. The lazy choices only decide where to
// search: every match found is kept, and a cheapest path through them (each
// match in full or ending one or two bytes early, the next one then
// extended back to where it ends) makes the block's codes.
//
// Otherwise the parse is near-optimal rather than greedy or lazy: the match finder
// first lists, for every position of a block, the matches of each new
// length its chain offers; then a backward pass picks the cheapest path
// through the block under a bit-cost model, taking each length of each
// match into account. The model starts from the code lengths of the
// previous block (a fixed guess for the first one, and for the first of
// each chunk ParallelEncoder hands out) and is refined from the path it
// produced before the final pass.

namespace lzh {
namespace {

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

struct SearchParams {
    bool lazy;                  // the lazy parse (over the chains) instead of the near-optimal one
    unsigned treeDepth;         // nonzero: search the match finder's binary trees, this
                                // many steps at most; zero: its hash chains
    unsigned maxChain;          // chain candidates probed per position: the chains'
                                // speed/ratio knob
    unsigned niceLength;        // a match this long ends the search, and the positions
                                // it covers are only linked, not searched
    unsigned passes;            // near-optimal parses per block, each under the codes
                                // the one before it chose
    unsigned firstPasses = 3;   // the same for the first block, whose model is a guess
    unsigned historyDepth = 0;  // tree steps linking the history before a chunk (0: treeDepth)
    unsigned goodChain = 0;     // lazy: candidates probed one or two bytes past a match of
                                // kGoodLength or more (0: maxChain)
    bool quickLazy = false;     // lazy: the knobs of kQuickLazy instead of kThoroughLazy
};

SearchParams paramsFor(const BlockFormat& format, Effort effort)
{
    // Measured on the 104 MB benchmark tar (binaries, text, fonts, a log,
    // random bytes). lh5: the trees, 8 steps, come out 0.25% smaller than
    // 20 chain probes for about 15% more time; 6 steps only match the
    // chains. The nice length counts most: 12 steps to 64 bytes give 0.3995
    // of the input against 0.4011 for 8 steps to 32 (jlha: 0.410), for 12%
    // more time; 16 steps gain another 0.03% for 6% more. The larger windows
    // miss the cache on every probe and find long matches more often: few
    // probes and a short nice length keep them fast, and lh7 still ends
    // 0.9% below gzip -9's output with 4 probes (8: 0.7% smaller output,
    // 12% slower).
    //
    // The lazy parse of lh5 with 48 probes to 128 bytes and a path through
    // its matches: 0.4013 of the input (jlha: 0.4099) in about the time the
    // lazy choices alone took looking two bytes ahead (0.4020); 32 probes
    // 0.1% larger. Searching a second byte ahead as well gains 0.3% for a
    // fifth more time; searching the last two bytes of each match instead
    // of extending the next one back, 0.1% for a tenth more. Probing 24
    // candidates instead of 48 one and two bytes past a match of 32 bytes or
    // more: 0.008% larger output for 1.7% fewer instructions (past 16 bytes:
    // 0.13% for 1.9%); 16 candidates another 0.008% for 0.6% (12: 0.019% for
    // 1.0%). A search that has found a match of 32 bytes or more probing at
    // most 3 more candidates: 0.017% larger for 0.4% fewer (against that: none
    // more 0.032% for a quarter more; 7 more 0.010%, and past 48 bytes
    // 0.011%, for three quarters; past 24 bytes, 11 more, 0.10% for less).
    if (format.windowBits <= 13)
        return effort == Effort::Normal ? SearchParams{true, 0, 48, 128, 1, 3, 0, 16, true}
                                        : SearchParams{false, 12, 0, 64, 1};
    //
    // lh7, one core, against gzip -9 in the same run: the lazy parse with
    // 128 probes to 256 bytes gives 0.3673 of the input (gzip -9: 0.3799,
    // jlha: 0.3724) in 0.71 of gzip -9's time; the near-optimal parse over
    // 16 chain probes to 64 bytes 0.3656 in 1.02 of its time, over the trees
    // 32 steps to 256 bytes with three passes per block 0.3612 in 2.2 of its
    // time (12 steps to 128 bytes, one pass: 0.3623 in 1.45). 4 chain probes
    // to 16 bytes, the earlier setting, gave 0.3766.
    //
    // With blocks cut by their statistics: the lazy parse 0.3660; the trees,
    // 16 steps to 128 bytes, one pass, 0.3606 in 1.15 of gzip -9's time
    // (gzip -9: 0.3799, jlha: 0.3724); two passes 0.3602 in 1.55, 24 steps
    // 0.3604 in 1.27, 32 steps to 256 bytes and three passes 0.3599 in about
    // 2. Fewer steps cut the trees short and lose more than they save (8: 1%
    // larger), as does searching fewer positions inside long matches (1.3%
    // larger); trying only the shortest and the longest lengths of a match
    // saves 10% of the time for 0.15% more output. Of the time left, six
    // tenths go to walking the trees and most of the rest to the path; the
    // log text costs 2.5 times gzip -9's time, the binaries about 1.
    if (format.windowBits <= 15)
        return {false, 0, 12, 24, 1};
    //
    // With every length of a match tried and the next position's hash slots
    // fetched ahead: 16 steps to 96 bytes 0.3601 in 11% less time than 16
    // steps to 128 bytes before (1.1-1.2 of gzip -9's time); to 128 bytes 0.3600
    // in 5% more, to 64 bytes 0.3612; 12 steps to 96 bytes 0.3605. With the
    // lengths tried eight at a time (AVX2) and the walk built for BMI and
    // apart for searches and links: 0.93 of gzip -9's time. Then on the whole
    // tar: two passes instead of three on each chunk's first piece 0.028%
    // larger output for 4% fewer instructions, and linking each chunk's history
    // with 8 steps another 0.007% for 1.5%: taken. With the walk inlined in
    // the loops, 15 steps instead of 16: 0.020% larger output for 1.0% fewer
    // instructions, taken (0.9484 of gzip -9's output, 0.9674 of jlha's);
    // 14 steps or a nice length of 80 cost 0.04-0.07% for about 2%: not taken.
    // With the codes priced by their shares as well (0.034% smaller), linking
    // the history with 4 steps instead of 8: 0.010% larger output for 0.8%
    // fewer instructions, taken (6 steps: 0.001% for about 0.3%). Then 14
    // steps instead of 15: 0.023% larger output for 1.2% fewer instructions,
    // taken (0.9485 of gzip -9's output, 0.9675 of jlha's). A nice length of
    // 88 instead of 96: 0.016% larger for 0.8% fewer instructions, taken
    // (0.9487 of gzip -9's output, 0.9677 of jlha's).
    return effort == Effort::Normal ? SearchParams{true, 0, 128, 256, 1} : SearchParams{false, 14, 0, 88, 1, 2, 4};
}

// Incompressible stretches: after this many searched positions in a row
// without a match, one more position is passed unsearched after each search
// per kSkipRamp further misses, up to kMaxSkip. Random bytes then cost a
// search every kMaxSkip + 1 positions; text or code, where a miss run of
// this length is rare, keeps searching every position.
constexpr unsigned kMissesBeforeSkip = 64;
constexpr unsigned kSkipRamp = 16;
constexpr unsigned kMaxSkip = 32;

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

// Rows of a block a refit of its model parses (the model of a chunk's first
// block is a guess, refitted once for -lh7- -z). Measured on the benchmark
// tar, -lh7- -z: 16384 rows give 0.012% larger output than the whole block
// for 1.3% fewer instructions (32768 rows: 0.004% larger).
constexpr unsigned kRefitRows = 16384;

// The lazy parse sums the literal costs of at most this many of a match's bytes.
constexpr unsigned kSummedBytes = 32;

// The lazy parse offers the last this many positions of each match it takes
// the matches found where that match ends, extended back (extending one
// position: 0.1% larger output, three: no smaller).
constexpr unsigned kExtendedRows = 2;
static_assert(kExtendedRows <= MatchFinder::kBehindWindow, "the extension must not depend on where the buffer slid");

// Outside long matches the path tries every length of each match, a vector
// of them at a time, and looks for the length itself only in the match that
// wins. (Trying the lengths past the first few in steps of 4 instead: -lh7-
// -z 0.15% larger on the benchmark tar in about the same time.)

// findPath() reads the costs of lengths down to a match's longest - 7:
// down to four below zero.
constexpr int kLengthPad = 4;

// The position code of a distance - 1 below 2^31: its bit width, taken as
// the highest bit of 2d + 1, which is never zero (bit_width tests for zero).
inline unsigned positionCode(std::uint32_t distanceMinusOne)
{
    // 31 ^ n is 31 - n for n < 32, and compiles to a single bit scan.
    return static_cast<unsigned>(31 ^ std::countl_zero(2 * distanceMinusOne + 1));
}

// Bit costs of the codes, in 1/16 bit so the first block's guesses can be
// fractional.
struct CostModel {
    std::uint32_t literalLength[kLiteralLengthCodes];
    std::uint32_t distance[kMaxPositionCodes];  // position code plus its extra bits

    std::uint32_t distanceCost(std::uint32_t distanceMinusOne) const
    {
        return distance[positionCode(distanceMinusOne)];
    }
};
constexpr std::uint32_t kCostScale = 16;
// The most bits the model prices a code at (one the last block left unused)
// before any extra bits.
constexpr unsigned kDearestCodeBits = 18;

// Past a match this long a start one or two bytes later rarely saves more,
// so those searches may probe fewer candidates (SearchParams::goodChain);
// and a match from farther back rarely saves more than one this long, so a
// search that has found one may end soon (LazyKnobs::probesPastGood).
constexpr unsigned kGoodLength = 32;

// The lazy parse's knobs that its loop is built with.
struct LazyKnobs {
    // Nonzero: a search probes at most this many more candidates once its
    // chain has given a match of kGoodLength or more (see Chains).
    unsigned probesPastGood;
    // The parse looks two bytes ahead only where the start one byte ahead
    // saves at most this much less than the match it has: within 4 bits,
    // 0.18% smaller output than never for 3% more time (always: 0.3% for
    // 15%; within 8 bits: 0.3% for 11%).
    std::int32_t secondLookMargin;
};
// -lh5-'s (SearchParams::quickLazy): within 3 bits instead of 4, 0.054%
// larger output for 1.1% fewer instructions.
constexpr LazyKnobs kQuickLazy{3, 3 * static_cast<std::int32_t>(kCostScale)};
constexpr LazyKnobs kThoroughLazy{0, 4 * static_cast<std::int32_t>(kCostScale)};

PathWay fastestPathWay()
{
    static const PathWay fastest = pathWays().back().way;
    return fastest;
}

class BlockEncoder {
public:
    BlockEncoder(const BlockFormat& format, Effort effort, std::uint64_t inSize, ByteSink& sink,
                 PathWay way = fastestPathWay())
        : m_format(format), m_finder(format.windowBits, (std::size_t{1} << format.windowBits) - 1, inSize),
          m_params(paramsFor(format, effort)), m_pathWay(way), m_out(sink)
    {
        // The tree walk's BMI build goes with the path's AVX2 one (the CPUs
        // that have one have the other), so the ways also compare the walk's
        // two builds.
        if (way != PathWay::ByEight)
            m_finder.takeBaselineWalk();
        // The first way also takes the lazy parse and the tree walk built for
        // any shape of the finder, so the ways compare them with the builds
        // for -lh5-'s and -lh7-'s shapes (a reach one byte short there would
        // only lose matches, which no round trip notices).
        m_shapedBuilds = way != PathWay::ByOne;
        guessCosts();
    }

    // Encodes inSize bytes of `in`, of which the first historyBytes are only
    // linked into the match finder (the end of the input before this part:
    // matches may reach into it, it is not encoded). bitCount, if given,
    // receives the length of the stream in bits, before its padding.
    CodecResult run(ByteSource& in, std::uint64_t historyBytes, std::uint64_t inSize, std::uint64_t& packedSize,
                    std::uint64_t stopAfter, std::uint64_t* bitCount);

private:
    // Lists the matches of up to kBlockBytes positions; returns how many.
    // Built like the finder's tree walk, for the CPU's BMI or not, with the
    // walk inlined.
    bool search(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
    {
#if defined(__x86_64__)
        if (m_finder.bmi())
            return searchBmi(in, inputLeft, positions);
#endif
        return searchBaseline(in, inputLeft, positions);
    }
    // Each build also takes the walk of the finder's shape where -lh7- -z or -lh5- -z gives it one.
    template <unsigned kWindowBits, unsigned kHashBits>
    [[gnu::always_inline]] inline bool searchWith(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
    template <unsigned kWindowBits, unsigned kHashBits>
    [[gnu::always_inline]] inline bool linkHistoryWith(ByteSource& in, std::uint64_t& inputLeft,
                                                       std::uint64_t historyBytes);
    // Runs run.template operator()<kWindowBits, kHashBits>() with the walk's
    // shape known when compiling that fits this finder (0, 0: none). Inlined,
    // so each CPU build of the caller gets the walk built for that CPU.
    template <class Run>
    [[gnu::always_inline]] inline bool withTreeShape(Run&& run)
    {
        if (m_shapedBuilds && m_params.treeDepth != 0) {
            if (m_finder.hasShape(16, 16))
                return run.template operator()<16, 16>();
            if (m_finder.hasShape(13, 14))
                return run.template operator()<13, 14>();
        }
        return run.template operator()<0, 0>();
    }
    bool searchBaseline(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
#if defined(__x86_64__)
    bool searchBmi(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
#endif
    // Probes the next block's bytes; when they look incompressible, takes
    // them as literals without searching or linking them (skipped > 0).
    bool passIncompressible(ByteSource& in, std::uint64_t& inputLeft, unsigned& skipped);
    // The lazy parse of up to kBlockBytes positions, then its path; built
    // for the finder's shape where that is -lh5-'s (see parseLazy()).
    bool parseLazy(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
    template <class Chains, LazyKnobs kKnobs>
    bool parseLazyWith(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions);
    std::int32_t matchCost(Match m) const
    {
        return static_cast<std::int32_t>(m_cost.literalLength[256 + m.length - kMinMatch]
                                         + m_cost.distanceCost(m.distance - 1));
    }
    // Built the two ways search() is.
    bool linkHistory(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes)
    {
#if defined(__x86_64__)
        if (m_finder.bmi())
            return linkHistoryBmi(in, inputLeft, historyBytes);
#endif
        return linkHistoryBaseline(in, inputLeft, historyBytes);
    }
    bool linkHistoryBaseline(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes);
#if defined(__x86_64__)
    bool linkHistoryBmi(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes);
#endif
    // The cheapest path through the first `positions` rows, whose matches
    // end at m_matches[matchEnd].
    void findPath(unsigned positions, std::size_t matchEnd);
    template <class Lengths>
    void findPathWith(unsigned positions, std::size_t matchEnd);
    // Rows [from, to) of findPathWith(), from the last; kRoomy: each has room
    // for the longest match, so no length is cut to the block's end.
    template <class Lengths, bool kRoomy>
    void findPathRows(unsigned from, unsigned to, unsigned positions, std::size_t& matchEnd,
                      const std::int32_t* lengthCost);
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
    void guessCosts();
    void costsFromLengths();

    // A segment's codes go straight after those waiting for their block.
    void literal(std::uint8_t byte)
    {
        m_pendingCodes[m_pendingCount + m_count] = byte;
        ++m_literalLengthFreq[byte];
        ++m_count;
    }
    void match(unsigned length, std::uint32_t distanceMinusOne)
    {
        const unsigned code = 256 + length - kMinMatch;
        m_pendingCodes[m_pendingCount + m_count] = static_cast<std::uint16_t>(code);
        m_pendingDistances[m_pendingCount + m_count] = distanceMinusOne;
        ++m_literalLengthFreq[code];
        ++m_positionFreq[positionCode(distanceMinusOne)];
        ++m_count;
    }
    void clearBlock()
    {
        m_count = 0;
        std::fill_n(m_literalLengthFreq, kLiteralLengthCodes, 0u);
        std::fill_n(m_positionFreq, kMaxPositionCodes, 0u);
    }
    // Counts the parsed segment's codes in with those waiting for their block.
    void queueSegment()
    {
        m_pendingCount += m_count;
        clearBlock();
    }
    // Cuts the waiting codes into blocks and writes those decided; with
    // final, all of them.
    void planBlocks(bool final);
    struct CodeCounts;
    bool cutBefore(const CodeCounts& piece, const CodeCounts& next) const;
    // The counts of the waiting codes [from, to) in `counts`, counted unless they are already.
    void countRange(CodeCounts& counts, unsigned from, unsigned to);
    void writeBlock(const std::uint16_t* codes, const std::uint32_t* distances, unsigned count,
                    const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq);
    void writeSmallTable(const std::uint8_t* lengths, unsigned symbols, unsigned countBits, unsigned zeroRunAfter);
    void writeLengthsWithRuns(bool countOnly);

    BlockFormat m_format;
    MatchFinder m_finder;
    SearchParams m_params;
    PathWay m_pathWay;
    bool m_shapedBuilds = true;  // parseLazy() and the walk may take a build for the finder's shape
    BitWriter m_out;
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

    // The segment's codes as the path chose them (after the waiting codes).
    unsigned m_count = 0;
    std::uint32_t m_literalLengthFreq[kLiteralLengthCodes] = {};
    std::uint32_t m_positionFreq[kMaxPositionCodes] = {};

    // Codes parsed but not yet written: the block being grown (the first
    // m_blockCount) and the look-ahead that decides where it ends; then the
    // segment being parsed. Planning leaves fewer than a block and a
    // look-ahead waiting, so a segment always fits after them.
    static constexpr unsigned kPendingCodes = 3 * kMaxBlockCodes;
    std::uint16_t m_pendingCodes[kPendingCodes];
    std::uint32_t m_pendingDistances[kPendingCodes];  // distance - 1 of each match
    unsigned m_pendingCount = 0;
    unsigned m_blockCount = 0;
    std::uint32_t m_blockLiteralLengthFreq[kLiteralLengthCodes] = {};
    std::uint32_t m_blockPositionFreq[kMaxPositionCodes] = {};
    // What the entropy estimate of a table needs, kept as codes are counted in.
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
    Tally m_blockLiteralLengths, m_blockPositions;
    // A range of the waiting codes counted, and the codes it uses (to clear them).
    struct CodeCounts {
        std::uint32_t literalLengthFreq[kLiteralLengthCodes] = {};
        std::uint32_t positionFreq[kMaxPositionCodes] = {};
        std::uint16_t literalLengthSymbol[kLiteralLengthCodes];
        std::uint16_t positionSymbol[kMaxPositionCodes];
        unsigned literalLengthSymbols = 0, positionSymbols = 0;
        unsigned from = 0, to = 0;  // the range, in the waiting codes
    };
    // The piece that may join the block next, and the one after it: each
    // piece is counted once, first as the second half of a look-ahead.
    CodeCounts m_pieceCounts[2];
    unsigned m_piece = 0;  // index of the next piece's counts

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

void BlockEncoder::writeBlock(const std::uint16_t* codes, const std::uint32_t* distances, unsigned count,
                              const std::uint32_t* literalLengthFreq, const std::uint32_t* positionFreq)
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
    for (unsigned i = 0; i < count; ++i) {
        const unsigned code = codes[i];
        const unsigned length = m_literalLengthLengths[code];
        if (code < 256) {
            out.put(length, m_literalLengthCodes[code]);
            continue;
        }
        // The length's code and the position's, at most 16 bits each, in one put.
        const std::uint32_t d = distances[i];
        const unsigned p = positionCode(d);
        const unsigned positionLength = m_positionLengths[p];
        out.put(length + positionLength,
                static_cast<std::uint32_t>(m_literalLengthCodes[code]) << positionLength | m_positionCodes[p]);
        if (p > 1)
            out.put(p - 1, d & ((1u << (p - 1)) - 1));  // below the leading 1
    }
}

namespace {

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

double BlockEncoder::Tally::bits() const
{
    return countLog(total) - sumOfLogs + used * kTableBitsPerCode;
}

void BlockEncoder::Tally::count(std::uint32_t before, std::uint32_t more)
{
    sumOfLogs += countLog(before + more) - countLog(before);
    used += before == 0;
    total += more;
}

void BlockEncoder::Tally::add(const std::uint32_t* frequencies, const std::uint16_t* symbols, unsigned symbolCount,
                              std::uint32_t* into)
{
    for (unsigned k = 0; k < symbolCount; ++k) {
        const unsigned s = symbols[k];
        count(into[s], frequencies[s]);
        into[s] += frequencies[s];
    }
}

void BlockEncoder::countRange(CodeCounts& counts, unsigned from, unsigned to)
{
    if (counts.from == from && counts.to == to)
        return;
    for (unsigned k = 0; k < counts.literalLengthSymbols; ++k)
        counts.literalLengthFreq[counts.literalLengthSymbol[k]] = 0;
    for (unsigned k = 0; k < counts.positionSymbols; ++k)
        counts.positionFreq[counts.positionSymbol[k]] = 0;
    counts.literalLengthSymbols = counts.positionSymbols = 0;
    counts.from = from;
    counts.to = to;
    for (unsigned i = from; i < to; ++i) {
        const unsigned code = m_pendingCodes[i];
        if (counts.literalLengthFreq[code]++ == 0)
            counts.literalLengthSymbol[counts.literalLengthSymbols++] = static_cast<std::uint16_t>(code);
        if (code >= 256) {
            const unsigned p = positionCode(m_pendingDistances[i]);
            if (counts.positionFreq[p]++ == 0)
                counts.positionSymbol[counts.positionSymbols++] = static_cast<std::uint16_t>(p);
        }
    }
}

bool BlockEncoder::cutBefore(const CodeCounts& piece, const CodeCounts& next) const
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

void BlockEncoder::planBlocks(bool final)
{
    for (;;) {
        while (m_blockCount < m_pendingCount) {
            const unsigned left = m_pendingCount - m_blockCount;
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
        if (m_blockCount == 0 || (m_blockCount == m_pendingCount && !final))
            return;
        writeBlock(m_pendingCodes, m_pendingDistances, m_blockCount, m_blockLiteralLengthFreq, m_blockPositionFreq);
        m_pendingCount -= m_blockCount;
        std::copy_n(m_pendingCodes + m_blockCount, m_pendingCount, m_pendingCodes);
        std::copy_n(m_pendingDistances + m_blockCount, m_pendingCount, m_pendingDistances);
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

void BlockEncoder::guessCosts()
{
    // Before any block: literals near 8 bits, short matches cheaper than
    // long ones, positions by their extra bits plus a few for the code.
    for (unsigned c = 0; c < 256; ++c)
        m_cost.literalLength[c] = 8 * kCostScale;
    for (unsigned c = 256; c < kLiteralLengthCodes; ++c)
        m_cost.literalLength[c] = (6 + std::min(6u, static_cast<unsigned>(std::bit_width(c - 256)))) * kCostScale;
    for (unsigned p = 0; p < kMaxPositionCodes; ++p)
        m_cost.distance[p] = (4 + (p > 1 ? p - 1 : 0)) * kCostScale;
}

void BlockEncoder::costsFromLengths()
{
    // Codes the last block left unused get a length beyond its longest,
    // so the path tries them only for a clear gain. The near-optimal parse
    // prices a code used halfway between its length and its share of the
    // codes, -log2(frequency / total): the lengths are whole bits and shift
    // as the path changes. Measured on the benchmark tar (-lh7- -z): 0.034%
    // smaller output than the lengths alone, the share alone 0.030%.
    const bool shares = !m_params.lazy;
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
    fill(m_literalLengthLengths, m_literalLengthFreq, kLiteralLengthCodes, m_cost.literalLength, 0);
    fill(m_positionLengths, m_positionFreq, m_format.positionCodes, m_cost.distance, 1);
}

template <unsigned kWindowBits, unsigned kHashBits>
[[gnu::always_inline]] inline bool BlockEncoder::searchWith(ByteSource& in, std::uint64_t& inputLeft,
                                                            unsigned& positions)
{
    unsigned n = 0;
    std::size_t& used = m_matchTotal;
    used = 0;
    const unsigned nice = m_params.niceLength;
    const unsigned depth = m_params.treeDepth;
    unsigned misses = 0;  // searched positions in a row that found no match
    while (n < kBlockBytes) {
        if (!m_finder.fillLookahead(in, inputLeft))
            return false;
        const std::size_t pos = m_finder.position();
        if (pos >= m_finder.available())
            break;
        const std::uint8_t* const data = m_finder.data();
        Match* const found = &m_matches[used];
        const unsigned count = depth != 0
            ? m_finder.treeStepWith<kWindowBits, kHashBits>(depth, nice, found, kMatchesPerPosition)
            : m_finder.insertAndFindAll(m_params.maxChain, nice, found, kMatchesPerPosition);
        m_bytes[n] = data[pos];
        m_matchCount[n] = static_cast<std::uint8_t>(count);
        used += count;
        m_finder.advance(1);
        ++n;
        if (count == 0) {
            // A long run of positions without any match is incompressible
            // data: search ever fewer of its positions and pass the others
            // as literals, neither searched nor linked.
            if (++misses > kMissesBeforeSkip) {
                const unsigned skip = std::min((misses - kMissesBeforeSkip) / kSkipRamp, kMaxSkip);
                for (unsigned k = 0; k < skip && n < kBlockBytes && m_finder.position() < m_finder.available(); ++k) {
                    m_bytes[n] = data[m_finder.position()];
                    m_matchCount[n] = 0;
                    m_finder.advance(1);
                    ++n;
                }
            }
            continue;
        }
        misses = 0;
        if (found[count - 1].length < nice)
            continue;
        // Inside a long match: link the positions without searching, and
        // offer the rest of that match from each of them.
        const Match longest = found[count - 1];
        for (unsigned k = 1; k < longest.length && n < kBlockBytes; ++k) {
            // The tree orders its strings by as many of their bytes as are
            // ahead: a lookahead running short inside the match would order
            // them by fewer, wherever the source's reads left the buffer.
            if (!m_finder.fillLookahead(in, inputLeft))
                return false;
            const std::size_t p = m_finder.position();
            if (depth != 0)
                m_finder.treeStepWith<kWindowBits, kHashBits>(depth, nice, nullptr, 0);
            else
                m_finder.insert(p);
            m_bytes[n] = data[p];
            const unsigned rest = longest.length - k;
            m_matchCount[n] = (rest >= kMinMatch ? 1 : 0) | kRestOfMatch;
            m_matches[used] = makeMatch(rest, longest.distance);
            used += rest >= kMinMatch;
            m_finder.advance(1);
            ++n;
        }
    }
    positions = n;
    return true;
}

bool BlockEncoder::searchBaseline(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
{
    return withTreeShape([&]<unsigned kWindowBits, unsigned kHashBits>() __attribute__((always_inline)) {
        return searchWith<kWindowBits, kHashBits>(in, inputLeft, positions);
    });
}

#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) bool BlockEncoder::searchBmi(ByteSource& in, std::uint64_t& inputLeft,
                                                                 unsigned& positions)
{
    return withTreeShape([&]<unsigned kWindowBits, unsigned kHashBits>() __attribute__((always_inline)) {
        return searchWith<kWindowBits, kHashBits>(in, inputLeft, positions);
    });
}
#endif

bool BlockEncoder::passIncompressible(ByteSource& in, std::uint64_t& inputLeft, unsigned& skipped)
{
    skipped = 0;
    if (!m_finder.fillAhead(in, inputLeft, kBlockBytes))
        return false;
    const std::size_t ahead = std::min<std::size_t>(kBlockBytes, m_finder.available() - m_finder.position());
    if (!looksIncompressible(m_finder.data() + m_finder.position(), ahead))
        return true;
    clearBlock();
    // Through locals: the stores of the codes and counts might otherwise be
    // taken to change the finder's position and m_count.
    const std::uint8_t* const bytes = m_finder.data() + m_finder.position();
    std::uint16_t* const codes = m_pendingCodes + m_pendingCount;
    std::uint32_t* const literalLengthFreq = m_literalLengthFreq;
    for (std::size_t n = 0; n < ahead; ++n) {
        codes[n] = bytes[n];
        ++literalLengthFreq[bytes[n]];
    }
    m_finder.advance(ahead);
    m_count = static_cast<unsigned>(ahead);
    skipped = static_cast<unsigned>(ahead);
    return true;
}

bool BlockEncoder::parseLazy(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
{
    // -lh5-'s window over an input of 4 KiB or more: with the chains' shape
    // known when compiling, the search loop needs fewer registers (1.9% fewer
    // instructions).
    if (!m_params.quickLazy)
        return parseLazyWith<MatchFinder::Chains<>, kThoroughLazy>(in, inputLeft, positions);
    if (m_shapedBuilds && m_finder.hasShape(13, 14))
        return parseLazyWith<MatchFinder::Chains<13, 14>, kQuickLazy>(in, inputLeft, positions);
    return parseLazyWith<MatchFinder::Chains<>, kQuickLazy>(in, inputLeft, positions);
}

template <class Chains, LazyKnobs kKnobs>
bool BlockEncoder::parseLazyWith(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
{
    // The block's bytes, and what they cost as literals, while they are all
    // in the finder's buffer (it may slide inside the block, keeping less).
    if (!m_finder.fillAhead(in, inputLeft, kBlockBytes + kSummedBytes))
        return false;
    {
        const std::uint8_t* const bytes = m_finder.data() + m_finder.position();
        const unsigned ahead = static_cast<unsigned>(
            std::min<std::size_t>(kBlockBytes + kSummedBytes, m_finder.available() - m_finder.position()));
        std::memcpy(m_bytes, bytes, std::min(ahead, kBlockBytes));
        const std::uint32_t* const literalCost = m_cost.literalLength;
        std::uint32_t sum = 0;
        m_literalSum[0] = 0;
        unsigned i = 0;
        for (; i + 4 <= ahead; i += 4) {
            const std::uint32_t s0 = sum + literalCost[bytes[i]];
            const std::uint32_t s1 = s0 + literalCost[bytes[i + 1]];
            const std::uint32_t s2 = s1 + literalCost[bytes[i + 2]];
            sum = s2 + literalCost[bytes[i + 3]];
            m_literalSum[i + 1] = s0;
            m_literalSum[i + 2] = s1;
            m_literalSum[i + 3] = s2;
            m_literalSum[i + 4] = sum;
        }
        for (; i < ahead; ++i) {
            sum += literalCost[bytes[i]];
            m_literalSum[i + 1] = sum;
        }
    }
    std::memset(m_matchCount, 0, kBlockBytes);
    unsigned n = 0;  // positions recorded
    bool ok = true;
    // A position's match that saves most: its length (0: none saves
    // anything) and the bits it saves.
    struct Candidate {
        unsigned length = 0;
        std::int32_t gain = 0;
    };
    // Where the lazy choice stands: no match in hand (None), or one in
    // hand, `a` from `start`, with a start one byte later (OneLater) or
    // two (TwoLater) to be searched next.
    enum class Look { None, OneLater, TwoLater };
    Look look = Look::None;
    Candidate a;
    unsigned start = 0;
    unsigned pending = 0;  // rows before the next search waiting for its matches, extended back to them
    unsigned misses = 0;
    const unsigned maxChain = m_params.maxChain;
    const unsigned goodChain = m_params.goodChain != 0 ? m_params.goodChain : maxChain;
    unsigned chain = maxChain;  // for the next search
    const unsigned nice = m_params.niceLength;
    // The bytes inside a chosen match are only linked. The last few are
    // offered the matches found where it ends, wherever those reach back
    // into it: the path may then end this match early.
    auto take = [&](Chains& chains) {
        const unsigned end = std::min<unsigned>(start + a.length, kBlockBytes);
        if (n < end) {
            const unsigned inside = end - n;
            n += inside;
            chains.insertAndAdvance(inside);
            pending = std::min(inside, kExtendedRows);
        }
        look = Look::None;
        chain = maxChain;
    };
    // The next free entries of m_matches and m_matchRows, in locals: the
    // stores to m_matchCount could alias the members.
    Match* nextMatch = m_matches;
    std::uint16_t* nextRow = m_matchRows;
    // One search per turn, in one place, so that the searches share the
    // chains' setup between refills of the lookahead.
    for (bool refill = true; refill;) {
        if (!m_finder.fillLookahead(in, inputLeft)) {
            ok = false;
            break;
        }
        refill = false;
        Chains chains(m_finder);
        // The first position whose search needs the lookahead refilled
        // (then this run of searches ends and the next starts after it), and
        // the end of the block or of the input (rows and positions advance
        // together).
        const std::size_t refillAt = inputLeft == 0 ? SIZE_MAX : chains.available() - (kMaxMatch + kMinMatch) + 1;
        const std::size_t stopAt = std::min(chains.available(), chains.position() + (kBlockBytes - n));
        const std::size_t pauseAt = std::min(refillAt, stopAt);
        // Nearly every search has a whole window behind it and the longest
        // match ahead: those are built apart, clamping nothing.
        auto searches = [&](auto roomy, std::size_t until) __attribute__((always_inline))
        {
            constexpr bool kRoomy = decltype(roomy)::value;
            while (chains.position() < until) {
                const std::size_t pos = chains.position();
                // Searches, records the matches and keeps the one that saves
                // most. They go straight to their place unless some rows before
                // wait for them: those rows' extended matches go first.
                const std::uint8_t* const here = chains.data() + pos;
                Match listed[kMatchesPerPosition];
                Match* const into = pending != 0 ? listed : nextMatch;
                const unsigned count = chains.template insertAndFindAll<kRoomy, kGoodLength, kKnobs.probesPastGood>(
                    chain, nice, into, kMatchesPerPosition);
                chains.advance(1);
                if (pending != 0) {
                    if (count != 0) {
                        m_matchTotal = static_cast<std::size_t>(nextMatch - m_matches);
                        m_matchRowCount = static_cast<unsigned>(nextRow - m_matchRows);
                        extendBack(here, pos, listed, count, n - pending, pending);
                        nextMatch = &m_matches[m_matchTotal];
                        nextRow = &m_matchRows[m_matchRowCount];
                        // All slots, whatever the count: a copy of fixed size
                        // needs no call. m_matches has room, as each row lists at
                        // most kMatchesPerPosition.
                        std::memcpy(nextMatch, listed, sizeof listed);
                    }
                    pending = 0;
                }
                Match* const found = nextMatch;
                const unsigned at = n++;
                Candidate c;
                if (count != 0) {
                    m_matchCount[at] = static_cast<std::uint8_t>(count);
                    nextMatch += count;
                    *nextRow++ = static_cast<std::uint16_t>(at);
                    // What the bytes of each match would cost as literals. Past
                    // kSummedBytes they are taken at the average cost of those
                    // before: a match that long wins anyway.
                    for (unsigned k = 0; k < count; ++k) {
                        const unsigned length = found[k].length;
                        const std::int32_t literals = static_cast<std::int32_t>(
                            m_literalSum[at + std::min(length, kSummedBytes)] - m_literalSum[at]);
                        const std::int32_t all = length <= kSummedBytes
                            ? literals
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(literals) * length / kSummedBytes);
                        const std::int32_t g = all - matchCost(found[k]);
                        if (g > c.gain) {
                            c.gain = g;
                            c.length = length;
                        }
                    }
                }
                if (look == Look::None) {
                    if (c.length == 0) {
                        // A long run of positions without any match is
                        // incompressible data: search ever fewer of its
                        // positions and pass the others as literals, neither
                        // searched nor linked.
                        if (++misses > kMissesBeforeSkip) {
                            const unsigned skip = static_cast<unsigned>(
                                std::min({std::size_t{(misses - kMissesBeforeSkip) / kSkipRamp}, std::size_t{kMaxSkip},
                                          std::size_t{kBlockBytes - n}, chains.available() - chains.position()}));
                            n += skip;
                            chains.advance(skip);
                        }
                        continue;
                    }
                    misses = 0;
                } else if (c.gain <= a.gain) {
                    // A start one byte later that saves more replaces the match;
                    // one that came close has the start two bytes later looked
                    // at as well.
                    if (look == Look::OneLater && c.gain + kKnobs.secondLookMargin >= a.gain)
                        look = Look::TwoLater;
                    else
                        take(chains);
                    continue;
                }
                a = c;
                start = at;
                if (a.length < nice) {
                    look = Look::OneLater;
                    chain = a.length >= kGoodLength ? goodChain : maxChain;
                } else {
                    take(chains);
                }
            }
        };
        searches(std::false_type{}, std::min(pauseAt, chains.roomyFrom()));
        searches(std::true_type{}, std::min(pauseAt, chains.roomyUntil()));
        searches(std::false_type{}, pauseAt);
        if (chains.position() < stopAt)
            refill = true;
        else if (look != Look::None)
            take(chains);
        chains.handBack();
    }
    m_matchTotal = static_cast<std::size_t>(nextMatch - m_matches);
    m_matchRowCount = static_cast<unsigned>(nextRow - m_matchRows);
    positions = n;
    if (n != 0) {
        findLazyPath(n);
        takeLazyPath(n);
    }
    return ok;
}

void BlockEncoder::extendBack(const std::uint8_t* here, std::size_t pos, const Match* found, unsigned count,
                              unsigned firstRow, unsigned rows)
{
    // How far back each match holds, at most `rows` bytes; the rows it
    // reaches are listed from the farthest back.
    unsigned reach[kMatchesPerPosition];
    unsigned farthest = 0;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint8_t* const there = here - found[k].distance;
        const unsigned most = static_cast<unsigned>(std::min<std::size_t>(rows, pos - found[k].distance));
        unsigned back = 0;
        while (back < most
               && here[-1 - static_cast<std::ptrdiff_t>(back)] == there[-1 - static_cast<std::ptrdiff_t>(back)])
            ++back;
        reach[k] = back;
        farthest = std::max(farthest, back);
    }
    Match* out = &m_matches[m_matchTotal];
    for (unsigned j = farthest; j > 0; --j) {
        Match* const first = out;
        unsigned last = 0;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned length = std::min(found[k].length + j, kMaxMatch);
            if (reach[k] < j || length <= last)
                continue;
            *out++ = makeMatch(length, found[k].distance);
            last = length;
        }
        const unsigned row = firstRow + rows - j;
        m_matchCount[row] = static_cast<std::uint8_t>(out - first);
        m_matchRows[m_matchRowCount++] = static_cast<std::uint16_t>(row);
    }
    m_matchTotal = static_cast<std::size_t>(out - m_matches);
}

void BlockEncoder::findLazyPath(unsigned positions)
{
    const CostModel& cost = m_cost;
    const std::uint32_t* const lengthCost = &cost.literalLength[256 - kMinMatch];
    // Each position's literal sum turns into its path cost, from the end back:
    // the sums at and before a row are still there when it is costed.
    std::uint32_t* const pathCost = m_literalSum;
    std::size_t matchEnd = m_matchTotal;
    // Rows [from, end) without matches are literals up to the next row
    // that has some: their cost plus the literal sum is the same all along.
    unsigned end = positions;
    std::uint32_t level = pathCost[positions];  // path cost 0 at the end, plus its sum
    pathCost[positions] = 0;
    auto literalsFrom = [&](unsigned from) {
        for (unsigned j = from; j < end; ++j)
            pathCost[j] = level - pathCost[j];
    };
    // The rows with room for the longest match after them, all but the last
    // few, are built apart: their lengths need no cut to the block's end (and
    // each is longer than the one before it).
    auto costRow = [&](auto roomy, unsigned r) __attribute__((always_inline))
    {
        constexpr bool kRoomy = decltype(roomy)::value;
        const unsigned i = m_matchRows[r];
        literalsFrom(i + 1);
        end = i;
        const unsigned listed = m_matchCount[i];
        const std::uint32_t sumHere = pathCost[i];
        const std::uint32_t literal = level - sumHere;
        // Each choice as cost << 32 | (distance - 1) << 9 | length, the
        // row's choice in its low half: the cheapest is the smallest, and of
        // equal costs the literal, then the nearest match (the first listed:
        // a row lists its matches nearest first) and its shorter length win.
        std::uint64_t best = std::uint64_t{literal} << 32 | 1;
        const unsigned room = positions - i;  // for the rows near the end
        const std::uint32_t* const after = &pathCost[i];
        matchEnd -= listed;
        const Match* const found = &m_matches[matchEnd];
        unsigned shortest = kMinMatch;
        for (unsigned k = 0; k < listed; ++k) {
            const unsigned longest = kRoomy ? found[k].length : std::min<unsigned>(found[k].length, room);
            if (!kRoomy && longest < shortest)
                break;
            // Each match in full, or ending one or two bytes early, where
            // the next match may have been extended back to; of equal costs
            // the shorter. The distance costs the same for all three.
            static_assert(kExtendedRows == 2);
            unsigned len = std::max(longest - 2, shortest);
            std::uint32_t lowest = lengthCost[len] + after[len];
            for (const unsigned other : {std::max(longest - 1, shortest), longest}) {
                const std::uint32_t c = lengthCost[other] + after[other];
                len = c < lowest ? other : len;
                lowest = std::min(lowest, c);
            }
            const std::uint32_t distanceMinusOne = found[k].distance - 1;
            const std::uint32_t distance = cost.distanceCost(distanceMinusOne);
            best = std::min(best, std::uint64_t{lowest + distance} << 32 | distanceMinusOne << 9 | len);
            shortest = longest + 1;
        }
        const std::uint32_t here = static_cast<std::uint32_t>(best >> 32);
        pathCost[i] = here;
        level = here + sumHere;
        m_rowChoice[r] = static_cast<std::uint32_t>(best);
    };
    unsigned r = m_matchRowCount;
    for (; r > 0 && m_matchRows[r - 1] + kMaxMatch > positions; --r)
        costRow(std::false_type{}, r - 1);
    for (; r > 0; --r)
        costRow(std::true_type{}, r - 1);
    literalsFrom(0);
}

void BlockEncoder::takeLazyPath(unsigned positions)
{
    clearBlock();
    // The codes and their counts through locals: the counts' stores might
    // otherwise be taken to change m_count.
    std::uint16_t* const codes = m_pendingCodes + m_pendingCount;
    std::uint32_t* const distances = m_pendingDistances + m_pendingCount;
    std::uint32_t* const literalLengthFreq = m_literalLengthFreq;
    std::uint32_t* const positionFreq = m_positionFreq;
    unsigned count = 0;
    m_matchRows[m_matchRowCount] = static_cast<std::uint16_t>(positions);  // ends the rows
    unsigned r = 0;
    for (unsigned i = 0;;) {
        // The next row with matches at or after i; those inside a match taken are passed.
        while (m_matchRows[r] < i)
            ++r;
        for (const unsigned next = m_matchRows[r]; i < next; ++i) {
            codes[count++] = m_bytes[i];
            ++literalLengthFreq[m_bytes[i]];
        }
        if (i >= positions)
            break;
        const std::uint32_t choice = m_rowChoice[r];
        const unsigned length = choice & 0x1FF;
        if (length == 1) {
            codes[count++] = m_bytes[i];
            ++literalLengthFreq[m_bytes[i]];
        } else {
            const unsigned code = 256 + length - kMinMatch;
            const std::uint32_t distanceMinusOne = choice >> 9;
            codes[count] = static_cast<std::uint16_t>(code);
            distances[count++] = distanceMinusOne;
            ++literalLengthFreq[code];
            ++positionFreq[positionCode(distanceMinusOne)];
        }
        i += length;
    }
    m_count = count;
}

template <unsigned kWindowBits, unsigned kHashBits>
[[gnu::always_inline]] inline bool BlockEncoder::linkHistoryWith(ByteSource& in, std::uint64_t& inputLeft,
                                                                 std::uint64_t historyBytes)
{
    for (; historyBytes > 0; --historyBytes) {
        if (!m_finder.fillLookahead(in, inputLeft))
            return false;
        if (m_params.treeDepth != 0)
            m_finder.treeStepWith<kWindowBits, kHashBits>(
                m_params.historyDepth != 0 ? m_params.historyDepth : m_params.treeDepth, m_params.niceLength, nullptr,
                0);
        else
            m_finder.insert(m_finder.position());
        m_finder.advance(1);
    }
    return true;
}

bool BlockEncoder::linkHistoryBaseline(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes)
{
    return withTreeShape([&]<unsigned kWindowBits, unsigned kHashBits>() __attribute__((always_inline)) {
        return linkHistoryWith<kWindowBits, kHashBits>(in, inputLeft, historyBytes);
    });
}

#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) bool BlockEncoder::linkHistoryBmi(ByteSource& in, std::uint64_t& inputLeft,
                                                                      std::uint64_t historyBytes)
{
    return withTreeShape([&]<unsigned kWindowBits, unsigned kHashBits>() __attribute__((always_inline)) {
        return linkHistoryWith<kWindowBits, kHashBits>(in, inputLeft, historyBytes);
    });
}
#endif

// Where the lengths of a match are all tried, a vector at a time: from
// shortest up, and the last vector's worth ending at longest (so no length
// is left over). Where a match has fewer lengths than that, the vectors
// reach below shortest: those lengths are the same distance's too, only
// dearer than the nearer match that offered them unless position codes say
// otherwise, and lengths below kMinMatch cost kNoLength. Taking the minimum
// twice over a length changes nothing, so with vectors of four or of eight
// the cheapest is that of [firstTried(), longest].
constexpr std::int32_t kNoLength = 1 << 26;

// A row's matches are compared by their cheapest lengths' costs with the
// match's index in the low bits: cost * kTagScale + index. One minimum over
// all of them then gives the cheapest and, of equal costs, the nearest match
// (a row lists its matches nearest first). The path's costs stay below 2^25
// (none dearer than the block's bytes as literals), kNoLength sums below
// 2^27, so the tagged values fit 31 bits.
constexpr unsigned kTagBits = 3;
constexpr std::int32_t kTagScale = 1 << kTagBits;
static_assert(kMatchesPerPosition <= kTagScale);
static_assert(std::uint64_t{kBlockBytes} * kDearestCodeBits * kCostScale < (1u << 25));
static_assert(kMaxCodeLength <= kDearestCodeBits, "a used code is priced at most at the longest length");
static_assert((kNoLength + (1 << 26)) < INT32_MAX / kTagScale);

int firstTried(int shortest, int longest)
{
    return std::max(static_cast<int>(kMinMatch), std::min(shortest, longest - 7));
}

// Rows inside a long match try only the ends of the lengths: the eight from
// firstTried() up and the eight up to longest (their shorter lengths were
// tried where the match starts). The length after len among them.
int nextEndTried(int shortest, int longest, int len)
{
    const int first = std::min(shortest, longest - 7);
    return len == first + 7 ? std::max(len + 1, longest - 7) : len + 1;
}

// Which lengths of a match a search below tries: all from firstTried() up, or
// the ends only (nextEndTried()).
enum class Tried { All, Ends };

#if defined(__x86_64__)
// Four lengths at a time, in the x86-64 baseline.
struct LengthsByFour {
    static __m128i min32(__m128i a, __m128i b)
    {
        const __m128i aGreater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aGreater, b), _mm_andnot_si128(aGreater, a));
    }

    static __m128i sumsAt(const std::int32_t* cost, const std::uint32_t* after, int len)
    {
        return _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cost + len)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(after + len)));
    }

    static std::int32_t lowestLane(__m128i lowest)
    {
        lowest = min32(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(1, 0, 3, 2)));
        lowest = min32(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(lowest);
    }

    // One bit per length of the four from len whose sum is `wanted`.
    static unsigned hitsAt(const std::int32_t* cost, const std::uint32_t* after, int len, __m128i wanted)
    {
        return static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sumsAt(cost, after, len), wanted))));
    }

    // The cheapest cost[len] + after[len] over the lengths tried, in some
    // lane. The first eight lengths and the last four (eight for the ends)
    // take no branch: most matches have no more.
    template <Tried kTried>
    static __m128i cheapestLanes(const std::int32_t* cost, const std::uint32_t* after, int shortest, int longest)
    {
        const int first = std::min(shortest, longest - 7);
        __m128i lowest = min32(sumsAt(cost, after, first), sumsAt(cost, after, first + 4));
        lowest = min32(lowest, sumsAt(cost, after, longest - 3));
        if constexpr (kTried == Tried::Ends) {
            lowest = min32(lowest, sumsAt(cost, after, longest - 7));
        } else {
            for (int len = shortest + 8; len < longest - 3; len += 4)
                lowest = min32(lowest, sumsAt(cost, after, len));
        }
        return lowest;
    }
    template <Tried kTried>
    static std::int32_t cheapest(const std::int32_t* cost, const std::uint32_t* after, int shortest, int longest)
    {
        return lowestLane(cheapestLanes<kTried>(cost, after, shortest, longest));
    }
    // A row's matches' lowest tagged costs (see kTagScale): each match's
    // lanes of cheapestLanes() times kTagScale plus its tag, kept lowest in
    // `lowest`. The lanes pass by reference only: clang refuses vector
    // arguments and results between a function built for AVX2 and the path's
    // rows, which are built for no CPU of their own (only inlined into one).
    using Lanes = __m128i;
    static void clear(Lanes& lowest) { lowest = _mm_set1_epi32(INT32_MAX); }
    template <Tried kTried>
    static void cheapestInto(Lanes& lanes, const std::int32_t* cost, const std::uint32_t* after, int shortest,
                             int longest)
    {
        lanes = cheapestLanes<kTried>(cost, after, shortest, longest);
    }
    static void lowerTagged(Lanes& lowest, const Lanes& lanes, std::int32_t tag)
    {
        lowest = min32(lowest, _mm_add_epi32(_mm_slli_epi32(lanes, kTagBits), _mm_set1_epi32(tag)));
    }
    static std::int32_t lowestOf(const Lanes& lowest) { return lowestLane(lowest); }

    // The first length tried where cost[len] + after[len] is lowest.
    template <Tried kTried>
    static int lengthOf(const std::int32_t* cost, const std::uint32_t* after, int shortest, int longest,
                        std::int32_t lowest)
    {
        const __m128i wanted = _mm_set1_epi32(lowest);
        const auto hitsFrom = [&](int len) { return hitsAt(cost, after, len, wanted); };
        // In the order of the search above, each four past the lengths of those before.
        const int first = std::min(shortest, longest - 7);
        if (const unsigned near = hitsFrom(first) | hitsFrom(first + 4) << 4; near != 0)
            return first + std::countr_zero(near);
        if constexpr (kTried == Tried::Ends) {
            return longest - 7 + std::countr_zero(hitsFrom(longest - 7) | hitsFrom(longest - 3) << 4);
        } else {
            for (int len = shortest + 8; len < longest - 3; len += 4) {
                if (const unsigned hits = hitsFrom(len); hits != 0)
                    return len + std::countr_zero(hits);
            }
            return longest - 3 + std::countr_zero(hitsFrom(longest - 3));
        }
    }
};

// Eight lengths at a time where the CPU has AVX2 (a third fewer
// instructions for the whole parse).
struct LengthsByEight {
    __attribute__((target("avx2"))) static __m256i sumsAt(const std::int32_t* cost, const std::uint32_t* after, int len)
    {
        return _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cost + len)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(after + len)));
    }

    __attribute__((target("avx2"))) static std::int32_t lowestLane(__m256i lowest)
    {
        __m128i half = _mm_min_epi32(_mm256_castsi256_si128(lowest), _mm256_extracti128_si256(lowest, 1));
        half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
        half = _mm_min_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_cvtsi128_si32(half);
    }

    // One bit per length of the eight from len whose sum is `wanted`.
    __attribute__((target("avx2"))) static unsigned hitsAt(const std::int32_t* cost, const std::uint32_t* after,
                                                           int len, __m256i wanted)
    {
        return static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(sumsAt(cost, after, len), wanted))));
    }

    // As LengthsByFour's: the first eight lengths and the last eight take no branch.
    template <Tried kTried>
    __attribute__((target("avx2"))) static __m256i cheapestLanes(const std::int32_t* cost, const std::uint32_t* after,
                                                                 int shortest, int longest)
    {
        const int top = longest - 7;
        __m256i lowest = _mm256_min_epi32(sumsAt(cost, after, std::min(shortest, top)), sumsAt(cost, after, top));
        if constexpr (kTried == Tried::All) {
            for (int len = shortest + 8; len < top; len += 8)
                lowest = _mm256_min_epi32(lowest, sumsAt(cost, after, len));
        }
        return lowest;
    }
    template <Tried kTried>
    __attribute__((target("avx2"))) static std::int32_t cheapest(const std::int32_t* cost, const std::uint32_t* after,
                                                                 int shortest, int longest)
    {
        return lowestLane(cheapestLanes<kTried>(cost, after, shortest, longest));
    }
    using Lanes = __m256i;
    __attribute__((target("avx2"))) static void clear(Lanes& lowest) { lowest = _mm256_set1_epi32(INT32_MAX); }
    template <Tried kTried>
    __attribute__((target("avx2"))) static void cheapestInto(Lanes& lanes, const std::int32_t* cost,
                                                             const std::uint32_t* after, int shortest, int longest)
    {
        lanes = cheapestLanes<kTried>(cost, after, shortest, longest);
    }
    __attribute__((target("avx2"))) static void lowerTagged(Lanes& lowest, const Lanes& lanes, std::int32_t tag)
    {
        lowest = _mm256_min_epi32(lowest, _mm256_add_epi32(_mm256_slli_epi32(lanes, kTagBits), _mm256_set1_epi32(tag)));
    }
    __attribute__((target("avx2"))) static std::int32_t lowestOf(const Lanes& lowest) { return lowestLane(lowest); }

    template <Tried kTried>
    __attribute__((target("avx2"))) static int lengthOf(const std::int32_t* cost, const std::uint32_t* after,
                                                        int shortest, int longest, std::int32_t lowest)
    {
        const __m256i wanted = _mm256_set1_epi32(lowest);
        const auto hitsFrom = [&](int len) __attribute__((target("avx2")))
        {
            return hitsAt(cost, after, len, wanted);
        };
        const int top = longest - 7;
        const int first = std::min(shortest, top);
        if (const unsigned hits = hitsFrom(first); hits != 0)
            return first + std::countr_zero(hits);
        if constexpr (kTried == Tried::All) {
            for (int len = shortest + 8; len < top; len += 8) {
                if (const unsigned hits = hitsFrom(len); hits != 0)
                    return len + std::countr_zero(hits);
            }
        }
        return top + std::countr_zero(hitsFrom(top));
    }
};
#endif

// One length at a time, elsewhere.
struct LengthsByOne {
    template <Tried kTried>
    static int nextTried(int shortest, int longest, int len)
    {
        return kTried == Tried::Ends ? nextEndTried(shortest, longest, len) : len + 1;
    }

    template <Tried kTried>
    static std::int32_t cheapest(const std::int32_t* cost, const std::uint32_t* after, int shortest, int longest)
    {
        std::int32_t lowest = INT32_MAX;
        for (int len = firstTried(shortest, longest); len <= longest; len = nextTried<kTried>(shortest, longest, len))
            lowest = std::min(lowest, cost[len] + static_cast<std::int32_t>(after[len]));
        return lowest;
    }
    // The vector searches' interface, with one lane.
    using Lanes = std::int32_t;
    static void clear(Lanes& lowest) { lowest = INT32_MAX; }
    template <Tried kTried>
    static void cheapestInto(Lanes& lanes, const std::int32_t* cost, const std::uint32_t* after, int shortest,
                             int longest)
    {
        lanes = cheapest<kTried>(cost, after, shortest, longest);
    }
    static void lowerTagged(Lanes& lowest, const Lanes& lanes, std::int32_t tag)
    {
        lowest = std::min(lowest, lanes * kTagScale + tag);
    }
    static std::int32_t lowestOf(const Lanes& lowest) { return lowest; }

    template <Tried kTried>
    static int lengthOf(const std::int32_t* cost, const std::uint32_t* after, int shortest, int longest,
                        std::int32_t lowest)
    {
        int len = firstTried(shortest, longest);
        while (cost[len] + static_cast<std::int32_t>(after[len]) != lowest)
            len = nextTried<kTried>(shortest, longest, len);
        return len;
    }
};

template <class Lengths>
[[gnu::always_inline]] inline void BlockEncoder::findPathWith(unsigned positions, std::size_t matchEnd)
{
    const CostModel& cost = m_cost;
    // Match lengths' costs by length; below kMinMatch, never the cheapest.
    // Costs stay below 2^25 (see kTagScale), so the signed sums are exact.
    std::int32_t lengthCostPadded[kLengthPad + kMaxMatch + 1];
    std::int32_t* const lengthCost = lengthCostPadded + kLengthPad;
    std::fill_n(lengthCostPadded, kLengthPad + kMinMatch, kNoLength);
    for (unsigned len = kMinMatch; len <= kMaxMatch; ++len)
        lengthCost[len] = static_cast<std::int32_t>(cost.literalLength[256 + len - kMinMatch]);
    if (!m_pathCostDefined) {
        std::fill_n(m_pathCostPadded, kLengthPad + kBlockBytes + 1, 0u);
        m_pathCostDefined = true;
    }
    m_pathCost[positions] = 0;
    // The rows kMaxMatch or more before the end, nearly all, need no length
    // cut short.
    const unsigned roomy = positions >= kMaxMatch ? positions - kMaxMatch + 1 : 0;
    findPathRows<Lengths, false>(roomy, positions, positions, matchEnd, lengthCost);
    findPathRows<Lengths, true>(0, roomy, positions, matchEnd, lengthCost);
}

template <class Lengths, bool kRoomy>
[[gnu::always_inline]] inline void BlockEncoder::findPathRows(unsigned from, unsigned to, unsigned positions,
                                                              std::size_t& matchEnd, const std::int32_t* lengthCost)
{
    const CostModel& cost = m_cost;
    for (unsigned i = to; i-- > from;) {
        const unsigned matchCount = m_matchCount[i] & ~kRestOfMatch;
        const bool restOfMatch = (m_matchCount[i] & kRestOfMatch) != 0;
        matchEnd -= matchCount;
        const std::uint32_t literal = cost.literalLength[m_bytes[i]] + m_pathCost[i + 1];
        // The lengths tried below kMinMatch read this row's own cost and
        // those of the rows before it: keep them defined.
        m_pathCost[i] = literal;
        m_pathChoice[i] = 1;
        const unsigned room = positions - i;
        if (matchCount == 0 || (!kRoomy && room < kMinMatch))
            continue;
        const Match* const found = &m_matches[matchEnd];
        const auto longestOf = [room](Match m) {
            return kRoomy ? unsigned{m.length} : std::min<unsigned>(m.length, room);
        };
        const std::uint32_t* const after = &m_pathCost[i];
        std::int32_t best = static_cast<std::int32_t>(literal);
        unsigned shortest = kMinMatch;
        if (!restOfMatch) {
            // Each match's cheapest lengths plus its distance, tagged with
            // its index, in lanes; one minimum over them all. The length
            // itself is looked for only in the match that wins.
            unsigned shortestOf[kMatchesPerPosition];
            typename Lengths::Lanes lowestTotals;
            Lengths::clear(lowestTotals);
            for (unsigned k = 0; k < matchCount && (kRoomy || shortest <= room); ++k) {
                const unsigned longest = longestOf(found[k]);
                shortestOf[k] = shortest;
                typename Lengths::Lanes lanes;
                Lengths::template cheapestInto<Tried::All>(lanes, lengthCost, after, static_cast<int>(shortest),
                                                           static_cast<int>(longest));
                shortest = longest + 1;
                const auto distance = static_cast<std::int32_t>(cost.distanceCost(found[k].distance - 1));
                Lengths::lowerTagged(lowestTotals, lanes, distance * kTagScale + static_cast<std::int32_t>(k));
            }
            const std::int32_t lowestTagged = Lengths::lowestOf(lowestTotals);
            const std::int32_t lowest = lowestTagged >> kTagBits;
            if (lowest < best) {
                const unsigned winner = static_cast<unsigned>(lowestTagged & (kTagScale - 1));
                const std::int32_t lengthsLowest =
                    lowest - static_cast<std::int32_t>(cost.distanceCost(found[winner].distance - 1));
                m_pathCost[i] = static_cast<std::uint32_t>(lowest);
                const unsigned length = static_cast<unsigned>(
                    Lengths::template lengthOf<Tried::All>(lengthCost, after, static_cast<int>(shortestOf[winner]),
                                                           static_cast<int>(longestOf(found[winner])), lengthsLowest));
                m_pathChoice[i] = length | (found[winner].distance - 1u) << 9;
            }
            continue;
        }
        // The rest of a long match: one match, its ends only.
        const unsigned longest = longestOf(found[0]);
        const std::int32_t lowest = Lengths::template cheapest<Tried::Ends>(
            lengthCost, after, static_cast<int>(shortest), static_cast<int>(longest));
        const std::int32_t total = lowest + static_cast<std::int32_t>(cost.distanceCost(found[0].distance - 1));
        if (total < best) {
            m_pathCost[i] = static_cast<std::uint32_t>(total);
            const unsigned length = static_cast<unsigned>(Lengths::template lengthOf<Tried::Ends>(
                lengthCost, after, static_cast<int>(shortest), static_cast<int>(longest), lowest));
            m_pathChoice[i] = length | (found[0].distance - 1u) << 9;
        }
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,bmi,bmi2"))) void BlockEncoder::findPathByEight(unsigned positions, std::size_t matchEnd)
{
    findPathWith<LengthsByEight>(positions, matchEnd);
}
#endif

void BlockEncoder::findPath(unsigned positions, std::size_t matchEnd)
{
    switch (m_pathWay) {
#if defined(__x86_64__)
        case PathWay::ByFour:
            findPathWith<LengthsByFour>(positions, matchEnd);
            return;
        case PathWay::ByEight:
            findPathByEight(positions, matchEnd);
            return;
#endif
        case PathWay::ByOne:
            break;
    }
    findPathWith<LengthsByOne>(positions, matchEnd);
}

void BlockEncoder::takePath(unsigned positions)
{
    clearBlock();
    for (unsigned i = 0; i < positions;) {
        const std::uint32_t choice = m_pathChoice[i];
        const unsigned length = choice & 0x1FF;
        if (length == 1)
            literal(m_bytes[i]);
        else
            match(length, choice >> 9);
        i += length;
    }
}

CodecResult BlockEncoder::run(ByteSource& in, std::uint64_t historyBytes, std::uint64_t inSize,
                              std::uint64_t& packedSize, std::uint64_t stopAfter, std::uint64_t* bitCount)
{
    std::uint64_t inputLeft = inSize;
    if (!linkHistory(in, inputLeft, historyBytes))
        return CodecResult::ReadError;
    bool first = true;
    for (;;) {
        // The codes of a block come straight from the probe or the lazy
        // parse; the near-optimal parse lists the matches first.
        unsigned positions = 0;
        if (!passIncompressible(in, inputLeft, positions))
            return CodecResult::ReadError;
        const bool probed = positions != 0;
        const bool listed = !probed && !m_params.lazy;
        if (positions == 0 && !(listed ? search(in, inputLeft, positions) : parseLazy(in, inputLeft, positions)))
            return CodecResult::ReadError;
        if (positions == 0)
            break;
        // Parse with the model of the previous block's codes, refitted to
        // the parse passes - 1 times. The first block's model is a guess:
        // refit it more often. (For lh5 refitting every block once more
        // gains 0.15% for a third more time.)
        for (unsigned pass = first ? std::max(m_params.firstPasses, m_params.passes) : m_params.passes;
             listed && pass > 0; --pass) {
            // A refit needs only the codes' statistics: the passes before
            // the last parse the first kRefitRows rows.
            const unsigned rows = pass > 1 ? std::min(positions, kRefitRows) : positions;
            std::size_t matchEnd = m_matchTotal;
            if (rows < positions) {
                matchEnd = 0;
                for (unsigned r = 0; r < rows; ++r)
                    matchEnd += m_matchCount[r] & ~kRestOfMatch;
            }
            findPath(rows, matchEnd);
            takePath(rows);
            if (pass > 1) {
                buildCodeLengths(m_literalLengthFreq, kLiteralLengthCodes, kMaxCodeLength, m_literalLengthLengths);
                buildCodeLengths(m_positionFreq, m_format.positionCodes, kMaxCodeLength, m_positionLengths);
                costsFromLengths();
            }
        }
        first = first && !listed;
        // The next segment's model: this one's codes.
        buildCodeLengths(m_literalLengthFreq, kLiteralLengthCodes, kMaxCodeLength, m_literalLengthLengths);
        buildCodeLengths(m_positionFreq, m_format.positionCodes, kMaxCodeLength, m_positionLengths);
        costsFromLengths();
        if (!probed) {
            queueSegment();
            planBlocks(false);
        } else {
            // Bytes the probe passed as literals make a block of their own:
            // random bytes gain nothing from a finer cut. Writing the codes
            // waiting before them moves none of them.
            const std::uint16_t* const codes = m_pendingCodes + m_pendingCount;
            const std::uint32_t* const distances = m_pendingDistances + m_pendingCount;
            planBlocks(true);
            writeBlock(codes, distances, m_count, m_literalLengthFreq, m_positionFreq);
            clearBlock();
        }
        if (m_out.size() > stopAfter)
            break;
    }
    planBlocks(true);
    if (bitCount)
        *bitCount = m_out.bitCount();
    const bool ok = m_out.finish();
    packedSize = m_out.size();
    return ok ? CodecResult::Ok : CodecResult::WriteError;
}

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : m_next(bytes), m_left(size) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t n = std::min(size, m_left);
        std::memcpy(buffer, m_next, n);
        m_next += n;
        m_left -= n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    const std::uint8_t* m_next;
    std::size_t m_left;
};

class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return true;
    }

private:
    std::vector<std::uint8_t>& m_bytes;
};

}  // namespace

CodecResult encodeBlocks(const BlockFormat& format, Effort effort, ByteSource& in, std::uint64_t inSize,
                         ByteSink& packed, std::uint64_t& packedSize, std::uint64_t stopAfter)
{
    packedSize = 0;
    if (inSize == 0)
        return CodecResult::Ok;
    const auto encoder = std::make_unique<BlockEncoder>(format, effort, inSize, packed);
    return encoder->run(in, 0, inSize, packedSize, stopAfter, nullptr);
}

std::vector<PathWayName> pathWays()
{
    std::vector<PathWayName> ways = {{"by one", PathWay::ByOne}};
#if defined(__x86_64__)
    ways.push_back({"by four", PathWay::ByFour});
    // The CPU model may not be set up yet when a static initializer asks.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        ways.push_back({"by eight", PathWay::ByEight});
#endif
    return ways;
}

CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out)
{
    return encodeSegment(format, effort, bytes, historyBytes, size, out, fastestPathWay());
}

CodecResult encodeSegment(const BlockFormat& format, Effort effort, const std::uint8_t* bytes, std::size_t historyBytes,
                          std::size_t size, PackedBits& out, PathWay way)
{
    out.bytes.clear();
    out.bits = 0;
    if (size == historyBytes)
        return CodecResult::Ok;
    MemorySource source(bytes, size);
    VectorSink sink(out.bytes);
    std::uint64_t packedSize = 0;
    const auto encoder = std::make_unique<BlockEncoder>(format, effort, size, sink, way);
    return encoder->run(source, historyBytes, size, packedSize, UINT64_MAX, &out.bits);
}

}  // namespace lzh
