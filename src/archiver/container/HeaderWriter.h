#pragma once
// Level-2 headers for the members this library writes.

#include "container/MemberHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lzh {

struct NewMemberFields {
    MemberMethod method = MemberMethod::Lh5;
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint16_t crc = 0;
    std::int64_t modified = 0;         // Unix time
    std::uint16_t unixMode = 0100644;  // file type and permission bits
    std::uint32_t unixGroup = 0;       // the file's gid and uid, as the file system has them
    std::uint32_t unixOwner = 0;
    std::vector<std::string> components;  // code page 932; a directory names itself
    bool directory = false;
};

// The header bytes, CRC included. Its size depends only on the name and on
// whether the sizes need 64 bits, so a writer can reserve room for it before
// the packed size is known.
std::vector<std::uint8_t> buildLevel2Header(const NewMemberFields& fields, bool wideSizes);

// Sizes above 32 bits go into extension 0x42.
constexpr bool needsWideSizes(std::uint64_t originalSize)
{
    return originalSize > 0xFFFFFFFFull;
}

}  // namespace lzh
