#pragma once
// Builds LZH bit streams by hand, MSB first, for streams no encoder writes.

#include <cstdint>
#include <vector>

namespace lzh::test {

class TestBits {
public:
    TestBits& put(unsigned n, std::uint32_t value)
    {
        for (unsigned i = n; i-- > 0;)
            m_bits.push_back((value >> i) & 1);
        return *this;
    }
    // A length of table T or P: 3 bits, or 7 + unary.
    TestBits& smallLength(unsigned length)
    {
        if (length < 7)
            return put(3, length);
        put(3, 7);
        for (unsigned k = 7; k < length; ++k)
            put(1, 1);
        return put(1, 0);
    }
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out((m_bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < m_bits.size(); ++i)
            if (m_bits[i])
                out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        return out;
    }

private:
    std::vector<bool> m_bits;
};

}  // namespace lzh::test
