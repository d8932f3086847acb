// Several ways to the same CRC. The portable one is slicing-by-16: sixteen
// 256-entry tables let the loop fold sixteen input bytes per step instead of
// one. Table k maps a byte to its CRC contribution after k further zero bytes
// have passed, so the lookups of a step are independent and XOR together
// (8 KiB of tables, about 1.6 times the speed of slicing by eight).
//
// Where the CPU multiplies without carries (PCLMULQDQ; not in the x86-64
// baseline, so chosen at run time), long inputs are folded instead, about ten
// times as fast: the CRC depends only on the input as a polynomial modulo
// P = x^16 + x^15 + x^2 + 1, and a 128-bit piece A followed by D more bits
// adds A * x^D, which is congruent to A times the 16-bit constant x^D mod P.
// Multiplying the two 64-bit halves of A by such constants gives an 80-bit
// value with the same remainder, which is XORed into the piece D bits on.
// Four accumulators 512 bits apart keep the multiplier busy; at the end they
// fold into one, and the tables finish its 16 bytes and the tail. (Folding in
// 256-bit registers, VPCLMULQDQ, halves the CRC's time again, but that is
// about 1% of reading an archive: not worth a build of its own.)

#include "Crc16.h"

#include "CpuFeatures.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace lzh {
namespace {

constexpr unsigned kSlices = 16;
using CrcTables = std::array<std::array<std::uint16_t, 256>, kSlices>;

constexpr CrcTables makeTables()
{
    CrcTables tables{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = static_cast<std::uint16_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
        tables[0][byte] = crc;
    }
    for (unsigned k = 1; k < kSlices; ++k)
        for (unsigned byte = 0; byte < 256; ++byte) {
            const std::uint16_t prev = tables[k - 1][byte];
            tables[k][byte] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    return tables;
}

constexpr CrcTables kTables = makeTables();

std::uint16_t crc16Tables(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    const auto& t = kTables;
    std::uint32_t c = crc;
    while (size >= kSlices) {
        // The CRC register is 16 bits wide, so it only overlaps the first two
        // bytes of the step; those pass through the most tables.
        c ^= static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8);
        c = t[15][c & 0xFF] ^ t[14][c >> 8] ^ t[13][data[2]] ^ t[12][data[3]] ^ t[11][data[4]] ^ t[10][data[5]]
            ^ t[9][data[6]] ^ t[8][data[7]] ^ t[7][data[8]] ^ t[6][data[9]] ^ t[5][data[10]] ^ t[4][data[11]]
            ^ t[3][data[12]] ^ t[2][data[13]] ^ t[1][data[14]] ^ t[0][data[15]];
        data += kSlices;
        size -= kSlices;
    }
    while (size--)
        c = (c >> 8) ^ t[0][(c ^ *data++) & 0xFF];
    return static_cast<std::uint16_t>(c);
}

#if defined(__x86_64__)

// x^n mod P, coefficient j at bit j.
constexpr std::uint32_t powerOfXModP(unsigned n)
{
    std::uint32_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x18005;
    }
    return r;
}

// The reflected CRC reads a 64-bit lane as a polynomial whose x^63 term is
// bit 0 (the first stream bit); a product of two lanes comes out as that
// polynomial times x. A constant for x^n therefore holds x^(n-1) mod P, with
// coefficient j at bit 63 - j.
constexpr std::uint64_t foldConstant(unsigned n)
{
    const std::uint32_t r = powerOfXModP(n - 1);
    std::uint64_t k = 0;
    for (unsigned j = 0; j < 16; ++j)
        if ((r >> j) & 1)
            k |= std::uint64_t{1} << (63 - j);
    return k;
}

// Constants that move a 128-bit piece `distance` bits on: its low lane (the
// earlier stream bits) by distance + 64, its high lane by distance. The low
// lane of the result is multiplied with the low lane of the piece.
struct FoldConstants {
    long long low;
    long long high;
};

constexpr FoldConstants foldBy(unsigned distance)
{
    return {static_cast<long long>(foldConstant(distance + 64)), static_cast<long long>(foldConstant(distance))};
}

constexpr FoldConstants kFold512 = foldBy(512);
constexpr FoldConstants kFold128 = foldBy(128);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i piece, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(piece, constants, 0x00), _mm_clmulepi64_si128(piece, constants, 0x11));
}

// Folds the whole 16-byte pieces left into `a`, then runs the tables over
// its bytes and the tail.
__attribute__((target("pclmul,sse2"))) std::uint16_t finishFolding(__m128i a, const std::uint8_t* data,
                                                                   std::size_t size)
{
    const __m128i by128 = _mm_set_epi64x(kFold128.high, kFold128.low);
    while (size >= 16) {
        a = _mm_xor_si128(fold(a, by128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
        data += 16;
        size -= 16;
    }
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), a);
    return crc16Tables(data, size, crc16Tables(rest, sizeof rest, 0));
}

__attribute__((target("pclmul,sse2"))) std::uint16_t crc16Folding(const std::uint8_t* data, std::size_t size,
                                                                  std::uint16_t crc)
{
    if (size < 64)
        return crc16Tables(data, size, crc);
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // A CRC begun elsewhere is the same as its value XORed into the first
    // two bytes.
    __m128i a0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(crc));
    __m128i a1 = load(data + 16);
    __m128i a2 = load(data + 32);
    __m128i a3 = load(data + 48);
    data += 64;
    size -= 64;
    const __m128i by512 = _mm_set_epi64x(kFold512.high, kFold512.low);
    while (size >= 64) {
        a0 = _mm_xor_si128(fold(a0, by512), load(data));
        a1 = _mm_xor_si128(fold(a1, by512), load(data + 16));
        a2 = _mm_xor_si128(fold(a2, by512), load(data + 32));
        a3 = _mm_xor_si128(fold(a3, by512), load(data + 48));
        data += 64;
        size -= 64;
    }
    const __m128i by128 = _mm_set_epi64x(kFold128.high, kFold128.low);
    __m128i a = _mm_xor_si128(fold(a0, by128), a1);
    a = _mm_xor_si128(fold(a, by128), a2);
    a = _mm_xor_si128(fold(a, by128), a3);
    return finishFolding(a, data, size);
}

#endif

}  // namespace

std::vector<Crc16Way> crc16Ways()
{
    std::vector<Crc16Way> ways = {{"tables", crc16Tables}};
#if defined(__x86_64__)
    if (cpuFeatures().pclmul)
        ways.push_back({"clmul", crc16Folding});
#endif
    return ways;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    static const Crc16Function chosen = crc16Ways().back().function;
    return chosen(data, size, crc);
}

}  // namespace lzh
