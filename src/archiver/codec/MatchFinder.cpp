/*
 * Sets up the match finder's buffer and tables, keeps input flowing through the buffer, and holds
 * the out-of-line entries to the inlined chain and tree searches. Refilling changes buffer offsets
 * but keeps m_base + m_pos, the absolute position that links store. Searches read up to m_avail
 * and the zeroed slack after it, so a refill must come before them, not during a Chains run.
 */
#include "MatchFinder.h"

#include "MatchFinderChains.h"
#include "MatchFinderWalk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lzh {

using walk::kCompareSlack;

// Initializers use earlier members, so the declaration order matters; windowBits must be at least
// 7 for the clamp's bounds to hold. With 13 window bits, 1000 input bytes give 11 hash bits (2048
// slots) and a 1000-byte buffer plus slack.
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
    // Slots past m_linkedSlots stay uninitialized: an input shorter than the window has no
    // position that maps to them.
    std::fill_n(m_prev.get(), m_linkedSlots, 0x80000000u);
    // Empty input never reaches refill(), so the slack at offset 0 is cleared here.
    std::memset(m_buffer.get(), 0, kCompareSlack);
}

bool MatchFinder::refill(ByteSource& in, std::uint64_t& inputLeft, std::size_t ahead)
{
    // Slides only when the wanted bytes would not fit. With an 8 KiB window, m_pos 270000 gives
    // shift 261800 and a new m_pos of 8200.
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
        // Zero bytes also count as failure, since inputLeft says more are due.
        if (got <= 0)
            return false;
        m_avail += static_cast<std::size_t>(got);
        inputLeft -= static_cast<std::uint64_t>(got);
        if (m_avail - m_pos >= ahead)
            break;
    }
    // The compare may read a few bytes past the input; keep them defined.
    std::memset(m_buffer.get() + m_avail, 0, kCompareSlack);
    // Also true when the input ended with fewer than `ahead` bytes left.
    return true;
}

void MatchFinder::insertAndAdvance(std::size_t count)
{
    Chains chains(*this);
    chains.insertAndAdvance(count);
    // Chains advanced its own copy of the position; without this the finder would stay at the old
    // one.
    chains.handBack();
}

unsigned MatchFinder::insertAndFindAll(unsigned maxChain, unsigned niceLength, Match* found, unsigned capacity)
{
    // No handBack() here, so the caller has to advance past the searched position itself.
    return Chains(*this).insertAndFindAll(maxChain, niceLength, found, capacity);
}

unsigned MatchFinder::treeStepNearEnd(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    return treeWalk<true>(maxDepth, niceLength, found, capacity);
}

unsigned MatchFinder::treeStep(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
{
    // A null `found` means link only, and `capacity` is then ignored. The literal arguments let
    // the inlined copy drop the search.
    return found ? treeStepWith(maxDepth, niceLength, found, capacity) : treeStepWith(maxDepth, niceLength, nullptr, 0);
}

}  // namespace lzh
