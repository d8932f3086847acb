// The probe that lets the encoder and the archiver pass incompressible bytes
// without a search: it must pass random bytes and nothing that repeats.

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

struct ProbeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool incompressible;
};

TEST(StoreProbe, PassesOnlyBytesThatNeitherSkewNorRepeat)
{
    const ProbeCase cases[] = {
        {"random", makeData(DataKind::Random, kProbeBytes), true},
        {"random_block", makeData(DataKind::Random, 65535, 7), true},
        // What the first quarter holds says only what the whole can no longer reach.
        {"even_only_as_a_whole", evenOnlyAsAWhole(kProbeBytes), true},
        {"even_only_as_a_whole_block", evenOnlyAsAWhole(65535), true},
        {"text", makeData(DataKind::Text, kProbeBytes), false},
        {"runs", makeData(DataKind::Runs, kProbeBytes), false},
        // Even byte counts, but every string recurs: only the repeat check sees it.
        {"random_repeated", twice(makeData(DataKind::Random, kProbeBytes / 2)), false},
        {"counting", countingBytes(kProbeBytes), false},
        {"random_too_short", makeData(DataKind::Random, 1000), false},
    };
    for (const ProbeCase& c : cases)
        EXPECT_EQ(looksIncompressible(c.bytes.data(), c.bytes.size()), c.incompressible) << c.name;
}

}  // namespace
}  // namespace lzh::test
