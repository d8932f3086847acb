#pragma once
// MSB-first bit output into a ByteSink, the counterpart of BitReader.
//
// Bits gather left-aligned in a 64-bit register; whenever 32 are complete
// (in a Burst, 8) they go to a 64 KiB byte buffer, which goes to the sink
// when full. The stream ends padded with zero bits to a byte boundary and no further: 7-Zip
// and libarchive want a member's packed size to end exactly with its stream.

#include "Codec.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <memory>

namespace lzh {

class BitWriter {
public:
    explicit BitWriter(ByteSink& sink);

    // Appends the low n bits of value (n <= 32; value < 2^n), first the top one.
    void put(unsigned n, std::uint32_t value)
    {
        // Shifting in two steps keeps n = 0 defined (and a no-op).
        m_bits |= ((static_cast<std::uint64_t>(value) << (63 - n)) << 1) >> m_count;
        m_count += n;
        if (m_count >= 32) {
            const std::uint32_t word = static_cast<std::uint32_t>(m_bits >> 32);
            m_buffer[m_used] = static_cast<std::uint8_t>(word >> 24);
            m_buffer[m_used + 1] = static_cast<std::uint8_t>(word >> 16);
            m_buffer[m_used + 2] = static_cast<std::uint8_t>(word >> 8);
            m_buffer[m_used + 3] = static_cast<std::uint8_t>(word);
            m_used += 4;
            m_bits <<= 32;
            m_count -= 32;
            if (m_used > kBufferSize - 4)
                flushBuffer();
        }
    }

    // Puts with the writer's state in locals, for long runs of codes: stores
    // to the byte buffer may alias the writer's members, so BitWriter::put()
    // reloads them after each word. The bits gather right-aligned here (a
    // put is a shift and an or; the bits above the m_count lowest were
    // sent), and each put stores the register's last eight bytes' worth
    // whole, moving on by the bytes complete: at most 7 bits wait between
    // puts, so a put of up to 56 bits takes no branch but the buffer's end.
    // The writer takes the state back when the burst ends; it must not be
    // used directly meanwhile.
    class Burst {
    public:
        explicit Burst(BitWriter& writer)
            : m_writer(writer), m_bits(writer.m_count == 0 ? 0 : writer.m_bits >> (64 - writer.m_count)),
              m_count(writer.m_count), m_used(writer.m_used), m_buffer(writer.m_buffer.get())
        {
            if (m_used > kBufferSize - 8) {
                handBack();
                m_writer.flushBuffer();
                m_used = 0;
            }
            store();
        }
        Burst(const Burst&) = delete;
        Burst& operator=(const Burst&) = delete;
        ~Burst() { handBack(); }

        // Appends the low n bits of value (n <= 56; value < 2^n), first the top one.
        void put(unsigned n, std::uint64_t value)
        {
            m_bits = m_bits << n | value;
            m_count += n;
            store();
        }

    private:
        // The waiting bits, left-aligned (shifted in two steps: none wait
        // when m_count is 0).
        std::uint64_t waiting() const { return (m_bits << (63 - m_count)) << 1; }
        // Their complete bytes go to the buffer, which keeps room for eight.
        void store()
        {
            std::uint64_t word = waiting();
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            std::memcpy(m_buffer + m_used, &word, 8);
            m_used += m_count >> 3;
            m_count &= 7;
            if (m_used > kBufferSize - 8) {
                handBack();
                m_writer.flushBuffer();
                m_used = 0;
            }
        }
        void handBack()
        {
            m_writer.m_bits = waiting();
            m_writer.m_count = m_count;
            m_writer.m_used = m_used;
        }

        BitWriter& m_writer;
        std::uint64_t m_bits;
        unsigned m_count;
        std::size_t m_used;
        std::uint8_t* m_buffer;
    };

    // Appends `bits` bits of another stream, first the top bit of bytes[0].
    void putStream(const std::uint8_t* bytes, std::uint64_t bits);

    // Pads to a byte boundary and hands everything to the sink.
    bool finish();
    // Bits of the stream so far, before any padding.
    std::uint64_t bitCount() const { return (m_flushed + m_used) * 8 + m_count; }
    // Bytes of the stream so far, counting a started last byte.
    std::uint64_t size() const { return m_flushed + m_used + (m_count + 7) / 8; }
    bool failed() const { return m_failed; }

private:
    void flushBuffer();

    static constexpr std::size_t kBufferSize = 64 * 1024;

    ByteSink& m_sink;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
    std::size_t m_used = 0;
    std::uint64_t m_flushed = 0;
    bool m_failed = false;
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

}  // namespace lzh
