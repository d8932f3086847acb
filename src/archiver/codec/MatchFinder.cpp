#include "MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lzh {
namespace {

// Room read past the last byte by the sixteen-byte compare.
constexpr std::size_t kCompareSlack = 16;

// Bytes equal at a and b, up to limit (> 0), eight at a time.
unsigned matchLengthSome(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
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
unsigned matchLengthWide(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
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
unsigned matchLengthWide(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    return matchLengthSome(a, b, limit);
}
#endif

// The same for any limit. The tree walk calls the one above where its limit
// cannot be zero (a test less per step).
unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    return limit == 0 ? 0 : matchLengthSome(a, b, limit);
}

}  // namespace

MatchFinder::MatchFinder(unsigned windowBits, std::size_t maxDistance, std::uint64_t inputSize)
    : m_windowSize(std::size_t{1} << windowBits), m_maxDistance(maxDistance),
      m_windowMask(static_cast<std::uint32_t>(m_windowSize - 1)),
      m_hashBits(std::clamp(static_cast<unsigned>(std::bit_width(inputSize)) + 1, 8u, std::min(windowBits + 1, 16u))),
      // New input arrives in pieces of at least 256 KiB, so the slide
      // (a memmove of one window) costs little per byte.
      m_bufferSize(static_cast<std::size_t>(std::clamp<std::uint64_t>(
          inputSize, 1, m_windowSize + kBehindWindow + std::max<std::size_t>(m_windowSize, 256 * 1024)))),
      m_buffer(new std::uint8_t[m_bufferSize + kCompareSlack]), m_head(new std::uint32_t[std::size_t{1} << m_hashBits]),
      m_head3(new std::uint32_t[std::size_t{1} << m_hashBits]), m_prev(new std::uint32_t[m_windowSize]),
      m_linkedSlots(static_cast<std::size_t>(std::min<std::uint64_t>(m_windowSize, inputSize)))
{
    // An empty slot reads as a position 2^31 back: beyond any window.
    std::fill_n(m_head.get(), std::size_t{1} << m_hashBits, 0x80000000u);
    std::fill_n(m_head3.get(), std::size_t{1} << m_hashBits, 0x80000000u);
    std::fill_n(m_prev.get(), m_linkedSlots, 0x80000000u);
    std::memset(m_buffer.get(), 0, kCompareSlack);
}

bool MatchFinder::refill(ByteSource& in, std::uint64_t& inputLeft, std::size_t ahead)
{
    if (m_pos > m_windowSize + kBehindWindow && m_avail + ahead > m_bufferSize) {
        const std::size_t shift = m_pos - m_windowSize - kBehindWindow;
        std::memmove(m_buffer.get(), m_buffer.get() + shift, m_avail - shift);
        m_base += static_cast<std::uint32_t>(shift);
        m_pos -= shift;
        m_avail -= shift;
    }
    while (inputLeft > 0 && m_avail < m_bufferSize) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(m_bufferSize - m_avail, inputLeft));
        const std::ptrdiff_t got = in.read(m_buffer.get() + m_avail, chunk);
        if (got <= 0)
            return false;
        m_avail += static_cast<std::size_t>(got);
        inputLeft -= static_cast<std::uint64_t>(got);
        if (m_avail - m_pos >= ahead)
            break;
    }
    // The compare may read a few bytes past the input; keep them defined.
    std::memset(m_buffer.get() + m_avail, 0, kCompareSlack);
    return true;
}

void MatchFinder::insertAndAdvance(std::size_t count)
{
    const std::size_t end = m_pos + count;
    const std::size_t linked = std::min(end, m_avail < kMinMatch ? 0 : m_avail - kMinMatch + 1);
    const std::uint32_t base = m_base;
    const std::uint32_t mask = m_windowMask;
    std::uint32_t* const head = m_head.get();
    std::uint32_t* const head3 = m_head3.get();
    std::uint32_t* const prev = m_prev.get();
    const std::uint8_t* const buffer = m_buffer.get();
    // The tables' stores could alias the members; the shift stays in a register.
    const unsigned shift = 32 - m_hashBits;
    for (std::size_t p = m_pos; p < linked; ++p) {
        const std::uint32_t product = load32(buffer + p) * kHashMultiplier;
        const std::uint32_t abs = base + static_cast<std::uint32_t>(p);
        head3[(product << 8) >> shift] = abs;
        std::uint32_t& slot = head[product >> shift];
        prev[abs & mask] = slot;
        slot = abs;
    }
    m_pos = end;
}

unsigned MatchFinder::insertAndFindAll(unsigned maxChain, unsigned niceLength, Match* found, unsigned capacity)
{
    const std::size_t pos = m_pos;
    const std::size_t ahead = m_avail - pos;
    if (ahead < kMinMatch)
        return 0;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(ahead, kMaxMatch));
    const std::uint32_t next4 = load32(pos);
    const std::uint32_t abs = m_base + static_cast<std::uint32_t>(pos);
    std::uint32_t& head3 = m_head3[hash3(next4)];
    const std::uint32_t recent = head3;
    head3 = abs;
    std::uint32_t& head = m_head[hash4(next4)];
    std::uint32_t candidate = head;
    m_prev[abs & m_windowMask] = candidate;
    head = abs;

    const std::uint8_t* const here = m_buffer.get() + pos;
    const std::uint32_t reach = static_cast<std::uint32_t>(std::min(m_maxDistance, pos));  // history in the buffer
    unsigned best = kMinMatch - 1;
    unsigned count = 0;
    niceLength = std::min(niceLength, limit);

    // The newest position with the same three bytes (its hash may collide).
    const std::uint32_t d3 = abs - recent;
    if (d3 - 1 < reach && ((load32(here - d3) ^ next4) & 0xFFFFFFu) == 0) {
        best = matchLength(here - d3, here, limit);
        found[count++] = makeMatch(static_cast<std::uint32_t>(best), d3);
        if (best >= niceLength)
            return count;
    }

    // The four bytes ending where a match would beat the best rule out most
    // candidates with one compare (before a three-byte match is known, the
    // first four bytes); one that passes is measured from its start, and
    // counts only if it beats the best.
    unsigned tailAt = best > 3 ? best - 3 : 0;
    std::uint32_t tail = load32(here + tailAt);
    const std::uint32_t* const prev = m_prev.get();
    const std::uint32_t mask = m_windowMask;
    // Candidates are counted from the oldest position in reach: one compare
    // bounds them on both sides (the position itself and anything newer, or
    // older, come out at reach or more), and the count indexes the buffer.
    const std::uint32_t oldest = abs - reach;
    const std::uint8_t* const oldestByte = here - reach;
    const std::uint8_t* oldestTail = oldestByte + tailAt;
    for (unsigned probes = maxChain; probes != 0; --probes) {
        const std::uint32_t since = candidate - oldest;
        if (since >= reach)
            break;
        if (load32(oldestTail + since) == tail) {
            const std::uint8_t* const there = oldestByte + since;
            const unsigned len = matchLength(there, here, limit);
            if (len > best) {
                best = len;
                if (count == capacity)
                    --count;
                found[count++] = makeMatch(static_cast<std::uint32_t>(len), reach - since);
                if (len >= niceLength)
                    break;
                tailAt = len - 3;
                tail = load32(here + tailAt);
                oldestTail = oldestByte + tailAt;
            }
        }
        candidate = prev[candidate & mask];
    }
    return count;
}

bool MatchFinder::cpuHasBmi()
{
#if defined(__x86_64__)
    // The CPU model may not be set up yet when a static initializer asks.
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// The walk of a search and that of a position only linked each get their
// own copy, so the linking one keeps none of the search's state.
unsigned MatchFinder::treeStepBaseline(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    return found ? treeStepWith(maxDepth, niceLength, found, capacity) : treeStepWith(maxDepth, niceLength, nullptr, 0);
}

#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) unsigned MatchFinder::treeStepBmi(unsigned maxDepth, unsigned niceLength,
                                                                      Match* found, unsigned capacity)
{
    return found ? treeStepWith(maxDepth, niceLength, found, capacity) : treeStepWith(maxDepth, niceLength, nullptr, 0);
}
#endif

[[gnu::always_inline]] inline unsigned MatchFinder::treeStepWith(unsigned maxDepth, unsigned niceLength, Match* found,
                                                                 unsigned capacity)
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
    // the order may turn inconsistent, so matches found there are checked.
    const unsigned treeLimit = std::min(niceLength, limit);
    const bool check = treeLimit < niceLength;
    const std::uint32_t next4 = load32(pos);
    const std::uint32_t abs = m_base + static_cast<std::uint32_t>(pos);
    if (ahead > kMinMatch) {
        // The next position's slots, so that their cache misses overlap this
        // walk (7% of -lh7- -z's time).
        const std::uint32_t following = load32(pos + 1);
        __builtin_prefetch(&m_head3[hash3(following)], 1);
        __builtin_prefetch(&m_head[hash4(following)], 1);
    }
    std::uint32_t& head3 = m_head3[hash3(next4)];
    const std::uint32_t recent = head3;
    head3 = abs;
    std::uint32_t& head = m_head[hash4(next4)];
    std::uint32_t candidate = head;
    head = abs;

    const std::uint8_t* const here = m_buffer.get() + pos;
    const std::size_t reach = std::min(m_maxDistance, pos);
    unsigned best = kMinMatch - 1;
    unsigned count = 0;
    if (found) {
        const std::size_t d3 = static_cast<std::uint32_t>(abs - recent);
        if (d3 != 0 && d3 <= reach && std::memcmp(here - d3, here, kMinMatch) == 0) {
            best = matchLength(here - d3, here, limit);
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
        len += matchLengthWide(there + len, here + len, treeLimit - len);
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
            record(len + matchLength(there + len, here + len, limit - len));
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

}  // namespace lzh
