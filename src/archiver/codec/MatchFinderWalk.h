#pragma once
// The tree walk of MatchFinder, for the callers that build it in: the finder's own functions and the encoder's
// search loop (the walk's call and return cost 3% of -lh7- -z's instructions).

#include "MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzh {
namespace walk {

// Room read past the last byte by the sixteen-byte compare.
inline constexpr std::size_t kCompareSlack = 16;

// Bytes equal at a and b, up to limit (> 0), eight at a time.
[[gnu::always_inline]] inline unsigned matchLengthSome(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    do {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const std::uint64_t diff = x ^ y;
        if (diff != 0) {
            n += static_cast<unsigned>(std::countr_zero(diff)) / 8;
            return std::min(n, limit);
        }
        n += 8;
    } while (n < limit);
    return limit;
}

#if defined(__SSE2__)
// The same sixteen at a time, for the tree walk: in text the strings of one
// tree often share more than eight bytes past the bounds' prefix.
[[gnu::always_inline]] inline unsigned matchLengthWide(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    do {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
        const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (equal != 0xFFFF) {
            n += static_cast<unsigned>(std::countr_zero(~equal));
            return std::min(n, limit);
        }
        n += 16;
    } while (n < limit);
    return limit;
}
#else
[[gnu::always_inline]] inline unsigned matchLengthWide(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    return matchLengthSome(a, b, limit);
}
#endif

// The same for any limit. The tree walk calls the one above where its limit
// cannot be zero (a test less per step).
[[gnu::always_inline]] inline unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    return limit == 0 ? 0 : matchLengthSome(a, b, limit);
}

}  // namespace walk

template <bool kNearEnd>
inline unsigned MatchFinder::treeWalk(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    constexpr std::uint32_t kEmpty = 0x80000000u;  // a position 2^31 back: beyond any window
    if (!m_son) {
        m_son.reset(new std::uint32_t[2 * m_windowSize]);
        std::fill_n(m_son.get(), 2 * m_linkedSlots, kEmpty);
    }
    const std::size_t pos = m_pos;
    const std::size_t ahead = m_avail - pos;
    if (ahead < kMinMatch)
        return 0;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(ahead, kMaxMatch));
    // The order only looks at treeLimit bytes; strings equal that far
    // replace each other. Near the end of the input the limit shrinks and
    // the order may turn inconsistent, so matches found there are checked:
    // in a copy of the walk of its own, which keeps that test and its
    // compare out of the walk everywhere else (2% of -lh7- -z's instructions).
    const unsigned treeLimit = std::min(niceLength, limit);
    if (!kNearEnd && treeLimit < niceLength)
        return treeStepNearEnd(maxDepth, niceLength, found, capacity);
    constexpr bool check = kNearEnd;
    const unsigned shift = 32 - m_hashBits;
    const auto slot4 = [=](std::uint32_t next4) { return (next4 * kHashMultiplier) >> shift; };
    const auto slot3 = [=](std::uint32_t next4) { return ((next4 * kHashMultiplier) << 8) >> shift; };
    const std::uint32_t next4 = load32(pos);
    const std::uint32_t abs = m_base + static_cast<std::uint32_t>(pos);
    if (ahead > kMinMatch) {
        // The next position's slots, so that their cache misses overlap this
        // walk (7% of -lh7- -z's time).
        const std::uint32_t following = load32(pos + 1);
        __builtin_prefetch(&m_head3[slot3(following)], 1);
        __builtin_prefetch(&m_head[slot4(following)], 1);
    }
    std::uint32_t& head3 = m_head3[slot3(next4)];
    const std::uint32_t recent = head3;
    head3 = abs;
    std::uint32_t& head = m_head[slot4(next4)];
    std::uint32_t candidate = head;
    head = abs;

    const std::uint8_t* const here = m_buffer.get() + pos;
    const std::size_t reach = std::min(m_maxDistance, pos);
    unsigned best = kMinMatch - 1;
    unsigned count = 0;
    // The newest position with these three bytes, unless it roots the tree
    // (then the walk's first step finds the same match).
    if (found && recent != candidate) {
        const std::size_t d3 = static_cast<std::uint32_t>(abs - recent);
        if (d3 != 0 && d3 <= reach && std::memcmp(here - d3, here, kMinMatch) == 0) {
            best = walk::matchLength(here - d3, here, limit);
            found[count++] = makeMatch(static_cast<std::uint32_t>(best), static_cast<std::uint32_t>(d3));
        }
    }

    // Locals, so that the links stored on the way need not reload them.
    std::uint32_t* const son = m_son.get();
    const std::uint32_t mask = m_windowMask;
    std::uint32_t* smaller = &son[2 * (abs & mask)];  // where the next smaller node goes
    std::uint32_t* greater = smaller + 1;
    unsigned smallerLength = 0, greaterLength = 0;  // prefix shared with the bounds so far
    for (unsigned depth = maxDepth;; --depth) {
        const std::size_t d = static_cast<std::uint32_t>(abs - candidate);
        if (depth == 0 || d - 1 >= reach) {  // d == 0 wraps
            *smaller = *greater = kEmpty;
            break;
        }
        std::uint32_t* const pair = &son[2 * (candidate & mask)];
        const std::uint8_t* const there = here - d;
        // Every node between the two bounds shares the shorter bound's prefix,
        // which is shorter than treeLimit.
        unsigned len = std::min(smallerLength, greaterLength);
        len += walk::matchLengthWide(there + len, here + len, treeLimit - len);
        // A longer match than any before; near the end of the input its
        // skipped prefix is checked.
        const auto record = [&](unsigned full) {
            if (found && full > best && (!check || std::memcmp(there, here, len) == 0)) {
                best = full;
                if (count == capacity)
                    --count;
                found[count++] = makeMatch(static_cast<std::uint32_t>(full), static_cast<std::uint32_t>(d));
            }
        };
        if (len >= treeLimit) {
            record(len + walk::matchLength(there + len, here + len, limit - len));
            // Equal as far as the order looks: here takes the node's place.
            *smaller = pair[0];
            *greater = pair[1];
            break;
        }
        record(len);
        if (there[len] < here[len]) {
            *smaller = candidate;
            smaller = &pair[1];
            candidate = pair[1];
            smallerLength = len;
        } else {
            *greater = candidate;
            greater = &pair[0];
            candidate = pair[0];
            greaterLength = len;
        }
    }
    return count;
}

inline unsigned MatchFinder::treeStepWith(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    return treeWalk<false>(maxDepth, niceLength, found, capacity);
}

}  // namespace lzh
