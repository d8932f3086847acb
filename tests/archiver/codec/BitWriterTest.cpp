// Joining streams: another stream's bits appended at every bit offset, over
// lengths around the writer's word steps and its buffer, against the same
// bits put one at a time.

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

}  // namespace
}  // namespace lzh::test
