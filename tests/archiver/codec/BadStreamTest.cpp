// Corrupt streams must end in BadData: never a crash, a hang, a read past
// the packed size or a byte past the original size.

#include "CorpusArchive.h"
#include "Codec.h"
#include "TestBits.h"
#include "TestData.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <functional>

namespace lzh::test {
namespace {

// One -lh5- block of two codes, literal 'A' then a match of 3 bytes with
// position code `positionCode` (0: distance 1, 1: distance 2).
//   T: lengths 0,0,1,1 (codes 2 and 3, one bit each)
//   C: 65 zeros, 'A' = 1, 190 zeros, 256 = 1 (both one bit)
//   P: single symbol positionCode
void twoCodeBlock(TestBits& b, unsigned positionCode)
{
    b.put(16, 2);
    b.put(5, 4).smallLength(0).smallLength(0).smallLength(1).put(2, 0).smallLength(1);
    b.put(9, 257);
    b.put(1, 0).put(9, 65 - 20);   // zero run of 65
    b.put(1, 1);                   // 'A': length 1
    b.put(1, 0).put(9, 190 - 20);  // zero run of 190
    b.put(1, 1);                   // 256: length 1
    b.put(4, 0).put(4, positionCode);
    b.put(1, 0).put(1, 1);  // 'A', match
}

TEST(HandBuiltStream, TwoCodeBlockDecodesToItsBytes)
{
    TestBits bits;
    twoCodeBlock(bits, 0);
    const auto packed = bits.bytes();
    MemorySource source(packed);
    VectorSink sink;
    ASSERT_EQ(decode(Method::Lh5, source, packed.size(), 4, sink), CodecResult::Ok);
    EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), "AAAA");
}

// One -lh5- block whose table C gives all 256 bytes 8-bit codes and sends no
// match code, so its codes are the bytes themselves (as encoders send
// incompressible data): T holds the single symbol 10 (length 8), so each of
// the 256 lengths takes no bits; P the single symbol 0.
void verbatimBlock(TestBits& b, const std::uint8_t* bytes, unsigned count)
{
    b.put(16, count);
    b.put(5, 0).put(5, 10);
    b.put(9, 256);
    b.put(4, 0).put(4, 0);
    for (unsigned i = 0; i < count; ++i)
        b.put(8, bytes[i]);
}

// Verbatim blocks of lengths around the seven bytes taken per step, at odd
// bit offsets, between ordinary blocks, across the reader's buffer and the
// output chunk, read whole and in small pieces; cut short, they are bad data.
TEST(HandBuiltStream, VerbatimBlocksDecodeToTheirBytes)
{
    const auto random = makeData(DataKind::Random, 3 * 65535, 5);
    TestBits bits;
    std::vector<std::uint8_t> expected;
    std::size_t used = 0;
    for (unsigned count : {1u, 6u, 7u, 8u, 13u, 1000u, 65535u, 65535u, 40000u}) {
        verbatimBlock(bits, random.data() + used, count);
        expected.insert(expected.end(), random.begin() + static_cast<std::ptrdiff_t>(used),
                        random.begin() + static_cast<std::ptrdiff_t>(used + count));
        used += count;
        twoCodeBlock(bits, 0);
        expected.insert(expected.end(), {'A', 'A', 'A', 'A'});
    }
    const auto packed = bits.bytes();
    for (std::size_t piece : {SIZE_MAX, std::size_t{97}}) {
        MemorySource source(packed, piece);
        VectorSink sink;
        ASSERT_EQ(decode(Method::Lh5, source, packed.size(), expected.size(), sink), CodecResult::Ok) << piece;
        EXPECT_TRUE(sink.bytes == expected) << piece;
    }
    for (std::size_t size : {packed.size() / 3, packed.size() / 2, packed.size() - 5}) {
        MemorySource source(packed);
        VectorSink sink;
        EXPECT_EQ(decode(Method::Lh5, source, size, expected.size(), sink), CodecResult::BadData) << size;
        EXPECT_LE(source.consumed(), size);
    }
}

// The codes of the fresh -lh2- literal/length tree: 286 leaves of weight 1
// paired in order, so leaf x hangs below node 286 + x / 2 on side x & 1,
// up to the root 570.
constexpr std::uint32_t kLh2FreshCodeA = 0b00000101;       // 'A'
constexpr std::uint32_t kLh2FreshCodeMatch3 = 0b11000100;  // 256: a match of 3 bytes
constexpr std::uint32_t kLh2FreshCodeLong = 0b11100001;    // 285: 32 + 8 bits

// One -lh3- block of codes that are all one bit: 'A' (0) and a match of
// 3 bytes (1), positions in the fixed code, whose symbol 0 is "00".
void lh3OneBitBlock(TestBits& b, unsigned codes)
{
    b.put(16, codes);
    for (unsigned symbol = 0; symbol < 286; ++symbol)
        if (symbol == 'A' || symbol == 256)
            b.put(1, 1).put(4, 0);  // length 1
        else
            b.put(1, 0);
    b.put(1, 0);  // fixed position code
}

TEST(HandBuiltStream, Lh2FreshTreeCodeDecodesToItsByte)
{
    TestBits bits;
    bits.put(8, kLh2FreshCodeA);
    const auto packed = bits.bytes();
    MemorySource source(packed);
    VectorSink sink;
    ASSERT_EQ(decode(Method::Lh2, source, packed.size(), 1, sink), CodecResult::Ok);
    EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), "A");
}

TEST(HandBuiltStream, Lh3OneBitBlockDecodesToItsBytes)
{
    TestBits bits;
    lh3OneBitBlock(bits, 2);
    bits.put(1, 0).put(1, 1).put(2, 0).put(6, 0);  // 'A', match at distance 1
    const auto packed = bits.bytes();
    MemorySource source(packed);
    VectorSink sink;
    ASSERT_EQ(decode(Method::Lh3, source, packed.size(), 4, sink), CodecResult::Ok);
    EXPECT_EQ(std::string(sink.bytes.begin(), sink.bytes.end()), "AAAA");
}

struct BadStream {
    const char* name;
    std::function<void(TestBits&)> build;
    std::uint64_t originalSize;
    Method method = Method::Lh5;
};

// C single symbol 'A' and nothing else: the start of rows that break table P.
void singleLiteralTables(TestBits& b)
{
    b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 'A');
}

const BadStream kBadStreams[] = {
    {"block_of_zero_codes", [](TestBits& b) { b.put(16, 0); }, 10},
    {"length_table_count_above_19", [](TestBits& b) { b.put(16, 1).put(5, 20); }, 1},
    {"length_table_single_symbol_above_18", [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 19); }, 1},
    {"length_table_oversubscribed",
     [](TestBits& b) { b.put(16, 1).put(5, 3).smallLength(1).smallLength(1).smallLength(1).put(2, 0); }, 1},
    {"length_table_length_above_16", [](TestBits& b) { b.put(16, 1).put(5, 2).smallLength(17).smallLength(1); }, 1},
    {"literal_table_count_above_510", [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 3).put(9, 511); }, 1},
    {"literal_table_single_symbol_above_509",
     [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 510); }, 1},
    // T's single code 2 takes no bits: the first run is 20 + 9 bits, past a count of 10.
    {"literal_table_zero_run_past_count", [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 2).put(9, 10).put(9, 0); },
     1},
    // T's single code 3 gives every c-length 1: three codes of one bit.
    {"literal_table_oversubscribed", [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 3).put(9, 3); }, 1},
    {"position_table_count_above_14",
     [](TestBits& b) {
         singleLiteralTables(b);
         b.put(4, 15);
     },
     1},
    {"position_table_single_symbol_above_13",
     [](TestBits& b) {
         singleLiteralTables(b);
         b.put(4, 0).put(4, 14);
     },
     1},
    {"position_table_oversubscribed",
     [](TestBits& b) {
         singleLiteralTables(b);
         b.put(4, 3).smallLength(1).smallLength(1).smallLength(1);
     },
     1},
    {"match_before_the_first_byte",
     [](TestBits& b) { b.put(16, 1).put(5, 0).put(5, 0).put(9, 0).put(9, 256).put(4, 0).put(4, 0); }, 3},
    {"match_beyond_what_was_output", [](TestBits& b) { twoCodeBlock(b, 1); }, 4},
    // Table C leaves codes unassigned (one length of 2); the data uses one.
    {"code_outside_an_incomplete_table",
     [](TestBits& b) {
         b.put(16, 1).put(5, 0).put(5, 4);  // T: single code 4 = c-length 2
         b.put(9, 1).put(4, 0).put(4, 0);   // C: symbol 0 with a 2-bit code "00"; P: single 0
         b.put(2, 3);                       // "11": not a code
     },
     1},
    {"stream_of_nothing", [](TestBits&) {}, 1},

    {"lh2_stream_of_nothing", [](TestBits&) {}, 1, Method::Lh2},
    // The lone position symbol takes no bits; distance 1 with nothing out yet.
    {"lh2_match_before_the_first_byte", [](TestBits& b) { b.put(8, kLh2FreshCodeMatch3).put(6, 0); }, 3, Method::Lh2},
    {"lh2_match_beyond_what_was_output", [](TestBits& b) { b.put(8, kLh2FreshCodeA).put(8, 0b11000100).put(6, 1); }, 4,
     Method::Lh2},
    {"lh2_match_longer_than_256", [](TestBits& b) { b.put(8, kLh2FreshCodeLong).put(8, 255).put(6, 0); }, 300,
     Method::Lh2},

    {"lh3_stream_of_nothing", [](TestBits&) {}, 1, Method::Lh3},
    {"lh3_block_of_zero_codes", [](TestBits& b) { b.put(16, 0); }, 10, Method::Lh3},
    // Three lengths of 1 mark a single symbol: 9 bits name it.
    {"lh3_literal_single_symbol_above_285",
     [](TestBits& b) { b.put(16, 1).put(5, 0b10000).put(5, 0b10000).put(5, 0b10000).put(9, 286); }, 1, Method::Lh3},
    {"lh3_literal_table_oversubscribed",
     [](TestBits& b) {
         b.put(16, 1).put(5, 0b10000).put(5, 0b10000).put(5, 0b10001);  // lengths 1, 1, 2
         for (unsigned symbol = 3; symbol < 286; ++symbol)
             b.put(1, 0);
     },
     1, Method::Lh3},
    {"lh3_position_table_oversubscribed",
     [](TestBits& b) {
         b.put(16, 1).put(5, 0b10000).put(5, 0b10000).put(5, 0b10000).put(9, 'A');
         b.put(1, 1).put(4, 1).put(4, 1).put(4, 2);  // P lengths 1, 1, 2
         for (unsigned symbol = 3; symbol < 128; ++symbol)
             b.put(4, 0);
     },
     1, Method::Lh3},
    {"lh3_match_before_the_first_byte",
     [](TestBits& b) {
         lh3OneBitBlock(b, 1);
         b.put(1, 1).put(2, 0).put(6, 0);
     },
     3, Method::Lh3},
    {"lh3_match_beyond_what_was_output",
     [](TestBits& b) {
         lh3OneBitBlock(b, 2);
         b.put(1, 0).put(1, 1).put(2, 0).put(6, 1);
     },
     4, Method::Lh3},
    {"lh3_match_longer_than_256",
     [](TestBits& b) {
         b.put(16, 1).put(5, 0b10000).put(5, 0b10000).put(5, 0b10000).put(9, 285);  // single symbol 285
         b.put(1, 0).put(8, 255).put(2, 0).put(6, 0);
     },
     300, Method::Lh3},
    // Table C gives only symbol 0 a code ("0"); the data sends "1".
    {"lh3_code_outside_an_incomplete_table",
     [](TestBits& b) {
         b.put(16, 1).put(5, 0b10000);
         for (unsigned symbol = 1; symbol < 286; ++symbol)
             b.put(1, 0);
         b.put(1, 0).put(1, 1);
     },
     1, Method::Lh3},
};

class BadStreams : public ::testing::TestWithParam<BadStream> {};

TEST_P(BadStreams, DecodeReportsBadData)
{
    TestBits bits;
    GetParam().build(bits);
    const auto packed = bits.bytes();
    MemorySource source(packed);
    VectorSink sink;
    EXPECT_EQ(decode(GetParam().method, source, packed.size(), GetParam().originalSize, sink), CodecResult::BadData);
    EXPECT_LE(sink.bytes.size(), GetParam().originalSize);
}

INSTANTIATE_TEST_SUITE_P(Codec, BadStreams, ::testing::ValuesIn(kBadStreams),
                         [](const auto& row) { return std::string(row.param.name); });

struct PackedMember {
    Method method;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> original;
};

PackedMember encoded(Method method, std::size_t size)
{
    PackedMember m{method, {}, makeData(DataKind::Text, size, 3)};
    MemorySource source(m.original);
    VectorSink sink;
    std::uint64_t packedSize = 0;
    EXPECT_EQ(encode(method, source, m.original.size(), sink, packedSize), CodecResult::Ok);
    m.packed = sink.bytes;
    return m;
}

// The first member of a corpus archive with its original bytes.
PackedMember corpusMember(const std::string& path)
{
    const auto archive = readFile(std::string(KAVRUN_LZH_CORPUS) + "/" + path);
    const CorpusMember c = listMembers(archive).at(0);
    PackedMember m{*methodOf(c.method),
                   {archive.begin() + static_cast<std::ptrdiff_t>(c.dataOffset),
                    archive.begin() + static_cast<std::ptrdiff_t>(c.dataOffset + c.packedSize)},
                   {}};
    MemorySource source(m.packed);
    VectorSink sink;
    EXPECT_EQ(decode(m.method, source, m.packed.size(), c.originalSize, sink), CodecResult::Ok);
    m.original = sink.bytes;
    return m;
}

std::vector<PackedMember> truncationSubjects()
{
    return {encoded(Method::Lh5, 3000),
            encoded(Method::Lh7, 5000),
            corpusMember("lharc113/lh1.lzh"),
            corpusMember("larc333/lz5.lzs"),
            corpusMember("generated/lzs/lzs.lzs"),
            corpusMember("unlha32/lh2.lzh"),
            corpusMember("unlha32/lh3.lzh")};
}

// Every prefix of a stream is a stream that ends early. The source holds the
// whole stream, so reading past packedSize would go unnoticed but for the count.
TEST(TruncatedStreams, EveryPrefixIsBadDataAndNoByteBeyondItIsRead)
{
    for (const PackedMember& m : truncationSubjects()) {
        ASSERT_FALSE(m.packed.empty());
        const std::size_t step = std::max<std::size_t>(1, m.packed.size() / 400);
        for (std::size_t size = 0; size < m.packed.size(); size += step) {
            MemorySource source(m.packed, 97);
            VectorSink sink;
            ASSERT_EQ(decode(m.method, source, size, m.original.size(), sink), CodecResult::BadData)
                << static_cast<int>(m.method) << " prefix " << size;
            EXPECT_LE(source.consumed(), size);
            EXPECT_LE(sink.bytes.size(), m.original.size());
        }
    }
}

TEST(DecodeLimits, WritesNoMoreThanTheOriginalSize)
{
    for (const PackedMember& m : truncationSubjects()) {
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, m.original.size() / 2, m.original.size() - 1}) {
            MemorySource source(m.packed);
            VectorSink sink;
            ASSERT_EQ(decode(m.method, source, m.packed.size(), size, sink), CodecResult::Ok);
            EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), m.original.begin()));
            EXPECT_EQ(sink.bytes.size(), size);
        }
        // Asking for more than the stream holds runs it past its end.
        MemorySource source(m.packed);
        VectorSink sink;
        EXPECT_EQ(decode(m.method, source, m.packed.size(), m.original.size() + 1000, sink), CodecResult::BadData);
    }
}

TEST(DecodeLimits, ReportsFailingSourceAndSink)
{
    const PackedMember m = encoded(Method::Lh6, 400000);
    {
        MemorySource source(m.packed);
        source.failAt(m.packed.size() / 2);
        VectorSink sink;
        EXPECT_EQ(decode(m.method, source, m.packed.size(), m.original.size(), sink), CodecResult::ReadError);
    }
    {
        MemorySource source(m.packed);
        VectorSink sink(1000);
        EXPECT_EQ(decode(m.method, source, m.packed.size(), m.original.size(), sink), CodecResult::WriteError);
    }
    {
        // A stored member whose data ends early.
        MemorySource source(m.original);
        VectorSink sink;
        EXPECT_EQ(decode(Method::Lh0, source, 10, 20, sink), CodecResult::BadData);
    }
}

// Random bytes as a stream of every method: any verdict, but within bounds.
TEST(GarbageStreams, StayWithinTheirBounds)
{
    for (Method method : {Method::Lh1, Method::Lh2, Method::Lh3, Method::Lh4, Method::Lh5, Method::Lh6, Method::Lh7,
                          Method::Lhx, Method::Lzs, Method::Lz5}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const auto packed = makeData(DataKind::Random, 50 + seed * 37, seed);
            MemorySource source(packed);
            VectorSink sink;
            const CodecResult result = decode(method, source, packed.size(), 5000, sink);
            EXPECT_TRUE(result == CodecResult::Ok || result == CodecResult::BadData);
            EXPECT_EQ(sink.bytes.size() == 5000, result == CodecResult::Ok);
            EXPECT_LE(source.consumed(), packed.size());
        }
    }
}

}  // namespace
}  // namespace lzh::test
