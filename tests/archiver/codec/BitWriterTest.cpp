// Joining streams: another stream's bits appended at every bit offset, over
// lengths around the writer's word steps and its buffer, against the same
// bits put one at a time; and puts in bursts against plain puts.

#include "BitWriter.h"
#include "TestData.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

namespace lzh::test {
namespace {

TEST(BitWriter, PutStreamEqualsPuttingEachBit)
{
    const auto stream = makeData(DataKind::Random, 70000, 3);
    for (unsigned offset = 0; offset < 40; ++offset) {
        for (std::uint64_t bits : {0u, 1u, 7u, 8u, 31u, 63u, 64u, 65u, 200u, 70000u * 8 - 5}) {
            VectorSink joined;
            VectorSink single;
            BitWriter fast(joined);
            BitWriter slow(single);
            for (unsigned i = 0; i < offset; ++i) {
                fast.put(1, i % 3 == 0);
                slow.put(1, i % 3 == 0);
            }
            fast.putStream(stream.data(), bits);
            for (std::uint64_t i = 0; i < bits; ++i)
                slow.put(1, (stream[i / 8] >> (7 - i % 8)) & 1);
            // A word after the stream: what follows a join lines up too.
            fast.put(32, 0xA5C3F00Fu);
            slow.put(32, 0xA5C3F00Fu);
            EXPECT_EQ(fast.bitCount(), slow.bitCount());
            ASSERT_TRUE(fast.finish());
            ASSERT_TRUE(slow.finish());
            ASSERT_TRUE(joined.bytes == single.bytes) << "offset " << offset << ", " << bits << " bits";
        }
    }
}

// Bursts, each ending somewhere inside a word, over several 64 KiB
// buffers, against the same values put one at a time; a burst puts two
// values at once as one of up to 56 bits as well.
TEST(BitWriter, BurstEqualsPut)
{
    const auto values = makeData(DataKind::Random, 400000, 7);
    VectorSink burstSink;
    VectorSink plainSink;
    BitWriter bursts(burstSink);
    BitWriter plain(plainSink);
    std::size_t next = 0;
    for (unsigned round = 0; next + 10 < values.size(); ++round) {
        // The value of 0..28 bits at `at`.
        auto valueAt = [&](std::size_t at, unsigned& n) {
            n = values[at] % 29;
            std::uint32_t value = 0;
            for (int i = 1; i <= 4; ++i)
                value = value << 8 | values[at + static_cast<std::size_t>(i)];
            return value & ((1u << n) - 1);
        };
        const std::size_t runLength = 1 + round % 97;
        {
            BitWriter::Burst burst(bursts);
            for (std::size_t k = 0; k < runLength && next + 10 < values.size(); ++k) {
                unsigned n = 0;
                const std::uint32_t value = valueAt(next, n);
                plain.put(n, value);
                if (k % 2 == 0) {
                    burst.put(n, value);
                    next += 5;
                    continue;
                }
                unsigned n2 = 0;
                const std::uint32_t value2 = valueAt(next + 5, n2);
                plain.put(n2, value2);
                burst.put(n + n2, std::uint64_t{value} << n2 | value2);
                next += 10;
            }
        }
        // Between bursts the writer itself goes on where the burst ended.
        bursts.put(3, round % 8);
        plain.put(3, round % 8);
    }
    EXPECT_EQ(bursts.bitCount(), plain.bitCount());
    ASSERT_TRUE(bursts.finish());
    ASSERT_TRUE(plain.finish());
    EXPECT_GT(plainSink.bytes.size(), std::size_t{2} << 16);  // bursts crossed full buffers
    EXPECT_TRUE(burstSink.bytes == plainSink.bytes);
}

}  // namespace
}  // namespace lzh::test
