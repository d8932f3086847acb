#pragma once
// Writes one new member (header and packed data) into an archive file.

#include "container/File.h"
#include "container/MemberHeader.h"
#include "container/Progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lzh {

// A file or directory to add, resolved from the command line.
struct SourceItem {
    std::string path;                     // UTF-8, as the file system knows it
    std::vector<std::string> components;  // stored name, code page 932
    std::string storedName;               // the same, "/"-joined, for reports and matching
    bool directory = false;
    std::optional<std::string> linkTarget;  // a symbolic link stored as one: its target, code page 932
    std::int64_t modified = 0;
    std::uint16_t unixMode = 0100644;
    std::uint32_t unixGroup = 0;
    std::uint32_t unixOwner = 0;
    std::uint64_t size = 0;
};

enum class WriteOutcome {
    Ok,
    SourceError,  // the file to add could not be read (or shrank while it was read)
    WriteError,   // the archive could not be written
};

struct WrittenMember {
    std::vector<std::uint8_t> header;
    MemberMethod method = MemberMethod::Lh0;
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint64_t totalSize() const { return header.size() + packedSize; }
};

// Packs `item` with `method` into `out` at `offset`. A member that would not
// shrink is stored as -lh0-. With holdFirstByte the header's first byte is not
// written: the appender writes it last, over the old end marker.
WriteOutcome writeMember(RandomAccessFile& out, std::uint64_t offset, const SourceItem& item, MemberMethod method,
                         Effort effort, Progress& progress, bool holdFirstByte, WrittenMember& written);

// A member packed in memory ahead of its place in the archive: a small file
// packed on a worker thread while the members before it are written.
struct PackedMember {
    WriteOutcome outcome = WriteOutcome::Ok;  // SourceError or Ok: nothing is written yet
    WrittenMember written;
    std::vector<std::uint8_t> data;  // what follows the header
};

// What writeMember() would write, into memory. Thread-safe; tells no progress.
void packMember(const SourceItem& item, MemberMethod method, Effort effort, PackedMember& packed);

// Writes a member packMember() made at `offset`, as writeMember() would have;
// the progress hears of the member now.
WriteOutcome placeMember(RandomAccessFile& out, std::uint64_t offset, const SourceItem& item,
                         const PackedMember& packed, Progress& progress, bool holdFirstByte, WrittenMember& written);

}  // namespace lzh
