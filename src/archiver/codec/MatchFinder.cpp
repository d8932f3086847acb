#include "MatchFinder.h"

#include "MatchFinderWalk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lzh {

using walk::kCompareSlack;
using walk::matchLength;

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

unsigned MatchFinder::treeStepNearEnd(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    return treeWalk<true>(maxDepth, niceLength, found, capacity);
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

}  // namespace lzh
