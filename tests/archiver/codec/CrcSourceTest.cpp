// The CRC of an input checked in pieces: combining the pieces' CRCs gives the
// CRC of the whole, wherever the input is cut and however long the pieces.

#include "CrcSource.h"
#include "TestData.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace lzh::test {
namespace {

TEST(CrcCombine, AgreesWithTheCrcOfTheWhole)
{
    const auto data = makeData(DataKind::Random, 3 << 20, 5);
    const std::uint16_t whole = crc16(data.data(), data.size());
    // Cuts at both ends, inside the first eight bytes, at odd places and
    // at the size of a 1 MiB chunk.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4099}, std::size_t{1} << 20,
                            data.size() - 3, data.size()}) {
        const std::uint16_t first = crc16(data.data(), cut);
        const std::uint16_t second = crc16(data.data() + cut, data.size() - cut);
        EXPECT_EQ(crc16Combine(first, second, data.size() - cut), whole) << "cut at " << cut;
    }
}

TEST(CrcCombine, JoinsManyPiecesInOrder)
{
    const auto data = makeData(DataKind::Text, 1 << 20, 9);
    std::uint16_t joined = 0;
    for (std::size_t at = 0, piece = 1; at < data.size(); at += piece, piece = piece * 3 + 1) {
        const std::size_t size = std::min(piece, data.size() - at);
        joined = crc16Combine(joined, crc16(data.data() + at, size), size);
    }
    EXPECT_EQ(joined, crc16(data.data(), data.size()));
}

TEST(CrcSource, KeepsTheCrcOfWhatPassed)
{
    const auto data = makeData(DataKind::Text, 10000);
    MemorySource inner(data, 333);
    CrcSource checked(inner);
    std::vector<std::uint8_t> buffer(data.size());
    std::size_t got = 0;
    while (got < data.size()) {
        const std::ptrdiff_t n = checked.read(buffer.data() + got, 1000);
        ASSERT_GT(n, 0);
        got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(checked.crc(), crc16(data.data(), data.size()));
}

}  // namespace
}  // namespace lzh::test
