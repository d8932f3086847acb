#include "BitWriter.h"

namespace lzh {

BitWriter::BitWriter(ByteSink& sink) : m_sink(sink), m_buffer(new std::uint8_t[kBufferSize]) {}

void BitWriter::flushBuffer()
{
    if (!m_failed && m_used > 0 && !m_sink.write(m_buffer.get(), m_used))
        m_failed = true;
    m_flushed += m_used;
    m_used = 0;
}

void BitWriter::putStream(const std::uint8_t* bytes, std::uint64_t bits)
{
    // Whole bytes out of the register first; then each eight bytes of the
    // stream go out shifted by the bits left over, in one step.
    while (m_count >= 8) {
        if (m_used == kBufferSize)
            flushBuffer();
        m_buffer[m_used++] = static_cast<std::uint8_t>(m_bits >> 56);
        m_bits <<= 8;
        m_count -= 8;
    }
    // The state goes through locals: the byte stores could alias the members.
    const unsigned shift = m_count;
    std::uint64_t held = m_bits;
    std::uint8_t* const buffer = m_buffer.get();
    std::size_t used = m_used;
    for (; bits >= 64; bits -= 64, bytes += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        if constexpr (std::endian::native == std::endian::little)
            word = __builtin_bswap64(word);
        std::uint64_t joined = held | word >> shift;
        held = shift == 0 ? 0 : word << (64 - shift);
        if (used > kBufferSize - 8) {
            m_used = used;
            flushBuffer();
            used = 0;
        }
        if constexpr (std::endian::native == std::endian::little)
            joined = __builtin_bswap64(joined);
        std::memcpy(buffer + used, &joined, 8);
        used += 8;
    }
    m_bits = held;
    m_used = used;
    if (m_used > kBufferSize - 4)
        flushBuffer();  // put() needs room for a word
    for (; bits >= 32; bits -= 32, bytes += 4)
        put(32,
            static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
                | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3]);
    for (; bits >= 8; bits -= 8)
        put(8, *bytes++);
    if (bits > 0)
        put(static_cast<unsigned>(bits), *bytes >> (8 - bits));
}

bool BitWriter::finish()
{
    while (m_count > 0) {
        m_buffer[m_used++] = static_cast<std::uint8_t>(m_bits >> 56);
        m_bits <<= 8;
        m_count = m_count > 8 ? m_count - 8 : 0;
    }
    flushBuffer();
    return !m_failed;
}

}  // namespace lzh
