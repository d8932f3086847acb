#include "container/HeaderWriter.h"

#include "codec/Crc16.h"

#include <algorithm>
#include <cstring>

namespace lzh {
namespace {

class HeaderBytes {
public:
    void u8(std::uint8_t value) { m_bytes.push_back(value); }
    void u16(std::uint16_t value)
    {
        u8(static_cast<std::uint8_t>(value));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value)
    {
        u16(static_cast<std::uint16_t>(value));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void u64(std::uint64_t value)
    {
        u32(static_cast<std::uint32_t>(value));
        u32(static_cast<std::uint32_t>(value >> 32));
    }
    void text(const std::string& value) { m_bytes.insert(m_bytes.end(), value.begin(), value.end()); }
    void put16(std::size_t at, std::uint16_t value)
    {
        m_bytes[at] = static_cast<std::uint8_t>(value);
        m_bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    std::size_t size() const { return m_bytes.size(); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// An extended header of level 2: its size (counting type, data and the next
// size field) goes into the previous header's "next size" field, which the
// caller has already written as a placeholder at `sizeField`.
std::size_t addExtension(HeaderBytes& out, std::size_t sizeField, std::uint8_t type, const std::string& data)
{
    out.put16(sizeField, static_cast<std::uint16_t>(1 + data.size() + 2));
    out.u8(type);
    out.text(data);
    const std::size_t next = out.size();
    out.u16(0);
    return next;
}

std::string little16(std::uint16_t value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string little64(std::uint64_t value)
{
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The field holds 16 bits; a larger id is stored as the overflow id the kernel
// reports for one that does not fit (65534, nobody), never cut to its low bits,
// which could make it root's.
std::uint16_t ownerId(std::uint32_t id)
{
    return id <= 0xFFFF ? static_cast<std::uint16_t>(id) : std::uint16_t{65534};
}

}  // namespace

std::vector<std::uint8_t> buildLevel2Header(const NewMemberFields& fields, bool wideSizes)
{
    HeaderBytes out;
    out.u16(0);                                               /* 0-1: total header size, set below */
    out.text(methodId(fields.method));                        /* 2-6: method "-lh5-" */
    out.u32(static_cast<std::uint32_t>(fields.packedSize));   /* 7-10: packed size (low 32 bits) */
    out.u32(static_cast<std::uint32_t>(fields.originalSize)); /* 11-14: original size (low 32 bits) */
    const std::int64_t stamp = std::clamp<std::int64_t>(fields.modified, 0, 0xFFFFFFFFLL);
    out.u32(static_cast<std::uint32_t>(stamp)); /* 15-18: modification time, Unix seconds */
    out.u8(0x20);                               /* 19: reserved, 0x20 */
    out.u8(2);                                  /* 20: header level */
    out.u16(fields.crc);                        /* 21-22: CRC-16 of the original bytes */
    out.u8('U');                                /* 23: OS id, Unix */
    std::size_t next = out.size();
    out.u16(0); /* 24-25: size of the first extended header */

    /* 0x00 common header: CRC-16 of the whole header, computed with this field at 0 */
    next = addExtension(out, next, 0x00, little16(0));
    const std::size_t headerCrcAt = next - 2;

    std::vector<std::string> folders = fields.components;
    std::string fileName;
    if (!fields.directory && !folders.empty()) {
        fileName = folders.back();
        folders.pop_back();
    }
    /* 0x01 file name (a directory entry has none) */
    if (!fields.directory)
        next = addExtension(out, next, 0x01, fileName);
    /* 0x02 directory name: each component followed by 0xFF */
    if (!folders.empty()) {
        std::string directory;
        for (const std::string& folder : folders) {
            directory += folder;
            directory += '\xFF';
        }
        next = addExtension(out, next, 0x02, directory);
    }
    /* 0x50 Unix file type and permissions */
    next = addExtension(out, next, 0x50, little16(fields.unixMode));
    /* 0x51 Unix owner: gid, then uid. Unix LHA programs always write it, and some
       readers (lhasa's listing, and file-roller through it) expect it beside 0x50. */
    next = addExtension(out, next, 0x51, little16(ownerId(fields.unixGroup)) + little16(ownerId(fields.unixOwner)));
    /* 0x42 64-bit packed and original sizes */
    if (wideSizes)
        next = addExtension(out, next, 0x42, little64(fields.packedSize) + little64(fields.originalSize));
    (void)next;

    // A header whose size has a low byte of 0 would begin with the end-of-archive
    // byte; one byte of padding after the last extension avoids that.
    if ((out.size() & 0xFF) == 0)
        out.u8(0);
    out.put16(0, static_cast<std::uint16_t>(out.size()));
    const std::uint16_t headerCrc = crc16(out.bytes().data(), out.size());
    out.put16(headerCrcAt, headerCrc);
    return std::move(out.bytes());
}

}  // namespace lzh
