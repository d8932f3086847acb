#pragma once
// Walks the members of an archive file: finds the first header (after any
// self-extracting prefix), then follows header and packed sizes to the end
// marker. Each member's sizes were checked against the file by HeaderReader.

#include "container/File.h"
#include "container/MemberHeader.h"
#include "container/Report.h"

#include <functional>
#include <memory>

#include <cstdint>
#include <string>
#include <vector>

namespace lzh {

struct MemberEntry {
    MemberHeader header;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t endOffset() const { return dataOffset + header.packedSize; }
};

enum class ScanStatus {
    Ok,
    NotArchive,  // no member header anywhere in the file
    BadData,     // members up to a damaged header were read; `members` holds them
};

struct ArchiveScan {
    ScanStatus status = ScanStatus::NotArchive;
    std::vector<MemberEntry> members;
    std::uint64_t firstHeader = 0;  // where members begin
    std::uint64_t end = 0;          // offset of the end marker, or of the end of the file
    bool hasEndMarker = false;
    std::string error;
};

ArchiveScan scanArchive(RandomAccessFile& file);

// As scanArchive, but each member goes to `visit` as it is read (it may move
// from it) and none is kept: `members` of the result stays empty, so a walk
// over millions of members holds one at a time.
using MemberVisitor = std::function<void(MemberEntry&)>;
ArchiveScan walkArchive(RandomAccessFile& file, const MemberVisitor& visit);

struct ReadableArchive {
    std::unique_ptr<PosixFile> file;
    ArchiveScan scan;
};

// Opens and walks (walkArchive) an archive for a reading command; reports
// "archive not found" when it is missing or holds no member header.
std::optional<ReadableArchive> openForWalking(const std::string& path, Report& report, const MemberVisitor& visit);

}  // namespace lzh
