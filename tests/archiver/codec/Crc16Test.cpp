// The CRC against the published check value and against a plain bit-by-bit
// loop, over lengths and splits that cross the table loop's sixteen-byte steps
// and the folding loop's 16- and 64-byte steps; both ways must agree.

#include "Crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lzh::test {
namespace {

std::uint16_t bitwiseCrc(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

std::uint16_t bitwiseCrc(const std::vector<std::uint8_t>& data)
{
    return bitwiseCrc(data.data(), data.size());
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

// Every way this CPU has, on every length from 0 to 600 (each step and tail
// of the folding loops), at each alignment of a 16-byte load, continuing from
// several CRCs; then a few long inputs.
TEST(Crc16, EveryWayAgreesOnLengthsAlignmentsAndStartValues)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> data(70000 + 16);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 600; ++size)
        sizes.push_back(size);
    for (std::size_t size : {1023u, 4096u, 65536u + 5u, 70000u})
        sizes.push_back(size);
    for (const auto& [name, way] : crc16Ways())
        for (std::size_t size : sizes)
            for (std::size_t offset : {0u, 1u, 7u, 15u})
                for (std::uint16_t start : {std::uint16_t{0}, std::uint16_t{0x0001}, std::uint16_t{0xFFFF},
                                            static_cast<std::uint16_t>(random())}) {
                    const std::uint16_t expected = bitwiseCrc(data.data() + offset, size, start);
                    ASSERT_EQ(way(data.data() + offset, size, start), expected)
                        << name << " size " << size << " offset " << offset << " start " << start;
                }
}

}  // namespace
}  // namespace lzh::test
