#pragma once
// The encoder's input window and its hash chains.
//
// Input sits in one buffer: [ history (window) | new input | lookahead ].
// When the lookahead runs short the buffer slides down, keeping one window
// of history, and takes more input. Every position is linked into a chain of
// earlier positions whose next three bytes hash alike: head[] holds the
// newest position per hash, prev[] (one slot per window byte) the one before.
//
// Chains store absolute stream positions modulo 2^32, so sliding the buffer
// never rewrites the tables. A link is trusted only while the distance it
// gives keeps growing and stays within the window, and every candidate is
// verified byte by byte, so a stale or wrapped link can cost a probe but
// never produce a wrong match.

#include "Codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lzh {

struct MatchParams {
    unsigned maxChain;     // candidates probed per position: the main speed/ratio knob
    unsigned goodLength;   // a deferred match this long quarters the probes of the next search
    unsigned maxLazy;      // a match this long is taken without trying the next position
    unsigned niceLength;   // stop probing at a match this long
};

class MatchFinder {
public:
    static constexpr unsigned kMinMatch = 3;
    static constexpr unsigned kMaxMatch = 256;

    // maxDistance <= window size; hashBits sizes head[] (2^hashBits entries).
    MatchFinder(unsigned windowBits, std::size_t maxDistance, unsigned hashBits);

    // Keeps at least kMaxMatch + kMinMatch bytes ahead of position() while
    // input is left; may slide the buffer (position() changes, data does not).
    // False when the source failed or ended early.
    bool fillLookahead(ByteSource& in, std::uint64_t& inputLeft);

    const std::uint8_t* data() const { return m_buffer.get(); }
    std::size_t position() const { return m_pos; }
    std::size_t available() const { return m_avail; }
    void advance(std::size_t n) { m_pos += n; }

    // Links position p (>= position(), < available()) into its chain.
    void insert(std::size_t p)
    {
        if (p + kMinMatch > m_avail)
            return;
        const std::uint32_t h = hashAt(p);
        const std::uint32_t abs = m_base + static_cast<std::uint32_t>(p);
        m_prev[abs & m_windowMask] = m_head[h];
        m_head[h] = abs;
    }

    // Links position() and searches its chain for a match longer than
    // `longerThan`. Returns the length found (0: none longer) and sets
    // distance (1..maxDistance).
    unsigned insertAndFind(unsigned longerThan, unsigned maxChain, unsigned niceLength, std::size_t& distance);

private:
    std::uint32_t hashAt(std::size_t p) const
    {
        const std::uint8_t* b = m_buffer.get() + p;
        const std::uint32_t v = static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 | b[2];
        return (v * 0x9E3779B1u) >> (32 - m_hashBits);
    }

    std::size_t m_windowSize;
    std::size_t m_maxDistance;
    std::uint32_t m_windowMask;
    unsigned m_hashBits;
    std::size_t m_bufferSize;   // history + new input
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::unique_ptr<std::uint32_t[]> m_head;
    std::unique_ptr<std::uint32_t[]> m_prev;
    std::uint32_t m_base = 0;   // absolute position of m_buffer[0], modulo 2^32
    std::size_t m_pos = 0;
    std::size_t m_avail = 0;
};

}  // namespace lzh
