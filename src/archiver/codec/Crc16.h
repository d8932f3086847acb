#pragma once
// CRC-16 of LHA headers and members: the reflected polynomial 0xA001
// (x^16 + x^15 + x^2 + 1, "CRC-16/ARC"), initial value 0, no final XOR.
// A member's header stores the CRC of its original (unpacked) bytes.

#include <cstddef>
#include <cstdint>

namespace lzh {

// Continues `crc` over `size` bytes; start a new CRC with 0.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

// The two ways crc16() takes, exposed so tests can check that they agree:
// the table loop every CPU runs, and carry-less multiplication, which
// crc16Clmul() returns where the CPU has it (else null).
using Crc16Function = std::uint16_t (*)(const std::uint8_t* data, std::size_t size, std::uint16_t crc);
std::uint16_t crc16Tables(const std::uint8_t* data, std::size_t size, std::uint16_t crc);
Crc16Function crc16Clmul();

// Accumulates the CRC of bytes handed over piece by piece.
class Crc16 {
public:
    void update(const std::uint8_t* data, std::size_t size) { m_value = crc16(data, size, m_value); }
    std::uint16_t value() const { return m_value; }

private:
    std::uint16_t m_value = 0;
};

}  // namespace lzh
