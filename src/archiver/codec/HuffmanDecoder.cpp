#include "HuffmanDecoder.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace lzh {
namespace {

// Sets `count` entries (a power of two) to `value`, four per store where
// there are four: most codes spread over several entries.
void fillEntries(std::uint32_t* to, std::size_t count, std::uint32_t value)
{
    if (count >= 4) {
        const std::uint32_t four[4] = {value, value, value, value};
        for (std::size_t i = 0; i < count; i += 4)
            std::memcpy(to + i, four, sizeof four);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = value;
    }
}

}  // namespace

template <unsigned kSymbols, unsigned kTableBits>
void HuffmanDecoder<kSymbols, kTableBits>::buildSingle(unsigned symbol)
{
    std::fill_n(m_table, std::size_t{1} << kTableBits, static_cast<std::uint32_t>(symbol) << 16);
}

template <unsigned kSymbols, unsigned kTableBits>
bool HuffmanDecoder<kSymbols, kTableBits>::build(const std::uint8_t* lengths, unsigned count)
{
    // Two histograms, summed after: runs of one length would otherwise make
    // each count wait for the one before.
    unsigned lengthCount[kMaxCodeLength + 1] = {};
    unsigned oddCount[kMaxCodeLength + 1] = {};
    unsigned s = 0;
    for (; s + 1 < count; s += 2) {
        ++lengthCount[lengths[s]];
        ++oddCount[lengths[s + 1]];
    }
    if (s < count)
        ++lengthCount[lengths[s]];
    for (unsigned len = 1; len <= kMaxCodeLength; ++len)
        lengthCount[len] += oddCount[len];
    lengthCount[0] = 0;

    // Kraft check: the codes of each length must fit in what the shorter
    // ones left free.
    std::int32_t left = 1;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        left = (left << 1) - static_cast<std::int32_t>(lengthCount[len]);
        if (left < 0)
            return false;
    }

    // First code of each length; codes of one length are consecutive.
    std::uint32_t nextCode[kMaxCodeLength + 1];
    std::uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
        nextCode[len] = code;
        code = (code + lengthCount[len]) << 1;
    }

    // A complete code (the usual case) writes every entry it can reach, so
    // the tables need no filling with kInvalid first; that fill would cost
    // as much as the build itself.
    const bool complete = left == 0;
    constexpr std::uint32_t invalid = kInvalid << 16;
    if (!complete)
        std::fill_n(m_table, std::size_t{1} << kTableBits, invalid);
    std::uint32_t nextSubtable = 1u << kTableBits;
    // Which first-table entries lead to a subtable already; the entries
    // themselves may still hold the last build's values.
    std::bitset<std::size_t{1} << kTableBits> hasSubtable;

    for (s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0)
            continue;
        const std::uint32_t c = nextCode[len]++;
        const std::uint32_t symbolEntry = static_cast<std::uint32_t>(s) << 16;
        if (len <= kTableBits) {
            const unsigned spread = kTableBits - len;
            fillEntries(m_table + (c << spread), std::size_t{1} << spread, symbolEntry | len);
            continue;
        }
        const std::uint32_t prefix = c >> (len - kTableBits);
        std::uint32_t& head = m_table[prefix];
        if (!hasSubtable[prefix]) {
            hasSubtable[prefix] = true;
            if (!complete)
                std::fill_n(m_table + nextSubtable, std::size_t{1} << kSubBits, invalid);
            head = (nextSubtable << 16) | kSubtableFlag | kSubBits;
            nextSubtable += 1u << kSubBits;
        }
        const unsigned rest = len - kTableBits;
        const std::uint32_t low = c & ((1u << rest) - 1);
        const unsigned spread = kSubBits - rest;
        fillEntries(m_table + (head >> 16) + (low << spread), std::size_t{1} << spread, symbolEntry | rest);
    }
    return true;
}

template class HuffmanDecoder<510, 12>;
template class HuffmanDecoder<32, 10>;

}  // namespace lzh
