#pragma once
// Byte sources and sinks between files and the codec. All of them move data
// through fixed buffers, so a member of any size needs the same memory.

#include "codec/Codec.h"
#include "codec/Crc16.h"
#include "container/File.h"
#include "container/Progress.h"

#include <cstdint>
#include <vector>

namespace lzh {

// Reads a range of a file: a member's packed data, or a file to add.
class FileRangeSource final : public ByteSource {
public:
    FileRangeSource(RandomAccessFile& file, std::uint64_t offset, std::uint64_t length)
        : m_file(file), m_offset(offset), m_left(length)
    {
    }
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override;

private:
    RandomAccessFile& m_file;
    std::uint64_t m_offset;
    std::uint64_t m_left;
};

// Writes consecutive bytes into a file from a start offset, through a buffer.
class FileWriteSink final : public ByteSink {
public:
    FileWriteSink(RandomAccessFile& file, std::uint64_t offset) : m_file(file), m_offset(offset) {}
    bool write(const std::uint8_t* data, std::size_t size) override;
    bool flush();
    std::uint64_t written() const { return m_written; }

private:
    RandomAccessFile& m_file;
    std::uint64_t m_offset;
    std::uint64_t m_written = 0;
    std::vector<std::uint8_t> m_buffer;
    bool m_failed = false;
};

// Passes bytes through, telling the progress how many went by.
class ProgressSource final : public ByteSource {
public:
    ProgressSource(ByteSource& inner, Progress& progress) : m_inner(inner), m_progress(progress) {}
    std::ptrdiff_t read(std::uint8_t* buffer, std::size_t size) override;

private:
    ByteSource& m_inner;
    Progress& m_progress;
};

class CrcSink final : public ByteSink {
public:
    // inner may be null: the bytes are only checked (command "t").
    CrcSink(ByteSink* inner, Progress& progress) : m_inner(inner), m_progress(progress) {}
    bool write(const std::uint8_t* data, std::size_t size) override;
    std::uint16_t crc() const { return m_crc.value(); }
    std::uint64_t count() const { return m_count; }

private:
    ByteSink* m_inner;
    Progress& m_progress;
    Crc16 m_crc;
    std::uint64_t m_count = 0;
};

// Mac OS writers (OS id "m") may store a file in MacBinary form: a 128-byte
// header (name, type, creator, the lengths of both forks), the data fork padded
// to 128 bytes, then the resource fork. This passes on the data fork alone when
// the first 128 bytes are such a header, else every byte.
class DataForkSink final : public ByteSink {
public:
    DataForkSink(ByteSink& inner, std::uint64_t originalSize) : m_inner(inner), m_originalSize(originalSize) {}
    bool write(const std::uint8_t* data, std::size_t size) override;
    // Passes on what is held back when the member was shorter than a header.
    bool finish();

private:
    ByteSink& m_inner;
    std::uint64_t m_originalSize;
    std::vector<std::uint8_t> m_header;
    bool m_decided = false;
    std::uint64_t m_dataLeft = UINT64_MAX;  // bytes still to pass on; all of them when no MacBinary
};

// Copies exactly `length` bytes from source to sink.
CodecResult copyBytes(ByteSource& source, std::uint64_t length, ByteSink& sink);

}  // namespace lzh
