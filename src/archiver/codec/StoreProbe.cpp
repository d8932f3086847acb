#include "StoreProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lzh {
namespace {

// A Huffman code of the bytes saves at most this much against 8 bits per
// byte: 7.97 bits leaves under 0.4% to gain, less than a block's table costs
// back when the gain is spread over a few bytes.
constexpr double kMinBitsPerByte = 7.97;
// Repeated four-byte strings, at most one per this many positions: random
// bytes show next to none, text and code far more.
constexpr std::size_t kRepeatsPerPosition = 256;
constexpr unsigned kRepeatHashBits = 12;

// Counts bytes [from, to) into four histograms, each byte of a word in its
// own: runs of one byte value then do not wait on the same counter one after
// another. from and to - from are multiples of 8, except at the end.
void countBytes(std::uint32_t (&partial)[4][256], const std::uint8_t* bytes, std::size_t from, std::size_t to)
{
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        ++partial[0][word & 0xFF];
        ++partial[1][(word >> 8) & 0xFF];
        ++partial[2][(word >> 16) & 0xFF];
        ++partial[3][(word >> 24) & 0xFF];
        ++partial[0][(word >> 32) & 0xFF];
        ++partial[1][(word >> 40) & 0xFF];
        ++partial[2][(word >> 48) & 0xFF];
        ++partial[3][word >> 56];
    }
    for (; i < to; ++i)
        ++partial[0][bytes[i]];
}

void sumCounts(const std::uint32_t (&partial)[4][256], std::uint32_t (&counts)[256])
{
    for (unsigned v = 0; v < 256; ++v)
        counts[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
}

// The most bits per byte a piece of size bytes can still hold when part of
// it has these counts: every count can only grow, so the highest entropy
// left lifts the rarest values to one level with the bytes not yet counted
// and keeps the counts above that level.
double mostBitsPerByte(const std::uint32_t (&counts)[256], std::size_t size)
{
    // Values above the level, and the bytes they hold; the level is what the
    // others share, (size - held) / (256 - above), and falls as values join.
    std::uint64_t held = 0;
    unsigned above = 0;
    bool grew = true;
    while (grew) {
        std::uint64_t nextHeld = 0;
        unsigned nextAbove = 0;
        const std::uint64_t shared = size - held;
        const unsigned sharing = 256 - above;
        for (const std::uint32_t count : counts) {
            const bool over = std::uint64_t{count} * sharing > shared;
            nextHeld += over ? count : 0;
            nextAbove += over;
        }
        grew = nextAbove != above;
        held = nextHeld;
        above = nextAbove;
    }
    const double total = static_cast<double>(size);
    const double shared = static_cast<double>(size - held);
    double bits = 0;
    if (shared > 0)
        bits = shared / total * std::log2(total * (256 - above) / shared);
    for (const std::uint32_t count : counts) {
        if (std::uint64_t{count} * (256 - above) > size - held) {
            const double p = static_cast<double>(count) / total;
            bits -= p * std::log2(p);
        }
    }
    return bits;
}

// Nearly no four-byte string recurs within the piece.
bool fewRepeats(const std::uint8_t* bytes, std::size_t size)
{
    // The newest four-byte string of each hash; a hit counts when it
    // equals the string here. An empty slot holds a string of another hash
    // (0 hashes to slot 0, 1 does not), so it never hits.
    std::uint32_t last[1u << kRepeatHashBits];
    std::fill_n(last, 1u << kRepeatHashBits, 0u);
    last[0] = 1;
    std::size_t repeats = 0;
    const std::size_t limit = size / kRepeatsPerPosition;
    for (std::size_t p = 0; p + 4 <= size; ++p) {
        std::uint32_t word;
        std::memcpy(&word, bytes + p, 4);
        std::uint32_t& slot = last[(word * 0x9E3779B1u) >> (32 - kRepeatHashBits)];
        if (slot == word && ++repeats > limit)
            return false;
        slot = word;
    }
    return true;
}

}  // namespace

bool looksIncompressible(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1024)
        return false;
    std::uint32_t partial[4][256] = {};
    std::uint32_t counts[256];
    // A first look at a quarter: text, code and tables are skewed enough
    // there that the whole piece cannot reach the entropy asked for. The
    // margin covers the rounding of either sum.
    const std::size_t quarter = (size / 4) & ~std::size_t{7};
    countBytes(partial, bytes, 0, quarter);
    sumCounts(partial, counts);
    if (mostBitsPerByte(counts, size) < kMinBitsPerByte - 1e-9)
        return false;
    countBytes(partial, bytes, quarter, size);
    sumCounts(partial, counts);
    double bits = 0;
    const double total = static_cast<double>(size);
    for (const std::uint32_t count : counts) {
        if (count != 0) {
            const double p = static_cast<double>(count) / total;
            bits -= p * std::log2(p);
        }
    }
    if (bits < kMinBitsPerByte)
        return false;

    return fewRepeats(bytes, size);
}

bool looksUnmatchable(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 1024 && fewRepeats(bytes, size);
}

}  // namespace lzh
