#pragma once
// CRC-16 (Crc16.h) of an input read in pieces: a source that checks the bytes
// passing through it, and the combination of the CRCs of two pieces checked
// apart (on different threads), so that no single thread has to see every
// byte.

#include "Codec.h"
#include "Crc16.h"

#include <cstdint>

namespace lzh {

// The CRC of A followed by B, from the CRC of A, the CRC of B and B's size.
// The CRC (initial value 0, no final XOR) is linear: A's remainder only moves
// on by B's size in zero bytes, which a few multiplications modulo the
// polynomial do in O(log size) steps.
std::uint16_t crc16Combine(std::uint16_t first, std::uint16_t second, std::uint64_t secondSize);

// Passes the bytes of `inner` on and keeps their CRC.
class CrcSource final : public ByteSource {
public:
    explicit CrcSource(ByteSource& inner) : m_inner(inner) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::ptrdiff_t got = m_inner.read(buffer, size);
        if (got > 0)
            m_crc.update(buffer, static_cast<std::size_t>(got));
        return got;
    }
    std::uint16_t crc() const { return m_crc.value(); }

private:
    ByteSource& m_inner;
    Crc16 m_crc;
};

}  // namespace lzh
