#include "container/ArchiveReader.h"

#include "container/HeaderReader.h"

namespace lzh {

ArchiveScan scanArchive(RandomAccessFile& file)
{
    ArchiveScan scan;
    const auto fileSize = file.size();
    if (!fileSize) {
        scan.error = "cannot read the archive";
        return scan;
    }
    const auto first = findFirstHeader(file, *fileSize);
    if (!first) {
        scan.error = "not an LZH archive";
        return scan;
    }
    scan.firstHeader = *first;
    std::uint64_t offset = *first;
    for (;;) {
        HeaderRead read = readHeader(file, offset, *fileSize);
        if (read.status == HeaderStatus::End) {
            scan.end = offset;
            scan.hasEndMarker = offset < *fileSize;
            scan.status = ScanStatus::Ok;
            return scan;
        }
        if (read.status == HeaderStatus::BadData) {
            scan.status = ScanStatus::BadData;
            scan.end = offset;
            scan.error = read.error + " at offset " + std::to_string(offset);
            return scan;
        }
        MemberEntry entry;
        entry.header = std::move(read.member);
        entry.headerOffset = offset;
        entry.dataOffset = offset + read.headerSize;
        // Each header has at least one byte and every size was bounded by the
        // file, so the walk moves forward and ends.
        offset = entry.endOffset();
        scan.members.push_back(std::move(entry));
    }
}

}  // namespace lzh
