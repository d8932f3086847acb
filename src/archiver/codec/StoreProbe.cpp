#include "StoreProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace lzh {
namespace {

// A Huffman code of the bytes saves at most this much against 8 bits per
// byte: 7.97 bits leaves under 0.4% to gain, less than a block's table costs
// back when the gain is spread over a few bytes.
constexpr double kMinBitsPerByte = 7.97;
// Repeated four-byte strings, at most one per this many positions: random
// bytes show next to none, text and code far more.
constexpr std::size_t kRepeatsPerPosition = 256;
constexpr unsigned kRepeatHashBits = 12;

}  // namespace

bool looksIncompressible(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1024)
        return false;
    std::uint32_t counts[256] = {};
    for (std::size_t i = 0; i < size; ++i)
        ++counts[bytes[i]];
    double bits = 0;
    const double total = static_cast<double>(size);
    for (const std::uint32_t count : counts) {
        if (count != 0) {
            const double p = static_cast<double>(count) / total;
            bits -= p * std::log2(p);
        }
    }
    if (bits < kMinBitsPerByte)
        return false;

    // The newest position of each four-byte hash; a hit counts when its four
    // bytes really are equal.
    std::uint32_t last[1u << kRepeatHashBits];
    std::fill_n(last, 1u << kRepeatHashBits, UINT32_MAX);
    std::size_t repeats = 0;
    const std::size_t limit = size / kRepeatsPerPosition;
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        std::uint32_t& slot = last[(word * 0x9E3779B1u) >> (32 - kRepeatHashBits)];
        if (slot != UINT32_MAX && std::memcmp(bytes + slot, bytes + i, 4) == 0 && ++repeats > limit)
            return false;
        slot = static_cast<std::uint32_t>(i);
    }
    return true;
}

}  // namespace lzh
