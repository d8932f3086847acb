// Code lengths: within the limit, a complete code, and no costlier than
// the best assignment a search over all of them finds. Decode tables: every
// canonical code, short or long, decodes to its symbol.

#include "HuffmanDecoder.h"
#include "HuffmanEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace lzh::test {
namespace {

std::uint64_t totalBits(const std::vector<std::uint32_t>& freq, const std::vector<std::uint8_t>& lengths)
{
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < freq.size(); ++s)
        bits += std::uint64_t{freq[s]} * lengths[s];
    return bits;
}

// Kraft sum of the lengths, as a fraction of 2^16.
std::uint64_t kraft(const std::vector<std::uint8_t>& lengths)
{
    std::uint64_t sum = 0;
    for (std::uint8_t l : lengths)
        if (l)
            sum += std::uint64_t{1} << (16 - l);
    return sum;
}

// The cheapest prefix-code lengths (1..limit each), by trying them all.
std::uint64_t cheapestByExhaustiveSearch(const std::vector<std::uint32_t>& freq, unsigned limit)
{
    std::vector<std::uint8_t> lengths(freq.size());
    std::uint64_t best = UINT64_MAX;
    std::function<void(std::size_t)> visit = [&](std::size_t s) {
        if (s == freq.size()) {
            if (kraft(lengths) <= (1u << 16))
                best = std::min(best, totalBits(freq, lengths));
            return;
        }
        for (unsigned l = 1; l <= limit; ++l) {
            lengths[s] = static_cast<std::uint8_t>(l);
            visit(s + 1);
        }
    };
    visit(0);
    return best;
}

TEST(CodeLengths, AreOptimalUnderTheLimit)
{
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) {
        const unsigned symbols = static_cast<unsigned>(3 + random() % 5);  // 3..7
        const unsigned limit = 3 + random() % 2;                           // 3 or 4: often binding
        std::vector<std::uint32_t> freq(symbols);
        for (auto& f : freq)
            f = static_cast<std::uint32_t>(1 + random() % (round % 2 ? 1000 : 10));
        std::vector<std::uint8_t> lengths(symbols);
        ASSERT_EQ(buildCodeLengths(freq.data(), symbols, limit, lengths.data()), symbols);
        for (std::uint8_t l : lengths)
            EXPECT_LE(l, limit);
        EXPECT_EQ(kraft(lengths), 1u << 16);
        EXPECT_EQ(totalBits(freq, lengths), cheapestByExhaustiveSearch(freq, limit)) << "round " << round;
    }
}

// The cost of an optimal code without a limit: the sum of the merged weights.
std::uint64_t huffmanCost(const std::vector<std::uint32_t>& freq)
{
    std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> queue;
    for (std::uint32_t f : freq)
        if (f)
            queue.push(f);
    std::uint64_t cost = 0;
    while (queue.size() > 1) {
        const std::uint64_t a = queue.top();
        queue.pop();
        const std::uint64_t b = queue.top();
        queue.pop();
        cost += a + b;
        queue.push(a + b);
    }
    return cost;
}

// Alphabets of a block's size, with unused symbols and ties: where the limit
// does not bind, the lengths cost what an optimal code costs.
TEST(CodeLengths, AreOptimalForLargeAlphabets)
{
    std::mt19937 random(11);
    int unbound = 0;
    for (int round = 0; round < 60; ++round) {
        const unsigned symbols = round % 3 == 0 ? 19 : 510;
        std::vector<std::uint32_t> freq(symbols);
        for (auto& f : freq)
            f = static_cast<std::uint32_t>(random() % 4 == 0 ? 0 : 1 + random() % (round % 2 ? 30000 : 8));
        std::vector<std::uint8_t> lengths(symbols);
        buildCodeLengths(freq.data(), symbols, 16, lengths.data());
        for (unsigned s = 0; s < symbols; ++s)
            ASSERT_EQ(lengths[s] == 0, freq[s] == 0) << "round " << round;
        EXPECT_EQ(kraft(lengths), 1u << 16) << "round " << round;
        if (*std::max_element(lengths.begin(), lengths.end()) < 16) {
            ++unbound;
            EXPECT_EQ(totalBits(freq, lengths), huffmanCost(freq)) << "round " << round;
        }
    }
    EXPECT_GT(unbound, 40);  // most rounds take the Huffman path
}

TEST(CodeLengths, SkewedFrequenciesStayWithin16Bits)
{
    // Fibonacci weights would want codes as long as the alphabet.
    std::vector<std::uint32_t> freq(40);
    freq[0] = freq[1] = 1;
    for (std::size_t i = 2; i < 30; ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    std::vector<std::uint8_t> lengths(freq.size());
    EXPECT_EQ(buildCodeLengths(freq.data(), 40, 16, lengths.data()), 30u);
    for (std::size_t s = 0; s < freq.size(); ++s)
        EXPECT_EQ(lengths[s] == 0, freq[s] == 0);
    EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 16);
    EXPECT_EQ(kraft(lengths), 1u << 16);
}

// One table rebuilt for each round, as a block decoder rebuilds it per
// block: what a build leaves must not leak into the next.
TEST(DecodeTable, DecodesEveryCanonicalCode)
{
    std::mt19937 random(9);
    auto table = std::make_unique<HuffmanDecoder<510, 12>>();
    for (int round = 0; round < 20; ++round) {
        std::vector<std::uint32_t> freq(510);
        for (auto& f : freq)
            f = static_cast<std::uint32_t>(
                random() % 3 == 0 ? 0 : 1 + (random() % 4 == 0 ? random() % 100000 : random() % 4));
        std::vector<std::uint8_t> lengths(510);
        buildCodeLengths(freq.data(), 510, 16, lengths.data());
        std::vector<std::uint16_t> codes(510);
        buildCanonicalCodes(lengths.data(), 510, codes.data());
        ASSERT_TRUE(table->build(lengths.data(), 510));
        bool sawLong = false;
        for (unsigned s = 0; s < 510; ++s) {
            if (!lengths[s])
                continue;
            sawLong |= lengths[s] > 12;
            const std::uint64_t bits = (std::uint64_t{codes[s]} << (64 - lengths[s]))
                | ((std::uint64_t{1} << (64 - lengths[s])) - 1);  // ones after the code
            unsigned taken = 0;
            EXPECT_EQ(table->decode(bits, taken), s);
            EXPECT_EQ(taken, lengths[s]);
        }
        if (round == 0) {
            EXPECT_TRUE(sawLong);  // the rows reach into the subtables
        }
    }
}

TEST(DecodeTable, RefusesOversubscribedLengths)
{
    const std::uint8_t lengths[] = {1, 1, 2};
    auto table = std::make_unique<HuffmanDecoder<32, 10>>();
    EXPECT_FALSE(table->build(lengths, 3));
}

}  // namespace
}  // namespace lzh::test
