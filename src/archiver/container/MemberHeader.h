#pragma once
// What the container knows about one member, independent of the header level
// it was read from. The name was decoded and checked as the header was read.

#include "codec/Codec.h"
#include "container/MemberPath.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzh {

// The method field, bytes 2-6 of every header ("-lh5-").
enum class MemberMethod {
    Lh0,
    Lh1,
    Lh2,
    Lh3,
    Lh4,
    Lh5,
    Lh6,
    Lh7,
    Lhx,
    Lzs,
    Lz4,
    Lz5,
    Lhd,      // a directory (or, from Unix writers, a symbolic link); no data
    Unknown,  // a method this reader cannot unpack; `unknownMethod` tells which
};

std::optional<MemberMethod> methodFromId(const char id[5]);
const char* methodId(MemberMethod method);
// The codec that unpacks a method; Lhd has none.
std::optional<Method> codecMethod(MemberMethod method);

struct MemberHeader {
    int level = 0;
    MemberMethod method = MemberMethod::Lh0;
    std::string unknownMethod;     // the method field as stored, when it names an Unknown method
    std::uint64_t packedSize = 0;  // bytes of packed data after the header
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;      // CRC-16 of the original bytes
    bool hasCrc = true;         // level 0/1 headers of old writers may lack it
    std::uint8_t osId = 0;      // 'M' MS-DOS, 'U' Unix, 'A' Amiga, 'm' Macintosh, '2' OS/2...
    std::int64_t modified = 0;  // Unix time
    std::uint8_t dosAttribute = 0x20;
    std::optional<std::uint16_t> unixMode;
    // Unix writers store a symbolic link as "name|target" in a -lhd- member.
    StoredName name;

    bool isDirectory() const { return method == MemberMethod::Lhd && !name.linkTarget; }
    bool isSymlink() const { return name.linkTarget.has_value(); }
    // The method as listings show it: "-lh5-", or an unknown one as stored.
    std::string methodText() const { return method == MemberMethod::Unknown ? unknownMethod : methodId(method); }
    // The stored path in code page 932 with "/" between folders, a directory
    // ending in "/": what member records show and name patterns match.
    std::string storedPath() const;
    // The same decoded to UTF-8, for reports.
    std::string displayName() const;
};

// Adds a member's size to a total of the archive's; false, the total left as
// it was, when the sum would pass 2^64 - 1 bytes: sizes no archive on any disk
// holds, so damage.
inline bool addSize(std::uint64_t& total, std::uint64_t size)
{
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(total, size, &sum))
        return false;
    total = sum;
    return true;
}

}  // namespace lzh
