#pragma once
// Parsing of member headers, levels 0 to 3. This is the only code that turns
// header bytes into lengths and offsets; it reads them through ByteReader and
// rejects any header whose sizes do not fit inside the file.

#include "container/DosTime.h"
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

// Reads the header that begins at offset. fileSize bounds every size in it; times turns the MS-DOS time stamps of
// level 0 and 1 headers into Unix time (one for all the headers of a walk).
HeaderRead readHeader(RandomAccessFile& file, std::uint64_t offset, std::uint64_t fileSize, DosTimes& times);

struct FirstHeader {
    std::optional<std::uint64_t> offset;  // where the first member header begins
    std::string damaged;                  // set when a damaged header stands where one must begin
};

// The first member header: at 0 for a plain archive (or an empty one, whose
// first byte is the end marker), or the first valid header within the first
// megabyte after a program in front of it (a self-extracting archive). Neither
// when the file holds no header there, or when its start is a damaged header.
FirstHeader findFirstHeader(RandomAccessFile& file, std::uint64_t fileSize);

}  // namespace lzh
