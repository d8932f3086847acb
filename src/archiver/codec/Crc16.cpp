// Slicing-by-8: eight 256-entry tables let the loop fold eight input bytes
// per step instead of one. Table k maps a byte to its CRC contribution after
// k further zero bytes have passed, so the eight lookups of a step are
// independent and XOR together. Costs 4 KiB of tables; roughly 4x the speed
// of the one-table loop on long members.

#include "Crc16.h"

#include <array>

namespace lzh {
namespace {

using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

constexpr CrcTables makeTables()
{
    CrcTables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
        tables[0][byte] = crc;
    }
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint16_t prev = tables[k - 1][byte];
            tables[k][byte] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    return tables;
}

constexpr CrcTables kTables = makeTables();

}  // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    const auto& t = kTables;
    std::uint32_t c = crc;
    while (size >= 8) {
        // The CRC register is 16 bits wide, so it only overlaps the first two
        // bytes of the step; those pass through the most tables.
        c ^= static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8);
        c = t[7][c & 0xFF] ^ t[6][c >> 8] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]] ^
            t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size--)
        c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
    return static_cast<std::uint16_t>(c);
}

}  // namespace lzh
