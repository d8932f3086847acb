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
