#include "MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lzh {
namespace {

// Room read past the last byte by the eight-byte compare.
constexpr std::size_t kCompareSlack = 8;
// The lookahead a search wants: a longest match plus one hash's bytes.
constexpr std::size_t kLookahead = MatchFinder::kMaxMatch + MatchFinder::kMinMatch;

// Bytes equal at a and b, up to limit, eight at a time.
unsigned matchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit)
{
    unsigned n = 0;
    while (n < limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        const std::uint64_t diff = x ^ y;
        if (diff != 0) {
            n += static_cast<unsigned>(std::countr_zero(diff)) / 8;
            return std::min(n, limit);
        }
        n += 8;
    }
    return limit;
}

}  // namespace

MatchFinder::MatchFinder(unsigned windowBits, std::size_t maxDistance, unsigned hashBits)
    : m_windowSize(std::size_t{1} << windowBits),
      m_maxDistance(maxDistance),
      m_windowMask(static_cast<std::uint32_t>(m_windowSize - 1)),
      m_hashBits(hashBits),
      // New input arrives in pieces of at least 256 KiB, so the slide
      // (a memmove of one window) costs little per byte.
      m_bufferSize(m_windowSize + std::max<std::size_t>(m_windowSize, 256 * 1024)),
      m_buffer(new std::uint8_t[m_bufferSize + kCompareSlack]()),
      m_head(new std::uint32_t[std::size_t{1} << hashBits]),
      m_prev(new std::uint32_t[m_windowSize])
{
    // An empty slot reads as a position 2^31 back: beyond any window.
    std::fill_n(m_head.get(), std::size_t{1} << hashBits, 0x80000000u);
    std::fill_n(m_prev.get(), m_windowSize, 0x80000000u);
}

bool MatchFinder::fillLookahead(ByteSource& in, std::uint64_t& inputLeft)
{
    if (m_avail - m_pos >= kLookahead || inputLeft == 0)
        return true;
    if (m_pos > m_windowSize && m_avail + kLookahead > m_bufferSize) {
        const std::size_t shift = m_pos - m_windowSize;
        std::memmove(m_buffer.get(), m_buffer.get() + shift, m_avail - shift);
        m_base += static_cast<std::uint32_t>(shift);
        m_pos -= shift;
        m_avail -= shift;
    }
    while (inputLeft > 0 && m_avail < m_bufferSize) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_bufferSize - m_avail, inputLeft));
        const std::ptrdiff_t got = in.read(m_buffer.get() + m_avail, want);
        if (got <= 0)
            return false;
        m_avail += static_cast<std::size_t>(got);
        inputLeft -= static_cast<std::uint64_t>(got);
        if (m_avail - m_pos >= kLookahead)
            break;
    }
    // The compare may read a few bytes past the input; keep them defined.
    std::memset(m_buffer.get() + m_avail, 0, kCompareSlack);
    return true;
}

unsigned MatchFinder::insertAndFind(unsigned longerThan, unsigned maxChain, unsigned niceLength, std::size_t& distance)
{
    const std::size_t pos = m_pos;
    const std::size_t ahead = m_avail - pos;
    if (ahead < kMinMatch)
        return 0;
    const unsigned limit = static_cast<unsigned>(std::min<std::size_t>(ahead, kMaxMatch));
    const std::uint32_t h = hashAt(pos);
    const std::uint32_t abs = m_base + static_cast<std::uint32_t>(pos);
    std::uint32_t candidate = m_head[h];
    m_prev[abs & m_windowMask] = candidate;
    m_head[h] = abs;
    if (limit <= longerThan)
        return 0;

    const std::uint8_t* const here = m_buffer.get() + pos;
    const std::size_t reach = std::min(m_maxDistance, pos);  // history actually in the buffer
    unsigned best = longerThan;
    std::size_t lastDistance = 0;
    niceLength = std::min(niceLength, limit);
    for (unsigned probes = maxChain; probes != 0; --probes) {
        const std::size_t d = static_cast<std::uint32_t>(abs - candidate);
        if (d <= lastDistance || d > reach)
            break;
        lastDistance = d;
        const std::uint8_t* const there = here - d;
        // The byte that would make this match longer than the best rules
        // out most candidates with one compare.
        if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
            const unsigned len = matchLength(there, here, limit);
            if (len > best) {
                best = len;
                distance = d;
                if (len >= niceLength)
                    break;
            }
        }
        candidate = m_prev[candidate & m_windowMask];
    }
    return best > longerThan ? best : 0;
}

}  // namespace lzh
