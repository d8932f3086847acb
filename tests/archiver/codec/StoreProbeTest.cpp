// The probe that lets the encoder and the archiver pass incompressible bytes
// without a search: it must pass random bytes and nothing that repeats.

#include "StoreProbe.h"
#include "TestData.h"

#include <gtest/gtest.h>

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
