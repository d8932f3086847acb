/*
 * Moves member data between files, the codec and the caller's callback, a buffer at a time.
 * copyBytes() drives a source into a sink, and wrappers around them count, checksum or filter what
 * passes. A read or write that advances the progress may throw Cancelled, so its callers must be
 * ready to unwind. FileWriteSink and DataForkSink hold bytes back, and need flush() or finish()
 * after the last write.
 */
#include "container/Streams.h"

#include <algorithm>
#include <optional>

namespace lzh {

void Progress::beginMember(const std::string& name)
{
    m_member = name;
    report();
}

void Progress::advance(std::uint64_t bytes)
{
    m_done += bytes;
    // A single large step makes one report, however many intervals it spans.
    if (m_done - m_lastReported >= kInterval)
        report();
}

void Progress::report()
{
    m_lastReported = m_done;
    // Once cancelled, a later report throws again without asking the callback a second time.
    if (m_cancelled)
        throw Cancelled();
    // The larger of the two goes out as the total, so the bytes done never exceed it, even when no
    // total was set.
    if (m_callback && m_callback(m_window, m_member.c_str(), m_done, std::max(m_total, m_done), m_context) != 0) {
        m_cancelled = true;
        throw Cancelled();
    }
}

std::ptrdiff_t FileRangeSource::read(std::uint8_t* buffer, std::size_t size)
{
    // Never reads past the range; 0 tells its end, or that the file gave no more, and -1 a failed
    // read.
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
    // Pieces this large (the encoder's flushes of nearly 64 KiB) go to the
    // file without another copy.
    constexpr std::size_t kDirect = 32 * 1024;
    if (m_failed)
        return false;
    // Going direct is allowed only with an empty buffer, else these bytes would land ahead of
    // those still waiting.
    if (m_buffer.empty() && size >= kDirect) {
        if (!m_file.writeAt(m_offset + m_written, data, size)) {
            m_failed = true;
            return false;
        }
        m_written += size;
        return true;
    }
    if (m_buffer.capacity() < kBuffer)
        m_buffer.reserve(kBuffer);
    while (size > 0) {
        // There is always room here, since a full buffer is flushed at once. With 250 KiB waiting,
        // a write of 40 KiB fills in 6, flushes 256 and leaves 34 for later.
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
    // m_written counts only bytes handed to the file, so this is the place of the buffer's first
    // byte. A failure is remembered, and later writes and flushes fail too.
    if (!m_file.writeAt(m_offset + m_written, m_buffer.data(), m_buffer.size())) {
        m_failed = true;
        return false;
    }
    m_written += m_buffer.size();
    m_buffer.clear();
    return true;
}

std::ptrdiff_t ProgressSource::read(std::uint8_t* buffer, std::size_t size)
{
    const std::ptrdiff_t got = m_inner.read(buffer, size);
    if (got > 0)
        m_progress.advance(static_cast<std::uint64_t>(got));
    return got;
}

bool CrcSink::write(const std::uint8_t* data, std::size_t size)
{
    // The checksum and count take in the bytes before the inner sink sees them, so they include a
    // write that then fails.
    m_crc.update(data, size);
    m_count += size;
    m_progress.advance(size);
    return m_inner == nullptr || m_inner->write(data, size);
}

CodecResult copyBytes(ByteSource& source, std::uint64_t length, ByteSink& sink)
{
    // No bigger than the member: archives of many small members copy each one.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(64 * 1024, length)));
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length));
        const std::ptrdiff_t got = source.read(buffer.data(), want);
        if (got < 0)
            return CodecResult::ReadError;
        // The source ended early. What was copied so far stays in the sink; a length of 0 never
        // gets here and is Ok.
        if (got == 0)
            return CodecResult::BadData;
        if (!sink.write(buffer.data(), static_cast<std::size_t>(got)))
            return CodecResult::WriteError;
        length -= static_cast<std::uint64_t>(got);
    }
    return CodecResult::Ok;
}

namespace {

constexpr std::size_t kMacBinaryHeader = 128;

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    // Widened before the shift, as a byte of 0x80 or more moved up 24 bits would not fit a signed
    // int.
    return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16
        | static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The CRC of MacBinary II headers: CRC-16/XMODEM (polynomial 0x1021, MSB first).
std::uint16_t xmodemCrc(const std::uint8_t* bytes, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The data fork length when `header` is a MacBinary header for a member of `total` bytes.
std::optional<std::uint64_t> macBinaryDataLength(const std::vector<std::uint8_t>& header, std::uint64_t total)
{
    /* 0: version 0; 1: name length 1-63; 74 and 82: zero; 83-86: data fork
       length, 87-90: resource fork length (big-endian); 122: 129 or more from
       MacBinary II on, which adds the CRC of bytes 0-123 at 124-125 */
    if (header[0] != 0 || header[1] == 0 || header[1] > 63 || header[74] != 0 || header[82] != 0)
        return std::nullopt;
    const std::uint64_t data = bigEndian32(&header[83]);
    const std::uint64_t resource = bigEndian32(&header[87]);
    const std::uint64_t paddedData = (data + 127) / 128 * 128;
    // The data fork may lack its padding: 130 bytes pad to 256, yet a member of 258 bytes with no
    // resource fork still fits as 128 + 130. The sums are 64-bit, so large lengths cannot wrap.
    if (kMacBinaryHeader + paddedData + resource > total && kMacBinaryHeader + data + resource > total)
        return std::nullopt;
    if (header[122] >= 129 && xmodemCrc(header.data(), 124) != (header[124] << 8 | header[125]))
        return std::nullopt;
    return data;
}

}  // namespace

bool DataForkSink::write(const std::uint8_t* data, std::size_t size)
{
    if (!m_decided) {
        // The header may arrive over several calls; nothing is passed on until all 128 bytes are
        // here. A MacBinary header is then dropped, any other start is sent on first, and the rest
        // of this call follows.
        const std::size_t take = std::min(size, kMacBinaryHeader - m_header.size());
        m_header.insert(m_header.end(), data, data + take);
        data += take;
        size -= take;
        if (m_header.size() < kMacBinaryHeader)
            return true;
        m_decided = true;
        if (const auto length = macBinaryDataLength(m_header, m_originalSize))
            m_dataLeft = *length;
        else if (!m_inner.write(m_header.data(), m_header.size()))
            return false;
    }
    // With a data fork of 200 bytes, a first write of 300 spends 128 on the header and passes 172,
    // the next passes 28. Padding and resource fork after that are swallowed and reported as
    // written.
    const std::size_t pass = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_dataLeft));
    if (m_dataLeft != UINT64_MAX)
        m_dataLeft -= pass;
    return pass == 0 || m_inner.write(data, pass);
}

bool DataForkSink::finish()
{
    if (m_decided || m_header.empty())
        return true;
    // Marked as decided so that a second call does not send the held bytes again.
    m_decided = true;
    return m_inner.write(m_header.data(), m_header.size());
}

}  // namespace lzh
