// Decoder of the static-Huffman blocks of -lh4- to -lh7- and -lhx- (the
// layout is described in BlockFormat.h).

#include "BlockDecoder.h"

#include "BitReader.h"
#include "CpuFeatures.h"
#include "HuffmanDecoder.h"
#include "OutputWindow.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace lzh {
namespace {

using LiteralLengthDecoder = HuffmanDecoder<kLiteralLengthCodes, 12>;
// Tables T and P have at most 24 symbols; 10 bits decode nearly all of
// their codes in one step and the table (4 KiB) is cheap to fill.
using SmallDecoder = HuffmanDecoder<32, 10>;
// First-table entries below this are literals.
constexpr std::uint32_t kLiteralEntries = LiteralLengthDecoder::entryBelow(256);

struct BlockTables {
    LiteralLengthDecoder literalLength;
    SmallDecoder lengthCode;
    SmallDecoder position;
    std::uint8_t literalLengthLengths[kLiteralLengthCodes];
    std::uint8_t smallLengths[32];
    // Table C gives every byte value an 8-bit code and no match has a code,
    // as encoders send incompressible data: the canonical code of byte b is
    // then b itself, so the block's codes are its bytes, verbatim.
    bool verbatim = false;
};

// The count field that opens tables T, C and P. Count 0 means a single
// symbol and no codes: the next field names it, and `table` is set up to
// yield it for no bits.
template <class Table>
CodecResult readTableCount(BitReader& in, Table& table, unsigned symbols, unsigned countBits, std::uint32_t& count)
{
    if (!in.takeChecked(countBits, count))
        return in.result();
    if (count == 0)
        return readSingleSymbol(in, table, countBits, symbols);
    return count > symbols ? CodecResult::BadData : CodecResult::Ok;
}

// Table T (zeroRunAfter = 3) or table P (no zero-run field).
CodecResult readSmallTable(BitReader& in, SmallDecoder& table, std::uint8_t* lengths, unsigned symbols,
                           unsigned countBits, unsigned zeroRunAfter)
{
    std::uint32_t count = 0;
    if (const CodecResult result = readTableCount(in, table, symbols, countBits, count); result != CodecResult::Ok)
        return result;
    if (count == 0)
        return CodecResult::Ok;

    unsigned i = 0;
    while (i < count) {
        if (!in.refill())
            return in.result();
        unsigned length = in.peek(3);
        if (length == 7) {
            // Unary extension: one 1 bit per unit beyond 7, then a 0 bit.
            // The inverted bits have ones at the bottom, so never all zero.
            const unsigned ones = static_cast<unsigned>(std::countl_zero(~(in.m_bits << 3)));
            if (ones > kMaxCodeLength - 7)
                return CodecResult::BadData;
            length += ones;
            in.consume(3 + ones + 1);
        } else {
            in.consume(3);
        }
        lengths[i++] = static_cast<std::uint8_t>(length);
        if (i == zeroRunAfter) {
            std::uint32_t zeros = in.take(2);
            while (zeros-- > 0 && i < symbols)
                lengths[i++] = 0;
        }
    }
    std::memset(lengths + i, 0, symbols - i);
    return table.build(lengths, symbols) ? CodecResult::Ok : CodecResult::BadData;
}

CodecResult readLiteralLengthTable(BitReader& in, BlockTables& tables)
{
    tables.verbatim = false;
    std::uint32_t count = 0;
    if (const CodecResult result =
            readTableCount(in, tables.literalLength, kLiteralLengthCodes, kLiteralLengthCountBits, count);
        result != CodecResult::Ok)
        return result;
    if (count == 0)
        return CodecResult::Ok;

    std::uint8_t* const lengths = tables.literalLengthLengths;
    unsigned i = 0;
    while (i < count) {
        if (!in.refill())
            return in.result();
        unsigned taken;
        const std::uint32_t code = tables.lengthCode.decode(in.m_bits, taken);
        in.consume(taken);
        if (code >= kLengthCodes)
            return CodecResult::BadData;
        if (code > 2) {
            lengths[i++] = static_cast<std::uint8_t>(code - 2);
            continue;
        }
        // Zero runs: 1, 3..18 (4 bits) or 20..531 (9 bits). A run may not
        // pass the count: an encoder never sends trailing zeros.
        const std::uint32_t run = code == 0 ? 1 : code == 1 ? in.take(4) + 3 : in.take(9) + 20;
        if (run > count - i)
            return CodecResult::BadData;
        std::memset(lengths + i, 0, run);
        i += run;
    }
    std::memset(lengths + i, 0, kLiteralLengthCodes - i);
    const auto is = [](std::uint8_t want) { return [want](std::uint8_t length) { return length == want; }; };
    tables.verbatim =
        std::all_of(lengths, lengths + 256, is(8)) && std::all_of(lengths + 256, lengths + kLiteralLengthCodes, is(0));
    return tables.literalLength.build(lengths, kLiteralLengthCodes) ? CodecResult::Ok : CodecResult::BadData;
}

CodecResult readBlockHeader(BitReader& in, BlockTables& tables, const BlockFormat& format, unsigned& blockCodes)
{
    std::uint32_t codes;
    if (!in.takeChecked(16, codes))
        return in.result();
    if (codes == 0)
        return CodecResult::BadData;
    blockCodes = codes;
    CodecResult result =
        readSmallTable(in, tables.lengthCode, tables.smallLengths, kLengthCodes, kLengthCountBits, kLengthZeroRunAfter);
    if (result != CodecResult::Ok)
        return result;
    result = readLiteralLengthTable(in, tables);
    if (result != CodecResult::Ok)
        return result;
    return readSmallTable(in, tables.position, tables.smallLengths, format.positionCodes, format.positionCountBits, 0);
}

// The whole decoder, inlined into one function per instruction set below.
[[gnu::always_inline]] inline CodecResult decodeAllBlocks(const BlockFormat& format, BitReader& in, OutputWindow& out)
{
    const auto tables = std::make_unique<BlockTables>();
    const std::size_t window = std::size_t{1} << format.windowBits;
    const unsigned positionCodes = format.positionCodes;
    unsigned blockLeft = 0;

    while (!out.done()) {
        if (blockLeft == 0) {
            const CodecResult result = readBlockHeader(in, *tables, format, blockLeft);
            if (result != CodecResult::Ok)
                return result;
        }

        // The hot loop works on locals: byte stores to the window may alias
        // anything, which would make the compiler reload members each time.
        std::uint64_t bits = in.m_bits;
        unsigned count = in.m_count;
        const std::uint8_t* next = in.m_next;
        const std::uint8_t* const end = in.m_end;
        std::uint8_t* op = out.writePosition();
        std::uint8_t* const limit = out.limit();
        const bool final = out.isFinal();
        const std::uint8_t* const history = out.historyStart();
        const LiteralLengthDecoder& literalLength = tables->literalLength;
        const SmallDecoder& position = tables->position;
        CodecResult failure = CodecResult::Ok;

        const bool verbatim = tables->verbatim;
        while (blockLeft != 0 && op < limit) {
            if (verbatim && blockLeft >= 7 && end - next >= 8 && limit - op >= 8) {
                // Seven bytes per refill: the top 56 bits of the buffer,
                // stored as one big-endian word (whose eighth byte the next
                // store overwrites, or the slack takes).
                do {
                    BitReader::refillFast(bits, count, next);
                    const std::uint64_t word = __builtin_bswap64(bits);
                    std::memcpy(op, &word, 8);
                    op += 7;
                    bits <<= 56;
                    count -= 56;
                    blockLeft -= 7;
                } while (blockLeft >= 7 && end - next >= 8 && limit - op >= 8);
                continue;
            }
            // The fast path, while every check it skips holds for a whole
            // step of up to three codes: 24 bytes of input for three eight-
            // byte refills, room for two literals and a longest match before
            // the limit (so no match needs cutting), and three codes left in
            // the block. Each step begins with at least 56 bits and the entry
            // of the next code already looked up: it takes up to three
            // literals (a literal whose code fits the first table has at most
            // 12 bits), or up to two and a match (which needs a refill before
            // it: the widest takes 16 + 16 + 18 bits). The next entry is
            // looked up before a match is copied, so a mispredicted copy
            // loop does not delay it.
            const auto fast = [&] {
                return blockLeft >= 3 && end - next >= 24 && limit - op >= static_cast<std::ptrdiff_t>(kMaxMatch + 2);
            };
            if (fast()) {
                BitReader::refillFast(bits, count, next);
                std::uint32_t entry = literalLength.first(bits);
                do {
                    if (entry < kLiteralEntries) {
                        *op++ = static_cast<std::uint8_t>(LiteralLengthDecoder::entrySymbol(entry));
                        bits <<= LiteralLengthDecoder::entryBits(entry);
                        count -= LiteralLengthDecoder::entryBits(entry);
                        entry = literalLength.first(bits);
                        --blockLeft;
                        if (entry < kLiteralEntries) {
                            *op++ = static_cast<std::uint8_t>(LiteralLengthDecoder::entrySymbol(entry));
                            bits <<= LiteralLengthDecoder::entryBits(entry);
                            count -= LiteralLengthDecoder::entryBits(entry);
                            entry = literalLength.first(bits);
                            --blockLeft;
                            if (entry < kLiteralEntries) {
                                *op++ = static_cast<std::uint8_t>(LiteralLengthDecoder::entrySymbol(entry));
                                bits <<= LiteralLengthDecoder::entryBits(entry);
                                count -= LiteralLengthDecoder::entryBits(entry);
                                // At most 36 of the 64 loaded bits are taken,
                                // so the next lookup sees stream bits.
                                entry = literalLength.first(bits);
                                --blockLeft;
                                BitReader::refillFast(bits, count, next);
                                continue;
                            }
                        }
                        BitReader::refillFast(bits, count, next);
                    }
                    unsigned taken;
                    const std::uint32_t code = literalLength.resolve(entry, bits, taken);
                    bits <<= taken;
                    count -= taken;
                    --blockLeft;
                    if (code < 256) {  // a literal of a long code
                        *op++ = static_cast<std::uint8_t>(code);
                        BitReader::refillFast(bits, count, next);
                        entry = literalLength.first(bits);
                        continue;
                    }
                    if (code >= kLiteralLengthCodes) [[unlikely]] {
                        failure = CodecResult::BadData;
                        break;
                    }
                    const std::uint32_t p = position.decode(bits, taken);
                    bits <<= taken;
                    count -= taken;
                    if (p >= positionCodes) [[unlikely]] {
                        failure = CodecResult::BadData;
                        break;
                    }
                    // Without a branch: p = 0 gives 1, p = 1 gives 2, p > 1
                    // gives 1 + (1 << (p - 1)) + p - 1 extra bits.
                    const unsigned extra = p != 0 ? p - 1 : 0;
                    const std::size_t distance =
                        1 + ((std::size_t{1} << p) >> 1) + static_cast<std::size_t>((bits >> 1) >> (63 - extra));
                    bits <<= extra;
                    count -= extra;
                    if (distance > static_cast<std::size_t>(op - history) || distance > window) [[unlikely]] {
                        failure = CodecResult::BadData;
                        break;
                    }
                    BitReader::refillFast(bits, count, next);
                    const std::uint32_t nextEntry = literalLength.first(bits);
                    op = OutputWindow::copyMatch(op, distance, code - 256 + kMinMatch);
                    entry = nextEntry;
                } while (fast());
                if (failure != CodecResult::Ok)
                    break;
                continue;
            }

            // One code at a time, checking everything.
            if (count < 56) {
                if (end - next >= 8) [[likely]] {
                    BitReader::refillFast(bits, count, next);
                } else {
                    in.m_bits = bits;
                    in.m_count = count;
                    in.m_next = next;
                    if (!in.refillSlow()) {
                        failure = in.result();
                        break;
                    }
                    bits = in.m_bits;
                    count = in.m_count;
                    next = in.m_next;
                    if (in.m_end != end)  // the buffer was refilled: restart with its new end
                        break;
                }
            }
            unsigned taken;
            const std::uint32_t code = literalLength.decode(bits, taken);
            bits <<= taken;
            count -= taken;
            --blockLeft;
            if (code < 256) {
                *op++ = static_cast<std::uint8_t>(code);
                continue;
            }
            if (code >= kLiteralLengthCodes) [[unlikely]] {
                failure = CodecResult::BadData;
                break;
            }
            std::size_t length = code - 256 + kMinMatch;
            const std::uint32_t p = position.decode(bits, taken);
            bits <<= taken;
            count -= taken;
            if (p >= positionCodes) [[unlikely]] {
                failure = CodecResult::BadData;
                break;
            }
            std::size_t distance = 1;
            if (p != 0) {
                const unsigned extra = p - 1;
                distance += (std::size_t{1} << extra) + static_cast<std::size_t>((bits >> 1) >> (63 - extra));
                bits <<= extra;
                count -= extra;
            }
            if (distance > static_cast<std::size_t>(op - history) || distance > window) [[unlikely]] {
                failure = CodecResult::BadData;
                break;
            }
            if (final && length > static_cast<std::size_t>(limit - op))
                length = static_cast<std::size_t>(limit - op);
            op = OutputWindow::copyMatch(op, distance, length);
        }

        if (failure == CodecResult::Ok) {
            // in.m_end may have moved in the slow refill; the rest is ours.
            in.m_bits = bits;
            in.m_count = count;
            in.m_next = next;
        }
        if (!out.commit(op))
            return CodecResult::WriteError;
        if (failure != CodecResult::Ok)
            return failure;
    }
    if (in.overrun())
        return CodecResult::BadData;
    return out.finish() ? CodecResult::Ok : CodecResult::WriteError;
}

CodecResult decodeAllBlocksBaseline(const BlockFormat& format, BitReader& in, OutputWindow& out)
{
    return decodeAllBlocks(format, in, out);
}

#if defined(__x86_64__)
// The loop is a chain of variable shifts of the bit buffer; BMI2's shifts
// take one step where the baseline's shift by %cl takes three, which makes
// reading about a tenth faster. Not in the x86-64 baseline, so chosen at run
// time.
__attribute__((target("bmi2"))) CodecResult decodeAllBlocksBmi2(const BlockFormat& format, BitReader& in,
                                                                OutputWindow& out)
{
    return decodeAllBlocks(format, in, out);
}
#endif

}  // namespace

std::vector<BlockDecoderWay> blockDecoderWays()
{
    std::vector<BlockDecoderWay> ways = {{"baseline", decodeAllBlocksBaseline}};
#if defined(__x86_64__)
    if (cpuFeatures().bmi2)
        ways.push_back({"bmi2", decodeAllBlocksBmi2});
#endif
    return ways;
}

CodecResult decodeBlocks(const BlockFormat& format, BitReader& in, OutputWindow& out)
{
    static const BlockDecodeFunction chosen = blockDecoderWays().back().function;
    return chosen(format, in, out);
}

}  // namespace lzh
