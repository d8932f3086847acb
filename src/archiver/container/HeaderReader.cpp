#include "container/HeaderReader.h"

#include "container/ByteReader.h"
#include "container/DosTime.h"
#include "codec/Crc16.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lzh {
namespace {

// Level 3 headers have 32-bit sizes; nobody writes more than a few hundred
// bytes, so a larger claim is taken as damage rather than allocated.
constexpr std::uint32_t kMaxLevel3Header = 256 * 1024;
// Offsets inside the fixed part shared by all levels.
constexpr std::size_t kMethodOffset = 2;
constexpr std::size_t kLevelOffset = 20;
// The bytes every header level has: up to and including the level byte and the next one.
constexpr std::size_t kFixedPart = 22;
// How far a self-extracting program's stub may reach, and the largest first
// header looked for after one.
constexpr std::uint64_t kMaxPrefix = 1024 * 1024;
constexpr std::size_t kMaxSearchedHeader = 4096;
constexpr std::uint8_t kOs9 = 'K';
// Seconds between 1601-01-01 (Windows FILETIME) and 1970-01-01.
constexpr std::int64_t kFiletimeEpochSeconds = 11644473600LL;

bool fetch(RandomAccessFile& file, std::uint64_t fileSize, std::uint64_t offset, std::size_t size,
           std::vector<std::uint8_t>& out)
{
    if (offset > fileSize || size > fileSize - offset)
        return false;
    out.resize(size);
    return readExactly(file, offset, out.data(), size);
}

// The name pieces a header gives, before they are put together.
struct NameParts {
    std::string baseName;                  // level 0/1 name field
    std::optional<std::string> fileName;   // extension 0x01
    std::optional<std::string> directory;  // extension 0x02
};

// One extended header: its type byte and data (without the size fields).
void applyExtension(std::uint8_t type, ByteReader data, MemberHeader& member, NameParts& names,
                    std::optional<std::uint16_t>& headerCrc)
{
    switch (type) {
        case 0x00:  // common header: CRC-16 of the whole header, taken with this field zeroed
            headerCrc = data.u16();
            break;
        case 0x01:  // file name
            names.fileName = std::string(data.text(data.remaining()));
            break;
        case 0x02:  // directory name, components ended by 0xFF
            names.directory = std::string(data.text(data.remaining()));
            break;
        case 0x40:  // MS-DOS attribute, 16 bits
            member.dosAttribute = static_cast<std::uint8_t>(data.u16());
            break;
        case 0x41:  // Windows times: creation, last write, last access (FILETIME, 100 ns)
            if (data.remaining() >= 16) {
                data.u64();
                const std::uint64_t written = data.u64();
                if (written != 0)
                    member.modified = static_cast<std::int64_t>(written / 10000000ULL) - kFiletimeEpochSeconds;
            }
            break;
        case 0x42:  // 64-bit sizes: packed, original
            if (data.remaining() >= 16) {
                member.packedSize = data.u64();
                member.originalSize = data.u64();
            }
            break;
        case 0x50:  // Unix permission bits and file type
            member.unixMode = data.u16();
            break;
        case 0x54:  // Unix modification time
            if (data.remaining() >= 4)
                member.modified = static_cast<std::int32_t>(data.u32());
            break;
        default:  // 0x39 multi-volume, 0x3F comment, 0x51-0x53 owners, OS/2 and Mac data: tolerated
            break;
    }
}

bool methodLooksValid(const std::uint8_t* id)
{
    return id[0] == '-' && id[1] == 'l' && id[4] == '-';
}

void composeName(const NameParts& names, MemberHeader& member)
{
    const bool unixLink = member.unixMode && (*member.unixMode & 0170000) == 0120000;
    const std::string_view fileName = names.fileName ? *names.fileName : names.baseName;
    member.name = decodeStoredName(names.directory ? *names.directory : std::string_view(), fileName,
                                   unixLink || member.method == MemberMethod::Lhd);
    if (member.name.linkTarget)
        member.method = MemberMethod::Lhd;

    // Some Amiga writers store a directory as an empty stored member whose
    // name is all directory part.
    if (fileName.empty() && names.directory && !member.name.text.empty() && member.originalSize == 0
        && member.packedSize == 0 && (member.method == MemberMethod::Lh0 || member.method == MemberMethod::Lz4))
        member.method = MemberMethod::Lhd;
}

// A method this reader cannot unpack still names a member: it is listed, and
// reported when it would be extracted or tested.
void setMethod(std::span<const std::uint8_t> id, MemberHeader& member)
{
    const std::string text(reinterpret_cast<const char*>(id.data()), id.size());
    member.method = methodFromId(text.c_str()).value_or(MemberMethod::Unknown);
    if (member.method == MemberMethod::Unknown)
        member.unknownMethod = text;
}

HeaderRead bad(std::string why)
{
    HeaderRead result;
    result.status = HeaderStatus::BadData;
    result.error = std::move(why);
    return result;
}

// Levels 0 and 1 share the first 22 bytes and a checksum over the header.
HeaderRead readLevel01(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize, int level, DosTimes& times)
{
    std::vector<std::uint8_t> buffer;
    std::uint8_t sizeByte = 0;
    if (!readExactly(file, offset, &sizeByte, 1))
        return bad("cannot read header");
    /* byte 0: header size counted from byte 2; byte 1: checksum of those bytes */
    const std::size_t headerSize = static_cast<std::size_t>(sizeByte) + 2;
    if (!fetch(file, fileSize, offset, headerSize, buffer))
        return bad("header runs past the end of the file");
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < headerSize; ++i)
        sum = static_cast<std::uint8_t>(sum + buffer[i]);
    if (sum != buffer[1])
        return bad("header checksum error");

    HeaderRead result;
    MemberHeader& member = result.member;
    NameParts names;
    ByteReader reader(buffer);
    reader.skip(kMethodOffset);
    const auto methodBytes = reader.bytes(5);
    const std::uint32_t packedOrSkip = reader.u32();
    member.originalSize = reader.u32();
    const std::uint32_t dosTime = reader.u32();
    member.dosAttribute = reader.u8();
    member.level = reader.u8();
    const std::uint8_t nameLength = reader.u8();
    names.baseName = std::string(reader.text(nameLength));
    if (!reader.ok())
        return bad("header too short for its name");
    setMethod(methodBytes, member);
    member.modified = times.toUnixTime(dosTime);
    std::optional<std::uint16_t> headerCrc;

    if (level == 0) {
        member.packedSize = packedOrSkip;
        if (reader.remaining() >= 2)
            member.crc = reader.u16();
        else
            member.hasCrc = false;
        if (reader.remaining() >= 1)
            member.osId = reader.u8();
        /* Unix extension of level 0: minor version, mtime, mode, uid, gid */
        if (member.osId == 'U' && reader.remaining() >= 11) {
            reader.u8();
            member.modified = static_cast<std::int32_t>(reader.u32());
            member.unixMode = reader.u16();
        }
        result.headerSize = headerSize;
    } else {
        /* after the name: data CRC, OS id, then the size of the first extended header */
        member.crc = reader.u16();
        member.osId = reader.u8();
        if (!reader.ok() || reader.remaining() < 2)
            return bad("level 1 header too short");
        std::uint16_t nextSize = static_cast<std::uint16_t>(buffer[headerSize - 2] | (buffer[headerSize - 1] << 8));
        std::uint64_t cursor = offset + headerSize;
        std::uint64_t extensionBytes = 0;
        std::vector<std::uint8_t> extension;
        while (nextSize != 0) {
            // An extended header is its type, its data and the next size; all count in the skip size.
            if (nextSize < 3)
                return bad("extended header too short");
            extensionBytes += nextSize;
            if (extensionBytes > packedOrSkip)
                return bad("extended headers larger than the member");
            if (!fetch(file, fileSize, cursor, nextSize, extension))
                return bad("extended header runs past the end of the file");
            applyExtension(extension[0], ByteReader(std::span(extension).subspan(1, nextSize - 3)), member, names,
                           headerCrc);
            cursor += nextSize;
            nextSize = static_cast<std::uint16_t>(extension[nextSize - 2] | (extension[nextSize - 1] << 8));
        }
        if (member.packedSize == 0)
            member.packedSize = packedOrSkip - extensionBytes;
        result.headerSize = headerSize + extensionBytes;
    }
    composeName(names, member);
    result.status = HeaderStatus::Ok;
    return result;
}

// Levels 2 and 3 state their whole header size up front; extended headers
// follow a fixed part inside it, with 16-bit (level 2) or 32-bit (level 3) sizes.
HeaderRead readLevel23(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize, int level)
{
    std::vector<std::uint8_t> buffer;
    std::uint8_t start[32];
    const std::size_t fixedSize = level == 2 ? 26 : 32;
    if (offset > fileSize || fileSize - offset < fixedSize || !readExactly(file, offset, start, fixedSize))
        return bad("header runs past the end of the file");
    std::size_t headerSize = 0;
    if (level == 2) {
        /* bytes 0-1: total header size */
        headerSize = static_cast<std::size_t>(start[0] | (start[1] << 8));
    } else {
        /* bytes 0-1: size of the size fields (4); bytes 24-27: total header size */
        if ((start[0] | (start[1] << 8)) != 4)
            return bad("level 3 header with a word size other than 4");
        const std::uint32_t total = static_cast<std::uint32_t>(start[24] | (start[25] << 8) | (start[26] << 16))
            | (static_cast<std::uint32_t>(start[27]) << 24);
        if (total > kMaxLevel3Header)
            return bad("level 3 header too large");
        headerSize = total;
    }
    if (headerSize < fixedSize)
        return bad("header smaller than its fixed part");
    // The OS-9/68K writer (OS id "K") states level 2 sizes 2 bytes short: its
    // extended headers, which its header CRC covers, end 2 bytes after the
    // stated size, where its data begins.
    const std::size_t slack =
        level == 2 ? static_cast<std::size_t>(std::min<std::uint64_t>(2, fileSize - offset - headerSize)) : 0;
    if (!fetch(file, fileSize, offset, headerSize + slack, buffer))
        return bad("header runs past the end of the file");

    HeaderRead result;
    MemberHeader& member = result.member;
    NameParts names;
    ByteReader reader(buffer);
    reader.skip(kMethodOffset);
    const auto methodBytes = reader.bytes(5);
    member.packedSize = reader.u32();
    member.originalSize = reader.u32();
    member.modified = static_cast<std::int64_t>(reader.u32()); /* Unix time */
    reader.u8();                                               /* reserved, 0x20 */
    member.level = reader.u8();
    member.crc = reader.u16();
    member.osId = reader.u8();
    setMethod(methodBytes, member);
    if (level == 3)
        reader.u32();
    const std::size_t sizeWidth = level == 2 ? 2 : 4;
    std::uint64_t nextSize = level == 2 ? reader.u16() : reader.u32();
    std::size_t position = reader.position();
    std::optional<std::uint16_t> headerCrc;
    std::optional<std::size_t> headerCrcPosition;
    while (nextSize != 0) {
        if (nextSize < 1 + sizeWidth || nextSize > buffer.size() - position)
            return bad("extended header outside its header");
        const std::size_t dataSize = static_cast<std::size_t>(nextSize) - 1 - sizeWidth;
        const std::uint8_t type = buffer[position];
        if (type == 0x00)
            headerCrcPosition = position + 1;
        applyExtension(type, ByteReader(std::span(buffer).subspan(position + 1, dataSize)), member, names, headerCrc);
        ByteReader next{std::span(buffer).subspan(position + 1 + dataSize, sizeWidth)};
        position += static_cast<std::size_t>(nextSize);
        nextSize = level == 2 ? next.u16() : next.u32();
    }
    if (position > headerSize && !(position == headerSize + 2 && member.osId == kOs9))
        return bad("extended header outside its header");
    headerSize = std::max(headerSize, position);
    buffer.resize(headerSize);
    if (headerCrc && headerCrcPosition && *headerCrcPosition + 2 <= buffer.size()) {
        buffer[*headerCrcPosition] = 0;
        buffer[*headerCrcPosition + 1] = 0;
        Crc16 crc;
        crc.update(buffer.data(), buffer.size());
        if (crc.value() != *headerCrc)
            return bad("header CRC error");
    }
    composeName(names, member);
    result.headerSize = headerSize;
    result.status = HeaderStatus::Ok;
    return result;
}

// The header at offset, whose first bytes (up to 22) are in `start`.
HeaderRead readHeaderBytes(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize, DosTimes& times,
                           const std::uint8_t* start, std::size_t available)
{
    if (available < kFixedPart)
        return bad("header runs past the end of the file");
    if (!methodLooksValid(start + kMethodOffset))
        return bad("no member header here");
    const int level = start[kLevelOffset];
    HeaderRead result;
    switch (level) {
        case 0:
        case 1:
            result = readLevel01(file, offset, fileSize, level, times);
            break;
        case 2:
        case 3:
            result = readLevel23(file, offset, fileSize, level);
            break;
        default:
            return bad("unknown header level " + std::to_string(level));
    }
    if (result.status == HeaderStatus::Ok) {
        const std::uint64_t dataOffset = offset + result.headerSize;
        if (dataOffset > fileSize || result.member.packedSize > fileSize - dataOffset)
            return bad("member data runs past the end of the file");
        if (result.member.method == MemberMethod::Lh0 || result.member.method == MemberMethod::Lz4) {
            if (result.member.packedSize != result.member.originalSize)
                return bad("stored member whose sizes differ");
        }
    }
    return result;
}

// A quick test of a place where a self-extracting program might end, on the
// bytes from there on (`bytes`) and the bytes left in the file (`left`): most
// places that are no header fail it without the work of reading one.
bool mayBeHeader(std::span<const std::uint8_t> bytes, std::uint64_t left)
{
    if (bytes.size() < kFixedPart || !methodLooksValid(bytes.data() + kMethodOffset)
        || !methodFromId(reinterpret_cast<const char*>(bytes.data() + kMethodOffset)))
        return false;
    switch (bytes[kLevelOffset]) {
        case 0:
        case 1: {
            const std::size_t size = static_cast<std::size_t>(bytes[0]) + 2;
            if (size > bytes.size())
                return false;
            std::uint8_t sum = 0;
            for (std::size_t i = 2; i < size; ++i)
                sum = static_cast<std::uint8_t>(sum + bytes[i]);
            return sum == bytes[1];
        }
        case 2: {
            const std::size_t size = static_cast<std::size_t>(bytes[0] | (bytes[1] << 8));
            return size >= 26 && size <= kMaxSearchedHeader && size <= left;
        }
        case 3:
            return bytes[0] == 4 && bytes[1] == 0;
        default:
            return false;
    }
}

}  // namespace

HeaderRead readHeader(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize, DosTimes& times)
{
    HeaderRead end;
    end.status = HeaderStatus::End;
    if (offset >= fileSize)
        return end;
    std::uint8_t start[kFixedPart];
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize - offset, sizeof start));
    if (!readExactly(file, offset, start, available))
        return bad("cannot read header");
    // 0x00 ends an archive.
    if (start[0] == 0)
        return end;
    HeaderRead result = readHeaderBytes(file, offset, fileSize, times, start, available);
    // 0x1A is the MS-DOS end-of-file mark that some old writers left in place
    // of the end marker. What follows it and is no header (a member whose
    // append stopped before its first byte landed) is not part of the archive.
    if (start[0] == 0x1A && result.status == HeaderStatus::BadData)
        return end;
    return result;
}

FirstHeader findFirstHeader(RandomAccessFile& file, std::uint64_t fileSize)
{
    FirstHeader found;
    if (fileSize == 0)
        return found;
    std::uint8_t first[kMethodOffset + 5] = {};
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, sizeof first));
    if (!readExactly(file, 0, first, available))
        return found;
    // An archive of no members is its end marker alone.
    if (first[0] == 0 && fileSize <= 2) {
        found.offset = 0;
        return found;
    }
    DosTimes times;
    const HeaderRead atStart = readHeader(file, 0, fileSize, times);
    if (atStart.status == HeaderStatus::Ok) {
        found.offset = 0;
        return found;
    }
    // Where a header begins but does not read (a changed byte, a bad checksum
    // or CRC), the archive is damaged: taking the header for part of a
    // self-extracting program would drop the first member without a word.
    if (atStart.status == HeaderStatus::BadData && available == sizeof first && first[0] != 0) {
        const int methodBytesLeft =
            (first[kMethodOffset] == '-') + (first[kMethodOffset + 1] == 'l') + (first[kMethodOffset + 4] == '-');
        if (methodBytesLeft >= 2) {
            found.damaged = atStart.error;
            return found;
        }
    }

    // A program in front: a self-extracting archive. Its stub is a few hundred
    // kilobytes at most; looking no further keeps a file full of fake headers
    // from costing time in proportion to its size.
    constexpr std::size_t kChunk = 256 * 1024;
    // Room for any header that passes the quick test, so that the test reads nothing itself.
    std::vector<std::uint8_t> chunk(kChunk + kMaxSearchedHeader);
    for (std::uint64_t base = 0; base < kMaxPrefix && base + 7 <= fileSize; base += kChunk) {
        std::size_t got = 0;
        if (!file.readAt(base, chunk.data(), chunk.size(), got))
            return found;
        for (std::size_t i = 0; i + 7 <= got && i < kChunk; ++i) {
            if (base + i == 0 || !mayBeHeader(std::span(chunk).subspan(i, got - i), fileSize - base - i))
                continue;
            if (readHeader(file, base + i, fileSize, times).status == HeaderStatus::Ok) {
                found.offset = base + i;
                return found;
            }
        }
    }
    return found;
}

}  // namespace lzh
