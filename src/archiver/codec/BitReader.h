#pragma once
// MSB-first bit input over a ByteSource, as every LZH Huffman method packs its
// bits: the first bit of the stream is the top bit of its first byte.
//
// The next bits wait left-aligned in a 64-bit buffer. The fast refill loads
// eight bytes at once and counts only the whole bytes that fit, so a decoder
// can take one full symbol (literal/length code, position code and its extra
// bits: at most 50 bits) after each refill without checking again.
//
// The reader never asks the source for more than packedSize bytes. Past the
// end it feeds zero bits and remembers how many; a decoder that consumed any
// of them read beyond the stream, which overrun() reports as bad data.

#include "Codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lzh {

class BitReader {
public:
    BitReader(ByteSource& source, std::uint64_t packedSize);

    // Hot decode loops copy these four into locals (stores to the output
    // window could alias members and force reloads) and hand them back with
    // sync() before calling anything else.
    std::uint64_t m_bits = 0;    // next stream bit at bit 63
    unsigned m_count = 0;        // bits of m_bits that are stream (or padding) bits
    const std::uint8_t* m_next;  // first byte not yet in m_bits' count
    const std::uint8_t* m_end;   // end of the buffered bytes

    // At least 56 bits counted afterwards. False when the source failed or
    // the decoder already consumed padding (see result()).
    bool refill()
    {
        if (m_count >= 56)
            return true;
        if (m_end - m_next >= 8) {
            refillFast(m_bits, m_count, m_next);
            return true;
        }
        return refillSlow();
    }

    // The eight-byte refill on a decoder's local copies; needs count < 56
    // and eight bytes at next. Bytes loaded beyond the count are loaded
    // again, to the same bit positions, by the next refill.
    static void refillFast(std::uint64_t& bits, unsigned& count, const std::uint8_t*& next)
    {
        bits |= loadBigEndian64(next) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    }

    // The next n bits (0 <= n <= 32) as a number, without taking them.
    std::uint32_t peek(unsigned n) const { return static_cast<std::uint32_t>((m_bits >> 1) >> (63 - n)); }
    void consume(unsigned n)
    {
        m_bits <<= n;
        m_count -= n;
    }
    // Takes n bits (n <= 32); the caller refilled for them.
    std::uint32_t take(unsigned n)
    {
        const std::uint32_t value = peek(n);
        consume(n);
        return value;
    }
    // Refills, then takes n bits; for table reading, where speed matters less.
    bool takeChecked(unsigned n, std::uint32_t& value)
    {
        if (!refill())
            return false;
        value = take(n);
        return true;
    }

    bool refillSlow();

    // True when the decoder has consumed bits beyond the end of the stream.
    bool overrun() const { return m_count < m_padBits; }
    // Why the last refill failed: BadData (read past the end) or ReadError.
    CodecResult result() const { return m_result; }

    static std::uint64_t loadBigEndian64(const std::uint8_t* p)
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }

private:
    bool fillBuffer();

    // 32 KiB: large enough that source calls are rare, small enough to stay
    // in L2 next to the window.
    static constexpr std::size_t kBufferSize = 32 * 1024;

    ByteSource& m_source;
    std::uint64_t m_sourceLeft;  // packed bytes not yet asked of the source
    bool m_sourceDone = false;
    unsigned m_padBits = 0;  // zero bits fed after the real end
    CodecResult m_result = CodecResult::Ok;
    std::uint8_t m_buffer[kBufferSize];
};

}  // namespace lzh
