#pragma once
// The one path through which untrusted archive bytes are read. Every length and
// offset that comes from a file passes a check here before anything uses it; a
// failed check leaves the reader in the "bad data" state and every later read
// fails too, so a parser can read a whole header and test ok() once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lzh {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_position; }
    std::size_t remaining() const { return m_ok ? m_bytes.size() - m_position : 0; }

    std::uint8_t u8()
    {
        if (!need(1))
            return 0;
        return m_bytes[m_position++];
    }

    // All multi-byte numbers of the LZH headers are little-endian.
    std::uint16_t u16()
    {
        if (!need(2))
            return 0;
        const std::uint16_t value = static_cast<std::uint16_t>(m_bytes[m_position] | (m_bytes[m_position + 1] << 8));
        m_position += 2;
        return value;
    }

    std::uint32_t u32()
    {
        const std::uint32_t low = u16();
        const std::uint32_t high = u16();
        return low | (high << 16);
    }

    std::uint64_t u64()
    {
        const std::uint64_t low = u32();
        const std::uint64_t high = u32();
        return low | (high << 32);
    }

    // The next `count` bytes; an empty span and the bad state when fewer remain.
    std::span<const std::uint8_t> bytes(std::size_t count)
    {
        if (!need(count))
            return {};
        const auto result = m_bytes.subspan(m_position, count);
        m_position += count;
        return result;
    }

    std::string_view text(std::size_t count)
    {
        const auto raw = bytes(count);
        return {reinterpret_cast<const char*>(raw.data()), raw.size()};
    }

    void skip(std::size_t count) { bytes(count); }

    // A sub-reader over the next `count` bytes, which this reader skips.
    ByteReader sub(std::size_t count)
    {
        const auto raw = bytes(count);
        ByteReader inner(raw);
        inner.m_ok = m_ok;
        return inner;
    }

    void fail() { m_ok = false; }

private:
    bool need(std::size_t count)
    {
        if (!m_ok || count > m_bytes.size() - m_position) {
            m_ok = false;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    bool m_ok = true;
};

}  // namespace lzh
