#include "container/ArchiveReader.h"

#include "container/HeaderReader.h"

namespace lzh {

ArchiveScan scanArchive(RandomAccessFile& file)
{
    std::vector<MemberEntry> members;
    ArchiveScan scan = walkArchive(file, [&members](MemberEntry& member) { members.push_back(std::move(member)); });
    scan.members = std::move(members);
    return scan;
}

ArchiveScan walkArchive(RandomAccessFile& file, const MemberVisitor& visit)
{
    ArchiveScan scan;
    const auto fileSize = file.size();
    if (!fileSize) {
        scan.error = "cannot read the archive";
        return scan;
    }
    const FirstHeader first = findFirstHeader(file, *fileSize);
    if (!first.damaged.empty()) {
        scan.status = ScanStatus::BadData;
        scan.error = first.damaged + " at offset 0";
        return scan;
    }
    if (!first.offset) {
        scan.error = "not an LZH archive";
        return scan;
    }
    scan.firstHeader = *first.offset;
    std::uint64_t offset = *first.offset;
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
        visit(entry);
    }
}

std::optional<ReadableArchive> openForReading(const std::string& path, Report& report)
{
    return openForWalking(path, report, {});
}

std::optional<ReadableArchive> openForWalking(const std::string& path, Report& report, const MemberVisitor& visit)
{
    ReadableArchive archive;
    archive.file = PosixFile::open(path, PosixFile::Mode::Read);
    if (!archive.file) {
        report.fail(UNLHA_ARCHIVE_NOT_FOUND, "cannot open " + path);
        return std::nullopt;
    }
    archive.scan = visit ? walkArchive(*archive.file, visit) : scanArchive(*archive.file);
    if (archive.scan.status == ScanStatus::NotArchive) {
        report.fail(UNLHA_ARCHIVE_NOT_FOUND, path + " is not an LZH archive");
        return std::nullopt;
    }
    return archive;
}

}  // namespace lzh
