#pragma once
// The encoder's input window and its hash chains.
//
// Input sits in one buffer: [ history (window) | new input | lookahead ].
// When the lookahead runs short the buffer slides down, keeping one window
// of history and kBehindWindow bytes before it, and takes more input. Every position is linked into a chain of
// earlier positions whose next four bytes hash alike: head[] holds the
// newest position per hash, prev[] (one slot per window byte) the one before.
// Chaining on four bytes keeps the chains free of candidates that only share
// three; the three-byte matches come from head3[], which keeps just the
// newest position per three-byte hash (older ones are rarely worth their
// long distance).
//
// Chains store absolute stream positions modulo 2^32, so sliding the buffer
// never rewrites the tables. A link is trusted only while the distance it
// gives stays within the window (there the slot it leads to still holds the
// link written with it, to an older position), and every candidate is
// verified byte by byte, so a stale or wrapped link can cost a probe but
// never produce a wrong match.

#include "Codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lzh {

// One match the search found: `length` bytes from `distance` back. Four
// bytes: the encoder keeps up to six per position of a block.
struct Match {
    std::uint32_t length : 9;     // 3..256
    std::uint32_t distance : 23;  // 1..the largest window (2^19)
};

// The finder's lengths and distances always fit their fields; the masks say
// so to the compiler.
inline Match makeMatch(std::uint32_t length, std::uint32_t distance)
{
    return Match{length & 0x1FFu, distance & 0x7FFFFFu};
}

class MatchFinder {
public:
    static constexpr unsigned kMinMatch = 3;
    static constexpr unsigned kMaxMatch = 256;
    // Bytes the buffer keeps before the farthest a match can reach back,
    // so that a match found there can be extended back by as many (the lazy
    // parse extends by two) wherever the buffer slid.
    static constexpr std::size_t kBehindWindow = 8;

    // maxDistance <= window size. head[] and head3[] have twice as many
    // slots as the window has positions (at most 2^16): more would only cost
    // cache.
    // A short input (inputSize bytes in all) gets a buffer and tables sized
    // for it: a small file then costs no setup of tables it cannot fill.
    MatchFinder(unsigned windowBits, std::size_t maxDistance, std::uint64_t inputSize);

    // Keeps at least kMaxMatch + kMinMatch bytes ahead of position() while
    // input is left; may slide the buffer (position() changes, data does not).
    // False when the source failed or ended early.
    bool fillLookahead(ByteSource& in, std::uint64_t& inputLeft)
    {
        return (m_avail - m_pos >= kMaxMatch + kMinMatch || inputLeft == 0)
            || refill(in, inputLeft, kMaxMatch + kMinMatch);
    }
    // The same for `want` bytes ahead (at most 64 KiB), so that a look at
    // them does not depend on how the source hands its bytes out.
    bool fillAhead(ByteSource& in, std::uint64_t& inputLeft, std::size_t want)
    {
        return (m_avail - m_pos >= want || inputLeft == 0) || refill(in, inputLeft, want);
    }

    const std::uint8_t* data() const { return m_buffer.get(); }
    std::size_t position() const { return m_pos; }
    std::size_t available() const { return m_avail; }
    void advance(std::size_t n) { m_pos += n; }

    // Links position p (>= position(), < available()) into its chain.
    void insert(std::size_t p)
    {
        if (p + kMinMatch > m_avail)
            return;
        const std::uint32_t next4 = load32(p);
        const std::uint32_t abs = m_base + static_cast<std::uint32_t>(p);
        m_head3[hash3(next4)] = abs;
        std::uint32_t& head = m_head[hash4(next4)];
        m_prev[abs & m_windowMask] = head;
        head = abs;
    }

    // Links the next count positions from position() (count <= what is
    // ahead of it) and steps past them.
    void insertAndAdvance(std::size_t count);

    // Links position() and searches its chain, probing at most maxChain
    // candidates. Writes each match longer than all before it (shortest
    // first, at least kMinMatch bytes, at most what is left of the input)
    // to `found` and returns how many; past `capacity` the last slot keeps
    // the longest. Stops at a match of niceLength.
    unsigned insertAndFindAll(unsigned maxChain, unsigned niceLength, Match* found, unsigned capacity);

    // The chains' linking and search (as above) with the buffer and the
    // tables taken into locals once, for a run of them between two refills
    // (the buffer must not slide meanwhile): a loop of searches, as the lazy
    // parse's at p, p + 1, p + 2, then sets nothing up again for each. The
    // finder takes the position back with handBack().
    class Chains {
    public:
        explicit Chains(MatchFinder& finder)
            : m_finder(finder), m_buffer(finder.m_buffer.get()), m_head(finder.m_head.get()),
              m_head3(finder.m_head3.get()), m_prev(finder.m_prev.get()), m_maxDistance(finder.m_maxDistance),
              m_pos(finder.m_pos), m_avail(finder.m_avail), m_base(finder.m_base), m_mask(finder.m_windowMask),
              m_shift(32 - finder.m_hashBits)
        {
        }
        Chains(const Chains&) = delete;
        Chains& operator=(const Chains&) = delete;
        // Gives the finder the position the run reached.
        void handBack() { m_finder.m_pos = m_pos; }

        const std::uint8_t* data() const { return m_buffer; }
        std::size_t position() const { return m_pos; }
        std::size_t available() const { return m_avail; }
        void advance(std::size_t n) { m_pos += n; }
        // In MatchFinderChains.h. Once the chain has given a match of
        // goodLength or more (the newest three-byte candidate's does not
        // count), at most probesPastGood more candidates are probed (0: as
        // many as maxChain).
        [[gnu::always_inline]] inline void insertAndAdvance(std::size_t count);
        [[gnu::always_inline]] inline unsigned insertAndFindAll(unsigned maxChain, unsigned niceLength, Match* found,
                                                                unsigned capacity, unsigned goodLength = 0,
                                                                unsigned probesPastGood = 0);

    private:
        MatchFinder& m_finder;
        const std::uint8_t* m_buffer;
        std::uint32_t* m_head;
        std::uint32_t* m_head3;
        std::uint32_t* m_prev;
        std::size_t m_maxDistance;
        std::size_t m_pos;
        std::size_t m_avail;
        std::uint32_t m_base;
        std::uint32_t m_mask;
        unsigned m_shift;  // of both hashes' product
    };

    // The same matches from a binary tree of the window's strings instead
    // of the chain: each head[] slot roots a tree of the positions with that
    // four-byte hash, ordered by their next niceLength bytes. The walk from
    // the root meets only candidates that share ever longer prefixes with
    // position(), so a few steps find what a long chain would, and it
    // re-roots the tree at position() on the way. Every position linked
    // must pass through insertAndFindAllTree() or insertTree() with the same
    // niceLength (the order depends on it); a position may also be left out
    // altogether (it is then never found). maxDepth bounds the steps.
    unsigned insertAndFindAllTree(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity)
    {
        return treeStep(maxDepth, niceLength, found, capacity);
    }
    void insertTree(unsigned maxDepth, unsigned niceLength) { treeStep(maxDepth, niceLength, nullptr, 0); }

    // The walk itself (in MatchFinderWalk.h), for a loop that wants it
    // inlined: treeStepWith(..., nullptr, 0) is insertTree(), otherwise
    // insertAndFindAllTree().
    [[gnu::always_inline]] inline unsigned treeStepWith(unsigned maxDepth, unsigned niceLength, Match* found,
                                                        unsigned capacity);

private:
    // The walk of a search and that of a position only linked each get
    // their own copy, so the linking one keeps none of the search's state.
    unsigned treeStep(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity);
    template <bool kNearEnd>
    [[gnu::always_inline]] inline unsigned treeWalk(unsigned maxDepth, unsigned niceLength, Match* found,
                                                    unsigned capacity);
    // The walk where fewer than niceLength bytes are ahead (the end of the input).
    unsigned treeStepNearEnd(unsigned maxDepth, unsigned niceLength, Match* found, unsigned capacity);
    bool refill(ByteSource& in, std::uint64_t& inputLeft, std::size_t ahead);

    // The next four bytes, first byte lowest. At the last three bytes of
    // the input the fourth is a zero of the slack: such a position may miss
    // four-byte candidates, never get a false one (all are verified).
    std::uint32_t load32(std::size_t p) const { return load32(m_buffer.get() + p); }
    static std::uint32_t load32(const std::uint8_t* b)
    {
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8
            | static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    static constexpr std::uint32_t kHashMultiplier = 0x9E3779B1u;
    std::uint32_t hash4(std::uint32_t next4) const { return (next4 * kHashMultiplier) >> (32 - m_hashBits); }
    // The first three bytes only: (next4 << 8) * k == (next4 * k) << 8, so
    // both hashes can share one product.
    std::uint32_t hash3(std::uint32_t next4) const { return ((next4 * kHashMultiplier) << 8) >> (32 - m_hashBits); }

    std::size_t m_windowSize;
    std::size_t m_maxDistance;
    std::uint32_t m_windowMask;
    // Bits of both hashes: head3[] has as many slots as head[] (with 2^16
    // for the 8 KiB window of -lh5-, 256 KiB, its misses cost 5% of the
    // encoder's time for 0.02% smaller output).
    unsigned m_hashBits;
    std::size_t m_bufferSize;  // history + new input
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::unique_ptr<std::uint32_t[]> m_head;
    std::unique_ptr<std::uint32_t[]> m_head3;
    std::unique_ptr<std::uint32_t[]> m_prev;
    // The tree's links, two per window byte: [2 * slot] the subtree of
    // smaller strings, [2 * slot + 1] the greater ones. Allocated on first use.
    std::unique_ptr<std::uint32_t[]> m_son;
    std::size_t m_linkedSlots;  // slots of prev[] (and pairs of son[]) positions can reach: the input's size at most
    std::uint32_t m_base = 0;   // absolute position of m_buffer[0], modulo 2^32
    std::size_t m_pos = 0;
    std::size_t m_avail = 0;
};

}  // namespace lzh
