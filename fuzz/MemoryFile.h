/*
 * Serves positioned reads from a caller's byte buffer, so code written against RandomAccessFile
 * can parse it, while the calls that would change the file report failure.
 */
#pragma once
// The fuzz input as an archive file, without touching the disk: reads only.

#include "container/File.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace lzh::fuzz {

class MemoryFile final : public lzh::RandomAccessFile {
public:
    // Keeps the pointer without copying, so the bytes must outlive this object.
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) override
    {
        // The comparison comes first because the unsigned subtraction would wrap past the end.
        // With 10 bytes, 8 wanted at offset 6 give 4.
        got = offset >= m_size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
        if (got > 0)
            std::memcpy(buffer, m_data + offset, got);
        return true;
    }
    bool writeAt(std::uint64_t, const std::uint8_t*, std::size_t) override { return false; }
    bool sync() override { return false; }
    bool truncate(std::uint64_t) override { return false; }
    std::optional<std::uint64_t> size() override { return m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

}  // namespace lzh::fuzz
