// The near-optimal parse (Effort::Best, and -lh6-): the match finder
// first lists, for every position of a block, the matches of each new
// length its chain offers; then a backward pass picks the cheapest path
// through the block under a bit-cost model, taking each length of each
// match into account. The model starts from the code lengths of the
// previous block (a fixed guess for the first one, and for the first of
// each chunk ParallelEncoder hands out) and is refined from the path it
// produced before the final pass.

#include "BlockEncoderInternal.h"
#include "HuffmanDecoder.h"
#include "MatchFinderWalk.h"

#include <algorithm>
#include <bit>
#include <climits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lzh::encoder {

bool BlockEncoder::search(ByteSource& in, std::uint64_t& inputLeft, unsigned& positions)
{
    unsigned n = 0;
    std::size_t& used = m_matchTotal;
    used = 0;
    const unsigned nice = m_settings.niceLength;
    const unsigned depth = m_settings.treeDepth;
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
            ? m_finder.treeStepWith(depth, nice, found, kMatchesPerPosition)
            : m_finder.insertAndFindAll(m_settings.maxChain, nice, found, kMatchesPerPosition);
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
                m_finder.treeStepWith(depth, nice, nullptr, 0);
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

bool BlockEncoder::linkHistory(ByteSource& in, std::uint64_t& inputLeft, std::uint64_t historyBytes)
{
    for (; historyBytes > 0; --historyBytes) {
        if (!m_finder.fillLookahead(in, inputLeft))
            return false;
        if (m_settings.treeDepth != 0)
            m_finder.insertTree(m_settings.historyDepth != 0 ? m_settings.historyDepth : m_settings.treeDepth,
                                m_settings.niceLength);
        else
            m_finder.insert(m_finder.position());
        m_finder.advance(1);
    }
    return true;
}

namespace {

// Outside long matches the path tries every length of each match, a vector
// of them at a time, and looks for the length itself only in the match that
// wins. (Trying the lengths past the first few in steps of 4 instead: -lh7-
// -z 0.15% larger on the benchmark tar in about the same time.)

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

}  // namespace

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
    for (unsigned i = positions; i-- > 0;) {
        const unsigned matchCount = m_matchCount[i] & ~kRestOfMatch;
        const bool restOfMatch = (m_matchCount[i] & kRestOfMatch) != 0;
        matchEnd -= matchCount;
        const std::uint32_t literal = cost.literalLength[m_bytes[i]] + m_pathCost[i + 1];
        // The lengths tried below kMinMatch read this row's own cost and
        // those of the rows before it: keep them defined.
        m_pathCost[i] = literal;
        m_pathChoice[i] = 1;
        const unsigned room = positions - i;
        if (matchCount == 0 || room < kMinMatch)
            continue;
        const Match* const found = &m_matches[matchEnd];
        const auto longestOf = [room](Match m) { return std::min<unsigned>(m.length, room); };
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
            for (unsigned k = 0; k < matchCount && shortest <= room; ++k) {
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

}  // namespace lzh::encoder
