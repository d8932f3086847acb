// -lh3-: the 8 KiB window of Lh23Format.h in static Huffman blocks, each:
//   16 bits   number of literal/length codes in the block (1..65535)
//   table C   for each of the 286 symbols a 1 bit and 4 bits of its code
//             length - 1, or a 0 bit for an unused symbol
//   1 bit     1: table P follows; 0: positions use the fixed code below
//   table P   for each of the 128 position symbols 4 bits of its code length
//   codes     C-code, then for a match (after 285's 8 extra bits) a P-code
//             and the 6 low bits of distance - 1
// In both tables, three lengths of 1 as the first three entries (no valid
// code has them) mean a block of a single symbol: 9 (C) or 7 (P) bits name it
// and its codes take no bits. Codes are canonical as in the block methods:
// by length, then by symbol.

#include "HuffmanDecoder.h"
#include "Lh23Format.h"

#include <cstdint>
#include <iterator>
#include <memory>

namespace lzh {
namespace {

// Up to 286 symbols of up to 16 bits: the block methods' literal/length
// decoder fits both tables (and is the one built for that many long codes).
using Lh3Table = HuffmanDecoder<510, 12>;

constexpr unsigned kLengthBits = 4;
constexpr unsigned kSingleLiteralBits = 9;
constexpr unsigned kSinglePositionBits = 7;

// The fixed position code: the first symbol's length, and the symbols at
// which the length grows by one (a repeat grows it twice). Lengths 2, 4, 4,
// 5 x3, 6 x7, 7 x18, 8 x47, 9 x50 make a complete code.
constexpr unsigned kFixedFirstLength = 2;
constexpr unsigned kFixedLengthSteps[] = {1, 1, 3, 6, 13, 31, 78};

struct Lh3Tables {
    Lh3Table literalLength;
    Lh3Table position;
    std::uint8_t lengths[kLh23Symbols];
};

bool isSingleSymbolMark(const std::uint8_t* lengths)
{
    return lengths[0] == 1 && lengths[1] == 1 && lengths[2] == 1;
}

// Table C (flagged lengths 1..16) or table P (plain lengths 0..15).
CodecResult readTable(BitReader& in, Lh3Table& table, std::uint8_t* lengths, unsigned symbols, bool flagged,
                      unsigned singleBits)
{
    for (unsigned i = 0; i < symbols; ++i) {
        std::uint32_t used = 1;  // table C's flag; table P sends every length
        if (flagged && !in.takeChecked(1, used))
            return in.result();
        std::uint32_t length = 0;
        if (used != 0 && !in.takeChecked(kLengthBits, length))
            return in.result();
        lengths[i] = static_cast<std::uint8_t>(flagged && used != 0 ? length + 1 : length);
        if (i == 2 && isSingleSymbolMark(lengths))
            return readSingleSymbol(in, table, singleBits, symbols);
    }
    return table.build(lengths, symbols) ? CodecResult::Ok : CodecResult::BadData;
}

void buildFixedPositions(Lh3Table& table, std::uint8_t* lengths)
{
    unsigned length = kFixedFirstLength;
    const unsigned* step = kFixedLengthSteps;
    const unsigned* const stepsEnd = kFixedLengthSteps + std::size(kFixedLengthSteps);
    for (unsigned symbol = 0; symbol < kLh23PositionSymbols; ++symbol) {
        while (step != stepsEnd && *step == symbol) {
            ++length;
            ++step;
        }
        lengths[symbol] = static_cast<std::uint8_t>(length);
    }
    table.build(lengths, kLh23PositionSymbols);
}

CodecResult readBlockHeader(BitReader& in, Lh3Tables& tables, unsigned& blockCodes)
{
    std::uint32_t codes;
    if (!in.takeChecked(16, codes))
        return in.result();
    if (codes == 0)
        return CodecResult::BadData;
    blockCodes = codes;
    CodecResult result = readTable(in, tables.literalLength, tables.lengths, kLh23Symbols, true, kSingleLiteralBits);
    if (result != CodecResult::Ok)
        return result;
    std::uint32_t positionTableSent;
    if (!in.takeChecked(1, positionTableSent))
        return in.result();
    if (positionTableSent == 0) {
        buildFixedPositions(tables.position, tables.lengths);
        return CodecResult::Ok;
    }
    return readTable(in, tables.position, tables.lengths, kLh23PositionSymbols, false, kSinglePositionBits);
}

// Blocks of codes in the tables their header sends.
class Lh3Coder {
public:
    explicit Lh3Coder(BitReader& in) : m_in(in) {}

    CodecResult literalLength(unsigned& symbol)
    {
        if (m_blockLeft == 0) {
            if (const CodecResult result = readBlockHeader(m_in, m_tables, m_blockLeft); result != CodecResult::Ok)
                return result;
        }
        --m_blockLeft;
        return decodeWith(m_tables.literalLength, kLh23Symbols, symbol);
    }

    CodecResult position(std::uint64_t, unsigned& upper)
    {
        return decodeWith(m_tables.position, kLh23PositionSymbols, upper);
    }

private:
    CodecResult decodeWith(const Lh3Table& table, unsigned symbols, unsigned& symbol)
    {
        if (!m_in.refill())
            return m_in.result();
        unsigned taken;
        symbol = table.decode(m_in.m_bits, taken);
        m_in.consume(taken);
        return symbol < symbols ? CodecResult::Ok : CodecResult::BadData;
    }

    BitReader& m_in;
    Lh3Tables m_tables;
    unsigned m_blockLeft = 0;
};

}  // namespace

CodecResult decodeLh3(BitReader& in, OutputWindow& out)
{
    const auto coder = std::make_unique<Lh3Coder>(in);
    return decodeLh23Codes(in, out, *coder);
}

}  // namespace lzh
