// LArc's two LZSS methods. Both keep a ring buffer whose initial contents
// are part of the format, and a match names an absolute ring position, not
// a distance. The ring position written next starts just below the top of
// the ring (ring size minus the longest match) and advances with every byte.
//
// -lzs-: MSB-first bits. 1 + 8 bits: a literal byte; 0 + 11 bits ring
//        position + 4 bits length: a match of length + 2 (2..17) bytes.
//        The 2 KiB ring starts as blanks.
// -lz5-: bytes. A flag byte announces eight items, least significant bit
//        first: 1 = a literal byte follows; 0 = a match of two bytes
//        b0 b1: position b0 | (b1 & 0xF0) << 4, length (b1 & 0x0F) + 3
//        (3..18). The 4 KiB ring starts with patterns that make short
//        runs of every byte value cheap (see lz5History()).

#include "BitReader.h"
#include "LarcFormat.h"
#include "OutputWindow.h"

#include <cstring>

namespace lzh {
namespace {

struct LarcFormat {
    std::size_t ring;
    unsigned maxMatch;
};

// A ring position as a distance back from the ring position written next,
// for OutputWindow: the write position itself means a full ring back.
std::size_t distanceTo(std::size_t ringPosition, std::size_t writeRing, std::size_t ring)
{
    return ((writeRing - ringPosition - 1) & (ring - 1)) + 1;
}

void prefillFromRing(OutputWindow& out, const std::uint8_t* ringContents, std::size_t ring, std::size_t start)
{
    // History byte h sits ring - h bytes behind the first write at `start`.
    std::uint8_t history[kLz5Ring];
    for (std::size_t h = 0; h < ring; ++h)
        history[h] = ringContents[(start + h) & (ring - 1)];
    out.prefillHistory(history);
}

// One item of a stream: a literal byte, or `length` bytes from a ring position.
struct LarcItem {
    bool literal;
    unsigned value;  // the byte, or the ring position
    unsigned length;
};

// The loop both methods share; readItem takes one item's bits (at most 25:
// a refill before each call covers it).
template <class ReadItem>
CodecResult decodeRing(BitReader& in, OutputWindow& out, std::size_t ring, std::size_t writeRing, ReadItem readItem)
{
    while (!out.done()) {
        std::uint8_t* op = out.writePosition();
        std::uint8_t* const start = op;
        std::uint8_t* const limit = out.limit();
        const bool final = out.isFinal();
        while (op < limit) {
            if (!in.refill())
                return in.result();
            LarcItem item;
            readItem(item);
            if (item.literal) {
                *op++ = static_cast<std::uint8_t>(item.value);
                continue;
            }
            const std::size_t at = (writeRing + static_cast<std::size_t>(op - start)) & (ring - 1);
            std::size_t length = item.length;
            if (final && length > static_cast<std::size_t>(limit - op))
                length = static_cast<std::size_t>(limit - op);
            op = OutputWindow::copyMatch(op, distanceTo(item.value, at, ring), length);
        }
        writeRing = (writeRing + static_cast<std::size_t>(op - start)) & (ring - 1);
        if (!out.commit(op))
            return CodecResult::WriteError;
    }
    if (in.overrun())
        return CodecResult::BadData;
    return out.finish() ? CodecResult::Ok : CodecResult::WriteError;
}

}  // namespace

const std::uint8_t* lz5History()
{
    static const auto ring = [] {
        struct Ring {
            std::uint8_t bytes[kLz5Ring];
        } r{};
        std::size_t at = 0;
        for (unsigned value = 0; value < 256; ++value)  // 13 copies of every byte value
            for (int k = 0; k < 13; ++k)
                r.bytes[at++] = static_cast<std::uint8_t>(value);
        for (unsigned value = 0; value < 256; ++value)  // 0, 1, ..., 255
            r.bytes[at++] = static_cast<std::uint8_t>(value);
        for (unsigned value = 0; value < 256; ++value)  // 255, 254, ..., 0
            r.bytes[at++] = static_cast<std::uint8_t>(255 - value);
        at += 128;                            // 128 zero bytes
        while (at < kLz5Ring - kLz5MaxMatch)  // blanks up to the first write
            r.bytes[at++] = ' ';
        return r;  // the last 18 bytes stay zero
    }();
    return ring.bytes;
}

CodecResult decodeLzs(BitReader& in, OutputWindow& out)
{
    std::uint8_t ring[kLzsRing];
    std::memset(ring, ' ', sizeof ring);
    prefillFromRing(out, ring, kLzsRing, kLzsRing - kLzsMaxMatch);
    return decodeRing(in, out, kLzsRing, kLzsRing - kLzsMaxMatch, [&in](LarcItem& item) {
        item.literal = in.take(1) != 0;
        if (item.literal) {
            item.value = in.take(8);
            return;
        }
        item.value = in.take(11);
        item.length = in.take(4) + kLzsMinMatch;
    });
}

CodecResult decodeLz5(BitReader& in, OutputWindow& out)
{
    prefillFromRing(out, lz5History(), kLz5Ring, kLz5Ring - kLz5MaxMatch);
    unsigned flags = 0;  // the current flag byte, with a marker bit above its unused bits
    return decodeRing(in, out, kLz5Ring, kLz5Ring - kLz5MaxMatch, [&in, &flags](LarcItem& item) {
        if (flags <= 1)
            flags = in.take(8) | 0x100;
        item.literal = flags & 1;
        flags >>= 1;
        if (item.literal) {
            item.value = in.take(8);
            return;
        }
        const unsigned low = in.take(8);
        const unsigned high = in.take(8);
        item.value = low | ((high & 0xF0u) << 4);
        item.length = (high & 0x0F) + kLz5MinMatch;
    });
}

}  // namespace lzh
