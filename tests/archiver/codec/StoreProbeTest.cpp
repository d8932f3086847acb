// The probes that let the encoder and the archiver pass bytes without a
// search: they must pass random bytes (the second also skewed ones) and
// nothing that repeats.

#include "StoreProbe.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <random>

namespace lzh::test {
namespace {

std::vector<std::uint8_t> twice(std::vector<std::uint8_t> half)
{
    half.insert(half.end(), half.begin(), half.end());
    return half;
}

std::vector<std::uint8_t> countingBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// Random bytes whose first quarter takes only the values 0-63 and the rest
// only 64-255: skewed in every part, even as a whole.
std::vector<std::uint8_t> evenOnlyAsAWhole(std::size_t size)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i < size / 4 ? random() % 64 : 64 + random() % 192);
    return bytes;
}

// Random bytes of the values 0-63 only: six bits a byte, as skewed as a
// Huffman-coded JPEG's, but their four-byte strings hardly ever recur.
std::vector<std::uint8_t> skewedRandom(std::size_t size)
{
    std::mt19937 random(5);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random() % 64);
    return bytes;
}

struct ProbeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool incompressible;  // looksIncompressible()
    bool unmatchable;     // looksUnmatchable()
};

TEST(StoreProbe, PassesOnlyBytesThatNeitherSkewNorRepeat)
{
    const ProbeCase cases[] = {
        {"random", makeData(DataKind::Random, kProbeBytes), true, true},
        {"random_block", makeData(DataKind::Random, 65535, 7), true, true},
        // What the first quarter holds says only what the whole can no longer reach.
        {"even_only_as_a_whole", evenOnlyAsAWhole(kProbeBytes), true, true},
        {"even_only_as_a_whole_block", evenOnlyAsAWhole(65535), true, true},
        // Shrinks as literals, yet a search would find next to nothing.
        {"skewed_random", skewedRandom(kProbeBytes), false, true},
        {"skewed_random_block", skewedRandom(65535), false, true},
        {"text", makeData(DataKind::Text, kProbeBytes), false, false},
        {"runs", makeData(DataKind::Runs, kProbeBytes), false, false},
        // Even byte counts, but every string recurs: only the repeat check sees it.
        {"random_repeated", twice(makeData(DataKind::Random, kProbeBytes / 2)), false, false},
        {"counting", countingBytes(kProbeBytes), false, false},
        {"random_too_short", makeData(DataKind::Random, 1000), false, false},
    };
    for (const ProbeCase& c : cases) {
        EXPECT_EQ(looksIncompressible(c.bytes.data(), c.bytes.size()), c.incompressible) << c.name;
        EXPECT_EQ(looksUnmatchable(c.bytes.data(), c.bytes.size()), c.unmatchable) << c.name;
    }
}

}  // namespace
}  // namespace lzh::test
