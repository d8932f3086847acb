#pragma once
// Table-driven decoding of a canonical Huffman code with codes of up to 16
// bits, as the LZH block formats transmit them: only the code length of
// each symbol is sent; codes are handed out in order of length, and within
// one length in order of symbol, shorter codes taking the smaller values.
//
// One lookup of the next kTableBits stream bits gives the symbol and its
// length for every code of up to kTableBits bits. A longer code's prefix
// entry points to a subtable indexed by the remaining bits, sized for the
// longest code possible (16 - kTableBits bits). More table bits make more
// codes decode in one step but cost a larger table to fill per block: 12
// bits (16 KiB) suit the 510 literal/length codes, whose long codes are rare.
//
// An entry packs: symbol (or subtable offset) << 16 | subtable flag | bits to
// take. Codes that an incomplete code leaves unassigned decode to kInvalid,
// taking no bits; the caller checks the symbol range where it is cheap.

#include "BitReader.h"

#include <cstddef>
#include <cstdint>

namespace lzh {

inline constexpr unsigned kMaxCodeLength = 16;

// A table of one used symbol sends no lengths: the next `bits` bits name the
// symbol, and `table` is set up to yield it for no bits.
template <class Table>
CodecResult readSingleSymbol(BitReader& in, Table& table, unsigned bits, unsigned symbols)
{
    std::uint32_t symbol;
    if (!in.takeChecked(bits, symbol))
        return in.result();
    if (symbol >= symbols)
        return CodecResult::BadData;
    table.buildSingle(symbol);
    return CodecResult::Ok;
}

template <unsigned kSymbols, unsigned kTableBits>
class HuffmanDecoder {
public:
    static constexpr std::uint32_t kInvalid = 0xFFFF;

    // Builds from code lengths (0 = unused, at most 16). False when the
    // lengths claim more codes than 16 bits hold (an oversubscribed code).
    // A code that leaves codes unassigned is allowed: the unassigned ones
    // decode to kInvalid.
    bool build(const std::uint8_t* lengths, unsigned count);
    // Every bit pattern decodes to `symbol`, taking no bits: how a block
    // sends a table of a single used symbol.
    void buildSingle(unsigned symbol);

    // The entry for the next bits of a left-aligned 64-bit bit buffer.
    // Returns symbol and sets `taken` to the bits it spans; for a subtable
    // entry the lookup continues on the bits after the prefix.
    std::uint32_t decode(std::uint64_t bits, unsigned& taken) const { return resolve(first(bits), bits, taken); }

    // The same in two steps, for loops that look at the first entry before
    // deciding what to do with it: first() is the entry of the next
    // kTableBits bits; resolve() continues it into the subtable if it leads
    // there.
    std::uint32_t first(std::uint64_t bits) const { return m_table[bits >> (64 - kTableBits)]; }
    std::uint32_t resolve(std::uint32_t entry, std::uint64_t bits, unsigned& taken) const
    {
        if (entry & kSubtableFlag) [[unlikely]] {
            const std::uint32_t sub =
                (entry >> 16) + static_cast<std::uint32_t>((bits << kTableBits) >> (64 - kSubBits));
            entry = m_table[sub];
            taken = kTableBits + (entry & 0xFF);
            return entry >> 16;
        }
        taken = entry & 0xFF;
        return entry >> 16;
    }
    // A first() entry below entryBelow(s) is a whole code (no subtable) of
    // a symbol below s, whose bits entryBits() gives and whose symbol is
    // entrySymbol().
    static constexpr std::uint32_t entryBelow(unsigned symbol) { return static_cast<std::uint32_t>(symbol) << 16; }
    static constexpr unsigned entryBits(std::uint32_t entry) { return entry & 0xFF; }
    static constexpr std::uint32_t entrySymbol(std::uint32_t entry) { return entry >> 16; }

private:
    static constexpr std::uint32_t kSubtableFlag = 0x100;
    static constexpr unsigned kSubBits = kMaxCodeLength - kTableBits;
    static constexpr unsigned kMaxSubtables = kSymbols < (1u << kTableBits) ? kSymbols : (1u << kTableBits);
    static constexpr std::size_t kEntries = (std::size_t{1} << kTableBits) + (std::size_t{kMaxSubtables} << kSubBits);

    std::uint32_t m_table[kEntries];
};

extern template class HuffmanDecoder<510, 12>;
extern template class HuffmanDecoder<32, 10>;

}  // namespace lzh
