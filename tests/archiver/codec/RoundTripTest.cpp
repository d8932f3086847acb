// Encode then decode across the sizes where the window, the block and the
// buffers change over, and compare what comes back with what went in.

#include "BitReader.h"
#include "BlockDecoder.h"
#include "BlockEncoder.h"
#include "Codec.h"
#include "Crc16.h"
#include "OutputWindow.h"
#include "TestData.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>

namespace lzh::test {
namespace {

struct RoundTripCase {
    const char* name;
    Method method;
    DataKind kind;
    std::size_t size;
    Effort effort = Effort::Normal;
};

// A member of random bytes encodes as one literal per byte, so 65535 bytes
// fill one block exactly and 65536 start a second.
constexpr std::size_t kBlock = 65535;

const RoundTripCase kCases[] = {
    {"lh5_empty", Method::Lh5, DataKind::Random, 0},
    {"lh5_one_byte", Method::Lh5, DataKind::Random, 1},
    {"lh5_two_bytes", Method::Lh5, DataKind::Text, 2},
    // Below 4 KiB the chains hash on fewer bits.
    {"lh5_text_below_4k", Method::Lh5, DataKind::Text, 4095},
    {"lh5_window_minus_1", Method::Lh5, DataKind::Text, 8191},
    {"lh5_window", Method::Lh5, DataKind::Text, 8192},
    {"lh5_window_plus_1", Method::Lh5, DataKind::Text, 8193},
    {"lh5_block_minus_1", Method::Lh5, DataKind::Random, kBlock - 1},
    {"lh5_block", Method::Lh5, DataKind::Random, kBlock},
    {"lh5_block_plus_1", Method::Lh5, DataKind::Random, kBlock + 1},
    {"lh5_runs", Method::Lh5, DataKind::Runs, 300000},
    // The lazy parse's path ends every match the parse took at the end of
    // its 65535 positions, the matches extended back to it included.
    {"lh5_text_parse_end_plus_1", Method::Lh5, DataKind::Text, kBlock + 1},
    {"lh5_runs_parse_end_plus_1", Method::Lh5, DataKind::Runs, kBlock + 1},
    {"lh5_text_mib", Method::Lh5, DataKind::Text, 3 << 20},
    // Below 4 KiB (-lh5-) and 16 KiB (-lh7-) the trees hash on fewer bits.
    {"lh5_best_text_below_4k", Method::Lh5, DataKind::Text, 4095, Effort::Best},
    {"lh5_best_window_plus_1", Method::Lh5, DataKind::Text, 8193, Effort::Best},
    {"lh5_best_runs", Method::Lh5, DataKind::Runs, 300000, Effort::Best},
    {"lh5_best_text_mib", Method::Lh5, DataKind::Text, 3 << 20, Effort::Best},
    {"lh5_mixed_mib", Method::Lh5, DataKind::Mixed, 2 << 20},
    {"lh5_skewed_mixed_mib", Method::Lh5, DataKind::SkewedMixed, 1 << 20},
    {"lh5_best_skewed_mixed_mib", Method::Lh5, DataKind::SkewedMixed, 1 << 20, Effort::Best},
    {"lh6_skewed_mixed_mib", Method::Lh6, DataKind::SkewedMixed, 1 << 20},
    {"lh7_best_skewed_mixed_mib", Method::Lh7, DataKind::SkewedMixed, 1 << 20, Effort::Best},
    {"lh5_best_mixed_mib", Method::Lh5, DataKind::Mixed, 2 << 20, Effort::Best},
    {"lh5_turns", Method::Lh5, DataKind::Turns, 500000},
    {"lh4_window_plus_1", Method::Lh4, DataKind::Text, 4097},
    {"lh4_text", Method::Lh4, DataKind::Text, 200000},
    {"lh6_window_minus_1", Method::Lh6, DataKind::Text, 32767},
    {"lh6_window_plus_1", Method::Lh6, DataKind::Text, 32769},
    {"lh6_random_mib", Method::Lh6, DataKind::Random, 2 << 20},
    {"lh7_one_byte", Method::Lh7, DataKind::Runs, 1},
    {"lh7_window_minus_1", Method::Lh7, DataKind::Text, 65535},
    {"lh7_window_plus_1", Method::Lh7, DataKind::Text, 65537},
    {"lh7_runs_mib", Method::Lh7, DataKind::Runs, 4 << 20},
    {"lh7_text_mib", Method::Lh7, DataKind::Text, 5 << 20},
    {"lh7_mixed_mib", Method::Lh7, DataKind::Mixed, 3 << 20},
    {"lh7_best_text_below_16k", Method::Lh7, DataKind::Text, 16383, Effort::Best},
    {"lh7_best_window_plus_1", Method::Lh7, DataKind::Text, 65537, Effort::Best},
    {"lh7_best_mixed_mib", Method::Lh7, DataKind::Mixed, 3 << 20, Effort::Best},
    {"lh7_best_turns", Method::Lh7, DataKind::Turns, 500000, Effort::Best},
    {"lhx_text_mib", Method::Lhx, DataKind::Text, 3 << 20},
    {"lh0_text", Method::Lh0, DataKind::Text, 100000},
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, DecodesToTheInput)
{
    const RoundTripCase& c = GetParam();
    const auto input = makeData(c.kind, c.size);
    // Odd piece sizes make every source read end somewhere inside a symbol.
    MemorySource source(input, 4093);
    VectorSink packed;
    std::uint64_t packedSize = 0;
    std::uint16_t crc = 0;
    ASSERT_EQ(encode(c.method, source, input.size(), packed, packedSize, UINT64_MAX, c.effort, &crc), CodecResult::Ok);
    ASSERT_EQ(packedSize, packed.bytes.size());
    // The encoder's threads check the input in pieces.
    EXPECT_EQ(crc, crc16(input.data(), input.size()));

    MemorySource packedSource(packed.bytes, 777);
    VectorSink output;
    ASSERT_EQ(decode(c.method, packedSource, packedSize, input.size(), output), CodecResult::Ok);
    EXPECT_TRUE(output.bytes == input);
    EXPECT_EQ(packedSource.consumed(), packedSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Inputs over two 1 MiB chunks are encoded on worker threads; both paths
// must stop early, and both must report a failing source or sink.
class EncodePath : public ::testing::TestWithParam<std::size_t> {};
// The threads read up to 27 chunks (about 25 MiB, with ten workers) ahead: a
// chunked input that stops early is longer than that.
class EncodeStop : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EncodeStop, StopsSoonAfterTheOutputOutgrowsTheLimit)
{
    const auto input = makeData(DataKind::Random, GetParam());
    MemorySource source(input);
    VectorSink packed;
    std::uint64_t packedSize = 0;
    const std::uint64_t limit = 100000;
    ASSERT_EQ(encode(Method::Lh5, source, input.size(), packed, packedSize, limit), CodecResult::Ok);
    EXPECT_GT(packedSize, limit);
    EXPECT_EQ(packedSize, packed.bytes.size());
    EXPECT_LT(source.consumed(), input.size());
}

TEST_P(EncodePath, ReportsFailingSourceAndSink)
{
    const auto input = makeData(DataKind::Text, GetParam());
    std::uint64_t packedSize = 0;
    {
        MemorySource source(input);
        source.failAt(input.size() / 2);
        VectorSink packed;
        EXPECT_EQ(encode(Method::Lh5, source, input.size(), packed, packedSize), CodecResult::ReadError);
    }
    {
        MemorySource source(input);
        VectorSink packed(1000);
        EXPECT_EQ(encode(Method::Lh5, source, input.size(), packed, packedSize), CodecResult::WriteError);
    }
    {
        // The source ends before the promised size.
        MemorySource source(input);
        VectorSink packed;
        EXPECT_EQ(encode(Method::Lh7, source, input.size() + 10, packed, packedSize), CodecResult::ReadError);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodePath, ::testing::Values(std::size_t{1} << 20, std::size_t{8} << 20),
                         [](const auto& row) { return row.param > (2u << 20) ? "chunked" : "single"; });
INSTANTIATE_TEST_SUITE_P(Sizes, EncodeStop, ::testing::Values(std::size_t{1} << 20, std::size_t{32} << 20),
                         [](const auto& row) { return row.param > (2u << 20) ? "chunked" : "single"; });

TEST(Encode, CompressesTextBelowHalf)
{
    const auto input = makeData(DataKind::Text, 1 << 20);
    for (Method method : {Method::Lh5, Method::Lh6, Method::Lh7}) {
        MemorySource source(input);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        ASSERT_EQ(encode(method, source, input.size(), packed, packedSize), CodecResult::Ok);
        EXPECT_LT(packedSize, input.size() / 2);
    }
}

// Every build of the block decoder this CPU can run gives the input back,
// over members that take each of its paths: literals and matches, blocks of
// incompressible bytes sent verbatim, and the checked loop at the ends of the
// reader's buffer (fed in small pieces), the output chunk and the member.
TEST(BlockDecoderWays, EveryWayDecodesTheInput)
{
    struct Member {
        Method method;
        DataKind kind;
        std::size_t size;
    };
    for (const Member& m :
         {Member{Method::Lh5, DataKind::Mixed, 1 << 20}, Member{Method::Lh5, DataKind::Random, 200000},
          Member{Method::Lh7, DataKind::Text, 300000}, Member{Method::Lh4, DataKind::Runs, 100000}}) {
        const auto input = makeData(m.kind, m.size);
        MemorySource source(input);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        ASSERT_EQ(encode(m.method, source, input.size(), packed, packedSize), CodecResult::Ok);
        BlockFormat format{};
        ASSERT_TRUE(blockFormat(m.method, format));
        for (const auto& [name, way] : blockDecoderWays()) {
            MemorySource in(packed.bytes, 1000);
            VectorSink out;
            const auto bits = std::make_unique<BitReader>(in, packed.bytes.size());
            OutputWindow window(windowSize(m.method), out, input.size());
            ASSERT_EQ(way(format, *bits, window), CodecResult::Ok) << name << " method " << static_cast<int>(m.method);
            EXPECT_TRUE(out.bytes == input) << name << " method " << static_cast<int>(m.method);
        }
    }
}

// Random bytes whose only long matches lie exactly `distance` back: the first
// 100 of every 300 bytes are copied from there. Every 40 bytes 8 copied from
// 1000 back keep the encoder's probe from passing the blocks as literals.
std::vector<std::uint8_t> makeFarthestCopies(std::size_t size, std::size_t distance)
{
    auto data = makeData(DataKind::Random, size, 5);
    for (std::size_t p = 1000; p + 8 <= size; p += 40)
        std::copy_n(&data[p - 1000], 8, &data[p]);
    for (std::size_t p = distance; p < size; ++p) {
        if (p % 300 < 100)
            data[p] = data[p - distance];
    }
    return data;
}

// Every vector width of the near-optimal parse's length search this CPU runs
// writes the same bits, for each method and effort that parses near-optimally
// (-lh6- also in Normal), over matches of every length, a segment that
// continues earlier input, text that turns to runs inside a parsed piece, and
// matches from the farthest the window reaches.
TEST(PathWays, EveryWayWritesTheSameOutput)
{
    struct Segment {
        Method method;
        Effort effort;
        DataKind kind;
        std::size_t history;
        std::size_t size;
        std::size_t farthest = 0;  // nonzero: makeFarthestCopies() from this far back instead of kind
    };
    for (const Segment& s : {Segment{Method::Lh7, Effort::Best, DataKind::Mixed, 0, 400000},
                             Segment{Method::Lh7, Effort::Best, DataKind::Turns, 65536, 300000},
                             Segment{Method::Lh5, Effort::Best, DataKind::Text, 8192, 200000},
                             Segment{Method::Lh6, Effort::Normal, DataKind::Runs, 0, 200000},
                             Segment{Method::Lh7, Effort::Best, DataKind::Random, 0, 300000, 65535},
                             Segment{Method::Lh5, Effort::Best, DataKind::Random, 0, 100000, 8191}}) {
        const auto input = s.farthest != 0 ? makeFarthestCopies(s.size, s.farthest) : makeData(s.kind, s.size);
        BlockFormat format{};
        ASSERT_TRUE(blockFormat(s.method, format));
        const auto ways = pathWays();
        PackedBits first;
        ASSERT_EQ(encodeSegment(format, s.effort, input.data(), s.history, input.size(), first, ways.front().way),
                  CodecResult::Ok);
        EXPECT_GT(first.bits, 0u);
        for (const auto& [name, way] : ways) {
            PackedBits packed;
            ASSERT_EQ(encodeSegment(format, s.effort, input.data(), s.history, input.size(), packed, way),
                      CodecResult::Ok);
            EXPECT_EQ(packed.bits, first.bits) << name << " method " << static_cast<int>(s.method);
            EXPECT_TRUE(packed.bytes == first.bytes) << name << " method " << static_cast<int>(s.method);
        }
    }
}

TEST(Encode, RefusesMethodsItDoesNotWrite)
{
    const auto input = makeData(DataKind::Text, 1000);
    MemorySource source(input);
    VectorSink packed;
    std::uint64_t packedSize = 0;
    EXPECT_EQ(encode(Method::Lh1, source, input.size(), packed, packedSize), CodecResult::Unsupported);
}

// Stretches of 50 bytes over four values, and copies of 150 to 349 bytes from
// up to 30000 back with their last byte changed: long matches whose ends
// differ, for the near-optimal parse's trees.
std::vector<std::uint8_t> makeChangedCopies(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data;
    while (data.size() < size) {
        if (data.size() < 5000 || random() % 3 == 0) {
            for (int i = 0; i < 50; ++i)
                data.push_back(static_cast<std::uint8_t>(random() % 4));
            continue;
        }
        const std::size_t from = data.size() - 1 - random() % std::min<std::size_t>(data.size() - 1, 30000);
        const std::size_t length = 150 + random() % 200;
        for (std::size_t i = 0; i < length; ++i)
            data.push_back(data[from + i]);
        data.back() ^= 1;
    }
    data.resize(size);
    return data;
}

// A source may hand out its bytes in any pieces (a pipe: a byte at a time);
// the output must stay the same. The encoder probes each block's bytes before
// it searches them, and the trees of -z order their strings by the bytes
// ahead, also inside a long match, where the lookahead must not run short.
TEST(Encode, OutputDoesNotDependOnTheSourcesPieces)
{
    struct Case {
        Method method;
        Effort effort;
        std::vector<std::uint8_t> input;
    };
    const auto mixed = makeData(DataKind::Mixed, 3 << 19);
    const auto copies = makeChangedCopies(150000, 11);
    for (const Case& c : {Case{Method::Lh5, Effort::Normal, mixed}, Case{Method::Lh7, Effort::Normal, mixed},
                          Case{Method::Lh5, Effort::Best, copies}, Case{Method::Lh7, Effort::Best, copies},
                          Case{Method::Lhx, Effort::Best, copies}}) {
        std::vector<std::uint8_t> first;
        for (std::size_t piece : {c.input.size(), std::size_t{4093}, std::size_t{1}}) {
            MemorySource source(c.input, piece);
            VectorSink packed;
            std::uint64_t packedSize = 0;
            ASSERT_EQ(encode(c.method, source, c.input.size(), packed, packedSize, UINT64_MAX, c.effort),
                      CodecResult::Ok);
            if (first.empty())
                first = packed.bytes;
            else
                EXPECT_TRUE(packed.bytes == first) << "method " << static_cast<int>(c.method) << " effort "
                                                   << static_cast<int>(c.effort) << " pieces of " << piece;
        }
    }
}

// The lazy parse offers the last two bytes of a match it takes the matches
// found where it ends, extended back: right after the encoder's input buffer
// slides, that must still reach two bytes before a match from the far end of
// the window. With whole reads the buffer of this 1 MB input slides in the
// middle of a parse, at the search at 524026; a source handing out small
// pieces has it slide where parses start. The input: windows of random bytes
// (a short copy every 40 bytes keeps them searched) take turns with windows
// of 72-byte units: 24 bytes copied from 8121 back, whose last two also start
// the 46 copied after them from 8191 back, then 2 random bytes. One unit ends
// its first copy at 524026, where the slide is.
TEST(Encode, ExtendsMatchesBackAcrossABufferSlide)
{
    constexpr std::size_t kSize = 1000000, kWindow = 8192, kUnit = 72;
    std::mt19937 random(1);
    std::vector<std::uint8_t> input(kSize);
    for (std::uint8_t& byte : input)
        byte = static_cast<std::uint8_t>(random());
    for (std::size_t p = 1000; p + 8 <= kSize; p += 40)
        std::copy_n(&input[p - 1000], 8, &input[p]);
    for (std::size_t window = kWindow; window + kWindow <= kSize; window += 2 * kWindow) {
        for (std::size_t q = window + 58; q + kUnit <= window + kWindow; q += kUnit) {
            std::copy_n(&input[q + 22 - 8191], 2, &input[q + 22 - 8121]);
            std::copy_n(&input[q - 8121], 24, &input[q]);
            std::copy_n(&input[q + 24 - 8191], 46, &input[q + 24]);
        }
    }
    std::vector<std::uint8_t> whole;
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{kSize}, std::vector<std::size_t>{777, 4093}}) {
        MemorySource source(input, pieces);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        ASSERT_EQ(encode(Method::Lh5, source, input.size(), packed, packedSize), CodecResult::Ok);
        if (whole.empty())
            whole = packed.bytes;
        else
            EXPECT_TRUE(packed.bytes == whole);
        MemorySource packedSource(packed.bytes);
        VectorSink output;
        ASSERT_EQ(decode(Method::Lh5, packedSource, packedSize, input.size(), output), CodecResult::Ok);
        EXPECT_TRUE(output.bytes == input);
    }
}

// The encoder runs one worker per core it may use: allowed one core, it
// must still cut the input where it does with four, and write the same bits.
TEST(Encode, OutputDoesNotDependOnTheCores)
{
    const auto input = makeData(DataKind::Mixed, 6 << 20);
    auto encodeAll = [&] {
        MemorySource source(input);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        EXPECT_EQ(encode(Method::Lh5, source, input.size(), packed, packedSize), CodecResult::Ok);
        return packed.bytes;
    };
    const std::vector<std::uint8_t> manyCores = encodeAll();
    std::vector<std::uint8_t> oneCore;
    std::thread([&] {
        // Threads started from here inherit the one core.
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
        oneCore = encodeAll();
    }).join();
    EXPECT_FALSE(oneCore.empty());
    EXPECT_TRUE(oneCore == manyCores);
}

// The -lh4-/-lh5- parse prices a match by the literal costs of its bytes,
// summed up from the block start as far as a match was last found. Random
// bytes find none: here they run for more than a window up to where the
// encoder's input buffer slides inside a block (the last bytes of the block
// that begins at input 458745, when the source hands out whole reads), so the
// bytes left to sum lie before what the buffer kept.
TEST(Encode, SumsLiteralCostsBeyondTheWindowAcrossABufferSlide)
{
    auto input = makeData(DataKind::Text, 1 << 20, 3);
    const auto random = makeData(DataKind::Random, input.size(), 9);
    std::copy(random.begin() + 505000, random.begin() + 524100, input.begin() + 505000);
    for (Method method : {Method::Lh4, Method::Lh5}) {
        MemorySource source(input);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        ASSERT_EQ(encode(method, source, input.size(), packed, packedSize), CodecResult::Ok);
        MemorySource packedSource(packed.bytes);
        VectorSink output;
        ASSERT_EQ(decode(method, packedSource, packedSize, input.size(), output), CodecResult::Ok);
        EXPECT_TRUE(output.bytes == input);
    }
}

// The reader fills its buffer from the source until it holds a few bytes; a
// read that comes back short (a pipe, the end of a piece of a file) may be
// followed by one that fills all the room asked for.
TEST(Decode, TakesShortReadsFollowedByLongOnes)
{
    const auto input = makeData(DataKind::Text, 300000);
    for (Method method : {Method::Lh5, Method::Lh7}) {
        MemorySource source(input);
        VectorSink packed;
        std::uint64_t packedSize = 0;
        ASSERT_EQ(encode(method, source, input.size(), packed, packedSize), CodecResult::Ok);
        for (const std::vector<std::size_t>& pieces :
             {std::vector<std::size_t>{1, SIZE_MAX}, std::vector<std::size_t>{7, SIZE_MAX, 3, 5}}) {
            MemorySource packedSource(packed.bytes, pieces);
            VectorSink output;
            ASSERT_EQ(decode(method, packedSource, packedSize, input.size(), output), CodecResult::Ok);
            EXPECT_TRUE(output.bytes == input);
        }
    }
}

}  // namespace
}  // namespace lzh::test
