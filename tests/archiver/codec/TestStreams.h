#pragma once
// In-memory sources and sinks for driving the codec in tests.

#include "Codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace lzh::test {

// Hands out a byte vector in pieces of at most `piece` bytes, so reads that
// end mid-symbol are exercised, or in turn at most each of `pieces` (a short
// read, then a long one); counts what was asked for.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& bytes, std::size_t piece = SIZE_MAX)
        : m_bytes(bytes), m_pieces{piece}
    {
    }
    MemorySource(const std::vector<std::uint8_t>& bytes, std::vector<std::size_t> pieces)
        : m_bytes(bytes), m_pieces(std::move(pieces))
    {
    }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override
    {
        if (m_failAt != SIZE_MAX && m_pos >= m_failAt)
            return -1;
        const std::size_t piece = m_pieces[m_reads++ % m_pieces.size()];
        const std::size_t n = std::min({size, piece, m_bytes.size() - m_pos});
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    std::size_t consumed() const { return m_pos; }
    void failAt(std::size_t offset) { m_failAt = offset; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::vector<std::size_t> m_pieces;
    std::size_t m_reads = 0;
    std::size_t m_pos = 0;
    std::size_t m_failAt = SIZE_MAX;
};

// Collects everything written; refuses writes once `capacity` bytes are in.
class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::size_t capacity = SIZE_MAX) : m_capacity(capacity) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        if (size > m_capacity - bytes.size())
            return false;
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    std::vector<std::uint8_t> bytes;

private:
    std::size_t m_capacity;
};

}  // namespace lzh::test
