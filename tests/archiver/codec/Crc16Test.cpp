// The slicing CRC against the published check value and against a plain
// bit-by-bit loop, over lengths and splits that cross its eight-byte steps.

#include "Crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lzh::test {
namespace {

std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& data)
{
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

TEST(Crc16, CheckValueOfTheDigits)
{
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(digits, sizeof digits), 0xBB3D);
}

TEST(Crc16, MatchesBitwiseLoopForAnyLengthAndSplit)
{
    std::mt19937 random(7);
    for (std::size_t size : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4099u}) {
        std::vector<std::uint8_t> data(size);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random());
        const std::uint16_t expected = bitwiseCrc(data);
        EXPECT_EQ(crc16(data.data(), data.size()), expected) << size;
        for (std::size_t split : {std::size_t{1}, std::size_t{3}, size / 2}) {
            if (split > size)
                continue;
            Crc16 crc;
            crc.update(data.data(), split);
            crc.update(data.data() + split, size - split);
            EXPECT_EQ(crc.value(), expected) << size << " split " << split;
        }
    }
}

}  // namespace
}  // namespace lzh::test
