#pragma once
// CRC-16 of LHA headers and members: the reflected polynomial 0xA001
// (x^16 + x^15 + x^2 + 1, "CRC-16/ARC"), initial value 0, no final XOR.
// A member's header stores the CRC of its original (unpacked) bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzh {

// Continues `crc` over `size` bytes; start a new CRC with 0.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0);

// The ways crc16() may take, so tests can check that they agree: the table
// loop every CPU runs, then the carry-less multiplication folds where the CPU
// has them (CpuFeatures). crc16() takes the last.
using Crc16Function = std::uint16_t (*)(const std::uint8_t* data, std::size_t size, std::uint16_t crc);
struct Crc16Way {
    const char* name;
    Crc16Function function;
};
std::vector<Crc16Way> crc16Ways();

// Accumulates the CRC of bytes handed over piece by piece.
class Crc16 {
public:
    void update(const std::uint8_t* data, std::size_t size) { m_value = crc16(data, size, m_value); }
    std::uint16_t value() const { return m_value; }

private:
    std::uint16_t m_value = 0;
};

}  // namespace lzh
