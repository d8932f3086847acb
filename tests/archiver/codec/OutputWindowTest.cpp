// Match copies by whole words against a byte-by-byte copy, for every
// distance that picks another way through copyMatch (a repeated byte, short
// periods, word sizes and their overlaps) and lengths around each word step.

#include "OutputWindow.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lzh::test {
namespace {

TEST(CopyMatch, EqualsByteCopyForShortDistancesAndAllLengths)
{
    std::mt19937 random(3);
    constexpr std::size_t kHistory = 64;
    for (std::size_t distance = 1; distance <= 40; ++distance)
        for (std::size_t length = 1; length <= 260; ++length) {
            std::vector<std::uint8_t> expected(kHistory + length + OutputWindow::kSlack);
            for (auto& b : expected)
                b = static_cast<std::uint8_t>(random());
            std::vector<std::uint8_t> actual = expected;
            for (std::size_t i = kHistory; i < kHistory + length; ++i)
                expected[i] = expected[i - distance];
            std::uint8_t* const out = actual.data() + kHistory;
            ASSERT_EQ(OutputWindow::copyMatch(out, distance, length), out + length);
            ASSERT_TRUE(std::equal(actual.begin(), actual.begin() + static_cast<std::ptrdiff_t>(kHistory + length),
                                   expected.begin()))
                << "distance " << distance << " length " << length;
        }
}

}  // namespace
}  // namespace lzh::test
