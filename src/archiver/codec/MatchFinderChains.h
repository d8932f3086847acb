#pragma once
// The hash chains' linking and search, for the callers that build them in:
// the finder's own functions and the encoder's lazy parse, whose searches
// then share one setup (MatchFinder::Chains).

#include "MatchFinder.h"
#include "MatchFinderWalk.h"

#include <algorithm>

namespace lzh {

inline void MatchFinder::Chains::insertAndAdvance(std::size_t count)
{
    const std::size_t end = m_pos + count;
    const std::size_t linked = std::min(end, m_avail < kMinMatch ? 0 : m_avail - kMinMatch + 1);
    // The tables' stores could alias the members; all stays in registers.
    const std::uint32_t base = m_base;
    const std::uint32_t mask = m_mask;
    const unsigned shift = m_shift;
    std::uint32_t* const head = m_head;
    std::uint32_t* const head3 = m_head3;
    std::uint32_t* const prev = m_prev;
    const std::uint8_t* const buffer = m_buffer;
#pragma GCC unroll 2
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

inline unsigned MatchFinder::Chains::insertAndFindAll(unsigned maxChain, unsigned niceLength, Match* found,
                                                      unsigned capacity, unsigned goodLength, unsigned probesPastGood)
{
    const std::size_t pos = m_pos;
    const std::size_t ahead = m_avail - pos;
    if (ahead < kMinMatch)
        return 0;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(ahead, kMaxMatch));
    const std::uint8_t* const here = m_buffer + pos;
    const std::uint32_t next4 = load32(here);
    const std::uint32_t abs = m_base + static_cast<std::uint32_t>(pos);
    const std::uint32_t product = next4 * kHashMultiplier;
    std::uint32_t& head3 = m_head3[(product << 8) >> m_shift];
    const std::uint32_t recent = head3;
    head3 = abs;
    std::uint32_t& head = m_head[product >> m_shift];
    std::uint32_t candidate = head;
    m_prev[abs & m_mask] = candidate;
    head = abs;

    // History in the buffer.
    const std::uint32_t reach = static_cast<std::uint32_t>(std::min(m_maxDistance, pos));
    unsigned best = kMinMatch - 1;
    unsigned count = 0;
    niceLength = std::min(niceLength, limit);

    // The newest position with the same three bytes (its hash may collide).
    const std::uint32_t d3 = abs - recent;
    if (d3 - 1 < reach && ((load32(here - d3) ^ next4) & 0xFFFFFFu) == 0) {
        best = walk::matchLength(here - d3, here, limit);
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
    const std::uint32_t* const prev = m_prev;
    const std::uint32_t mask = m_mask;
    // Candidates are counted from the oldest position in reach: one compare
    // bounds them on both sides (the position itself and anything newer, or
    // older, come out at reach or more), and the count indexes the buffer.
    const std::uint32_t oldest = abs - reach;
    const std::uint8_t* const oldestByte = here - reach;
    const std::uint8_t* oldestTail = oldestByte + tailAt;
    unsigned probes = maxChain;
    // The newest candidate is often the three-byte one just measured, which
    // cannot pass (its match ends at a byte the tail holds): its probe is
    // counted and passed without a look.
    if (count != 0 && candidate == recent && probes != 0) {
        candidate = prev[candidate & mask];
        --probes;
    }
    for (; probes != 0; --probes) {
        const std::uint32_t since = candidate - oldest;
        if (since >= reach)
            break;
        if (load32(oldestTail + since) == tail) {
            const std::uint8_t* const there = oldestByte + since;
            const unsigned len = walk::matchLength(there, here, limit);
            if (len > best) {
                best = len;
                if (count == capacity)
                    --count;
                found[count++] = makeMatch(static_cast<std::uint32_t>(len), reach - since);
                if (len >= niceLength)
                    break;
                // Counting this probe, which the loop takes off next.
                if (probesPastGood != 0 && len >= goodLength)
                    probes = std::min(probes, probesPastGood + 1);
                tailAt = len - 3;
                tail = load32(here + tailAt);
                oldestTail = oldestByte + tailAt;
            }
        }
        candidate = prev[candidate & mask];
    }
    return count;
}

}  // namespace lzh
