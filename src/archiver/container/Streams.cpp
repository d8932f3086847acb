#include "container/Streams.h"

#include <algorithm>

namespace lzh {

void Progress::beginMember(const std::string& name)
{
    m_member = name;
    report();
}

void Progress::advance(std::uint64_t bytes)
{
    m_done += bytes;
    if (m_done - m_lastReported >= kInterval)
        report();
}

void Progress::report()
{
    m_lastReported = m_done;
    if (m_callback)
        m_callback(m_window, m_member.c_str(), m_done, std::max(m_total, m_done), m_context);
}

std::ptrdiff_t FileRangeSource::read(std::uint8_t* buffer, std::size_t size)
{
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_left));
    if (wanted == 0)
        return 0;
    std::size_t got = 0;
    if (!m_file.readAt(m_offset, buffer, wanted, got))
        return -1;
    m_offset += got;
    m_left -= got;
    return static_cast<std::ptrdiff_t>(got);
}

bool FileWriteSink::write(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kBuffer = 256 * 1024;
    if (m_failed)
        return false;
    if (m_buffer.capacity() < kBuffer)
        m_buffer.reserve(kBuffer);
    while (size > 0) {
        const std::size_t room = kBuffer - m_buffer.size();
        const std::size_t take = std::min(room, size);
        m_buffer.insert(m_buffer.end(), data, data + take);
        data += take;
        size -= take;
        if (m_buffer.size() == kBuffer && !flush())
            return false;
    }
    return true;
}

bool FileWriteSink::flush()
{
    if (m_failed)
        return false;
    if (m_buffer.empty())
        return true;
    if (!m_file.writeAt(m_offset + m_written, m_buffer.data(), m_buffer.size())) {
        m_failed = true;
        return false;
    }
    m_written += m_buffer.size();
    m_buffer.clear();
    return true;
}

std::ptrdiff_t CrcSource::read(std::uint8_t* buffer, std::size_t size)
{
    const std::ptrdiff_t got = m_inner.read(buffer, size);
    if (got > 0) {
        m_crc.update(buffer, static_cast<std::size_t>(got));
        m_progress.advance(static_cast<std::uint64_t>(got));
    }
    return got;
}

bool CrcSink::write(const std::uint8_t* data, std::size_t size)
{
    m_crc.update(data, size);
    m_count += size;
    m_progress.advance(size);
    return m_inner == nullptr || m_inner->write(data, size);
}

CodecResult copyBytes(ByteSource& source, std::uint64_t length, ByteSink& sink)
{
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length));
        const std::ptrdiff_t got = source.read(buffer.data(), want);
        if (got < 0)
            return CodecResult::ReadError;
        if (got == 0)
            return CodecResult::BadData;
        if (!sink.write(buffer.data(), static_cast<std::size_t>(got)))
            return CodecResult::WriteError;
        length -= static_cast<std::uint64_t>(got);
    }
    return CodecResult::Ok;
}

}  // namespace lzh
