#pragma once
// What the container knows about one member, independent of the header level
// it was read from. Names stay in code page 932 bytes, split into folder
// components; only the extractor turns them into file-system paths.

#include "codec/Codec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzh {

// The method field, bytes 2-6 of every header ("-lh5-").
enum class MemberMethod {
    Lh0, Lh1, Lh2, Lh3, Lh4, Lh5, Lh6, Lh7, Lhx, Lzs, Lz4, Lz5,
    Lhd,  // a directory (or, from Unix writers, a symbolic link); no data
};

std::optional<MemberMethod> methodFromId(const char id[5]);
const char* methodId(MemberMethod method);
// The codec that unpacks a method; Lhd has none.
std::optional<Method> codecMethod(MemberMethod method);

struct MemberHeader {
    int level = 0;
    MemberMethod method = MemberMethod::Lh0;
    std::uint64_t packedSize = 0;    // bytes of packed data after the header
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;           // CRC-16 of the original bytes
    bool hasCrc = true;              // level 0/1 headers of old writers may lack it
    std::uint8_t osId = 0;           // 'M' MS-DOS, 'U' Unix, 'A' Amiga, 'm' Macintosh, '2' OS/2...
    std::int64_t modified = 0;       // Unix time
    std::uint8_t dosAttribute = 0x20;
    std::optional<std::uint16_t> unixMode;
    // Path components in code page 932; a directory's components name the directory itself.
    std::vector<std::string> components;
    bool absolute = false;           // the stored path began at a root
    std::optional<std::string> linkTarget;  // Unix writers: "name|target" in a -lhd- member

    bool isDirectory() const { return method == MemberMethod::Lhd && !linkTarget; }
    bool isSymlink() const { return linkTarget.has_value(); }
    // The stored path with "/" between folders, a directory ending in "/".
    std::string displayName() const;
};

}  // namespace lzh
