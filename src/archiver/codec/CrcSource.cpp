#include "CrcSource.h"

namespace lzh {
namespace {

// The register holds a polynomial of degree < 16 bit-reflected: bit 15 is the
// coefficient of x^0, bit 0 that of x^15. 0xA001 is x^16 modulo the
// polynomial in that form.
constexpr std::uint16_t kReflectedPolynomial = 0xA001;

// a * b modulo the polynomial.
std::uint16_t multiply(std::uint16_t a, std::uint16_t b)
{
    std::uint16_t product = 0;
    for (std::uint16_t term = 0x8000; term != 0; term = static_cast<std::uint16_t>(term >> 1)) {
        if (a & term)
            product ^= b;
        // b times x: one place right, x^16 folded back in.
        b = static_cast<std::uint16_t>((b & 1) ? (b >> 1) ^ kReflectedPolynomial : b >> 1);
    }
    return product;
}

}  // namespace

std::uint16_t crc16Combine(std::uint16_t first, std::uint16_t second, std::uint64_t secondSize)
{
    // Each zero byte multiplies the register by x^8; x^(8 * 2^k) comes from
    // squaring, and the set bits of secondSize pick the factors.
    std::uint16_t power = 0x0080;  // x^8
    std::uint16_t moved = first;
    for (; secondSize != 0; secondSize >>= 1) {
        if (secondSize & 1)
            moved = multiply(moved, power);
        power = multiply(power, power);
    }
    return moved ^ second;
}

}  // namespace lzh
