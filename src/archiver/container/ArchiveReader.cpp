/*
 * Steps through an LZH archive header by header and hands each member to a visitor. walkArchive
 * does the work: it finds the first header, then passes over each member's packed data to the next
 * header until it meets the end or damage. scanArchive runs it to collect the members,
 * openForWalking to open a file by path and report why it cannot be walked. Headers are read
 * through a buffer that lives for one walk.
 */
#include "container/ArchiveReader.h"

#include "container/HeaderReader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lzh {
namespace {

// The headers as a walk reads them: a few small reads each (size, fixed part,
// the rest), one system call per 64 KiB instead, so walking an archive of many
// small members does not cost three calls a member. Nothing writes the archive
// while it is walked.
class ReadAhead final : public RandomAccessFile {
public:
    explicit ReadAhead(RandomAccessFile& file) : m_file(file) {}

    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) override
    {
        if (size > kBytes)
            return m_file.readAt(offset, buffer, size, got);
        // The earlier tests keep the unsigned subtractions from wrapping. With 65536 bytes held
        // from offset 0, a read of 30 at 65520 finds only 16 left, so the buffer is filled anew
        // from 65520.
        if (offset < m_start || offset - m_start > m_bytes.size() || m_bytes.size() - (offset - m_start) < size) {
            m_bytes.resize(kBytes);
            std::size_t filled = 0;
            if (!m_file.readAt(offset, m_bytes.data(), kBytes, filled)) {
                // m_start still names the old place, so the bytes must go; an empty buffer makes
                // the next read fill it again.
                m_bytes.clear();
                return false;
            }
            m_bytes.resize(filled);
            m_start = offset;
        }
        const std::size_t from = static_cast<std::size_t>(offset - m_start);
        // Less than size is left only when the refill came back short; got tells the caller.
        got = std::min(size, m_bytes.size() - from);
        std::memcpy(buffer, m_bytes.data() + from, got);
        return true;
    }
    bool writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override
    {
        m_bytes.clear();
        return m_file.writeAt(offset, data, size);
    }
    bool sync() override { return m_file.sync(); }
    bool truncate(std::uint64_t size) override
    {
        m_bytes.clear();
        return m_file.truncate(size);
    }
    std::optional<std::uint64_t> size() override { return m_file.size(); }

private:
    static constexpr std::size_t kBytes = 64 * 1024;
    RandomAccessFile& m_file;
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_start = 0;
};

}  // namespace

ArchiveScan scanArchive(RandomAccessFile& file)
{
    std::vector<MemberEntry> members;
    ArchiveScan scan = walkArchive(file, [&members](MemberEntry& member) { members.push_back(std::move(member)); });
    scan.members = std::move(members);
    return scan;
}

ArchiveScan walkArchive(RandomAccessFile& archive, const MemberVisitor& visit)
{
    ReadAhead file(archive);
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
    // Shared by the whole walk, so members of the same date reuse one offset lookup.
    DosTimes times;
    for (;;) {
        HeaderRead read = readHeader(file, offset, *fileSize, times);
        if (read.status == HeaderStatus::End) {
            scan.end = offset;
            // An end met at the file's very size means the members ran out without a marker.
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
        // The next offset is already taken, since the visitor may move the header out of entry.
        visit(entry);
    }
}

std::optional<ReadableArchive> openForWalking(const std::string& path, Report& report, const MemberVisitor& visit)
{
    ReadableArchive archive;
    archive.file = PosixFile::open(path, PosixFile::Mode::Read);
    if (!archive.file) {
        report.fail(UNLHA_ARCHIVE_NOT_FOUND, "cannot open " + path);
        return std::nullopt;
    }
    archive.scan = walkArchive(*archive.file, visit);
    // BadData passes through: members before the damage were visited, so the caller must still
    // look at scan.status.
    if (archive.scan.status == ScanStatus::NotArchive) {
        report.fail(UNLHA_ARCHIVE_NOT_FOUND, path + " is not an LZH archive");
        return std::nullopt;
    }
    return archive;
}

}  // namespace lzh
