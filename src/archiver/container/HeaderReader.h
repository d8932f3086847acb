#pragma once
// Parsing of member headers, levels 0 to 3. This is the only code that turns
// header bytes into lengths and offsets; it reads them through ByteReader and
// rejects any header whose sizes do not fit inside the file.

#include "container/File.h"
#include "container/MemberHeader.h"

#include <cstdint>
#include <string>

namespace lzh {

enum class HeaderStatus {
    Ok,
    End,      // the end-of-archive 0 byte, or the end of the file
    BadData,  // not a header, or one whose fields contradict each other or the file
};

struct HeaderRead {
    HeaderStatus status = HeaderStatus::BadData;
    MemberHeader member;
    std::uint64_t headerSize = 0;  // bytes from the header's first byte to its packed data
    std::string error;             // why a header was rejected (English, for the report text)
};

// Reads the header that begins at offset. fileSize bounds every size in it.
HeaderRead readHeader(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize);

// The offset of the first member header: 0 for a plain archive (or an empty one,
// whose first byte is the end marker), or the first valid header after a prefix
// such as a self-extracting program. Empty when the file holds no header.
std::optional<std::uint64_t> findFirstHeader(RandomAccessFile& file, std::uint64_t fileSize);

}  // namespace lzh
