#include "BitReader.h"

namespace lzh {

BitReader::BitReader(ByteSource& source, std::uint64_t packedSize)
    : m_next(m_buffer), m_end(m_buffer), m_source(source), m_sourceLeft(packedSize)
{
}

bool BitReader::fillBuffer()
{
    const std::size_t kept = static_cast<std::size_t>(m_end - m_next);
    std::memmove(m_buffer, m_next, kept);
    m_next = m_buffer;
    m_end = m_buffer + kept;
    while (!m_sourceDone && m_end - m_buffer < 8) {
        // The room left: a short read may come before a long one.
        std::size_t want = kBufferSize - static_cast<std::size_t>(m_end - m_buffer);
        if (want > m_sourceLeft)
            want = static_cast<std::size_t>(m_sourceLeft);
        if (want == 0) {
            m_sourceDone = true;
            break;
        }
        const std::ptrdiff_t got = m_source.read(const_cast<std::uint8_t*>(m_end), want);
        if (got < 0) {
            m_result = CodecResult::ReadError;
            return false;
        }
        if (got == 0) {
            // The source ended before packedSize: the same as a short stream.
            m_sourceDone = true;
            break;
        }
        m_end += got;
        m_sourceLeft -= static_cast<std::uint64_t>(got);
    }
    return true;
}

bool BitReader::refillSlow()
{
    if (overrun()) {
        m_result = CodecResult::BadData;
        return false;
    }
    if (m_end - m_next < 8 && !m_sourceDone && !fillBuffer())
        return false;
    if (m_end - m_next >= 8)
        return refill();
    while (m_count < 56) {
        if (m_next < m_end) {
            m_bits |= static_cast<std::uint64_t>(*m_next++) << (56 - m_count);
        } else {
            // Bits below m_count are already zero: every byte loaded ahead
            // of the count lies before m_end, and all of those are counted.
            m_padBits += 8;
        }
        m_count += 8;
    }
    return true;
}

}  // namespace lzh
