#include "container/Appender.h"

#include "container/AddSources.h"
#include "container/Streams.h"
#include "Cp932.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lzh {
namespace {

bool writeEndMarker(RandomAccessFile& file, std::uint64_t offset)
{
    const std::uint8_t endMarker = 0;
    return file.writeAt(offset, &endMarker, 1) && file.truncate(offset + 1);
}

// Makes the new file at temporary durable and moves it over path.
bool commitNewFile(RandomAccessFile& file, const std::string& temporary, const std::string& path)
{
    if (!file.sync())
        return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return false;
    syncDirectory(parentDirectory(path));
    return true;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& beside) : m_path(temporaryPathBeside(beside))
    {
        m_file = PosixFile::open(m_path, PosixFile::Mode::CreateExclusive);
    }
    ~TemporaryFile()
    {
        m_file.reset();
        if (!m_committed)
            ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    PosixFile* file() { return m_file.get(); }
    bool commit(const std::string& path)
    {
        m_committed = commitNewFile(*m_file, m_path, path);
        return m_committed;
    }

private:
    std::string m_path;
    std::unique_ptr<PosixFile> m_file;
    bool m_committed = false;
};

std::string describe(const SourceItem& item, const WrittenMember& written)
{
    std::string text = "added " + kvr::cp932::toUtf8(item.storedName);
    if (item.directory)
        return text + "/";
    return text + " " + methodId(written.method) + " " + std::to_string(item.size) + " -> " +
           std::to_string(written.packedSize);
}

}  // namespace

WriteOutcome appendMember(RandomAccessFile& archive, std::uint64_t end, const SourceItem& item, MemberMethod method,
                          Progress& progress, WrittenMember& written)
{
    const auto originalSize = archive.size();
    if (!originalSize)
        return WriteOutcome::WriteError;
    WriteOutcome outcome = writeMember(archive, end, item, method, progress, true, written);
    const std::uint64_t newEnd = end + written.totalSize();
    if (outcome == WriteOutcome::Ok && !(writeEndMarker(archive, newEnd) && archive.sync()))
        outcome = WriteOutcome::WriteError;
    // The new member becomes part of the archive only with this byte.
    if (outcome == WriteOutcome::Ok && !(archive.writeAt(end, written.header.data(), 1) && archive.sync()))
        outcome = WriteOutcome::WriteError;
    if (outcome != WriteOutcome::Ok) {
        // Best effort back to the old archive: its end marker again, and its old length.
        const std::uint8_t endMarker = 0;
        if (*originalSize > end)
            archive.writeAt(end, &endMarker, 1);
        archive.truncate(*originalSize);
    }
    return outcome;
}

WriteOutcome createArchive(const std::string& path, const SourceItem& item, MemberMethod method, Progress& progress,
                           WrittenMember& written)
{
    TemporaryFile temporary(path);
    if (!temporary.file())
        return WriteOutcome::WriteError;
    const WriteOutcome outcome = writeMember(*temporary.file(), 0, item, method, progress, false, written);
    if (outcome != WriteOutcome::Ok)
        return outcome;
    if (!writeEndMarker(*temporary.file(), written.totalSize()) || !temporary.commit(path))
        return WriteOutcome::WriteError;
    return WriteOutcome::Ok;
}

WriteOutcome replaceMember(const std::string& path, RandomAccessFile& archive, const ArchiveScan& scan,
                           std::size_t index, const SourceItem& item, MemberMethod method, Progress& progress,
                           WrittenMember& written)
{
    TemporaryFile temporary(path);
    if (!temporary.file())
        return WriteOutcome::WriteError;
    RandomAccessFile& out = *temporary.file();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::fchmod(temporary.file()->descriptor(), info.st_mode & 07777);

    // A self-extracting prefix stays in front.
    std::uint64_t cursor = 0;
    auto copyRange = [&](std::uint64_t from, std::uint64_t length) {
        FileRangeSource source(archive, from, length);
        FileWriteSink sink(out, cursor);
        if (copyBytes(source, length, sink) != CodecResult::Ok || !sink.flush())
            return false;
        cursor += length;
        return true;
    };
    if (!copyRange(0, scan.firstHeader))
        return WriteOutcome::WriteError;
    for (std::size_t i = 0; i < scan.members.size(); ++i) {
        const MemberEntry& member = scan.members[i];
        if (i != index) {
            if (!copyRange(member.headerOffset, member.endOffset() - member.headerOffset))
                return WriteOutcome::WriteError;
            continue;
        }
        const WriteOutcome outcome = writeMember(out, cursor, item, method, progress, false, written);
        if (outcome != WriteOutcome::Ok)
            return outcome;
        cursor += written.totalSize();
    }
    if (!writeEndMarker(out, cursor) || !temporary.commit(path))
        return WriteOutcome::WriteError;
    return WriteOutcome::Ok;
}

void runAdd(const Command& command, Report& report, Progress& progress)
{
    const std::vector<SourceItem> items = collectSources(command, report);
    std::uint64_t total = 0;
    for (const SourceItem& item : items)
        total += item.size;
    progress.setTotal(total);

    for (const SourceItem& item : items) {
        WrittenMember written;
        WriteOutcome outcome = WriteOutcome::Ok;
        struct stat info {};
        if (::stat(command.archive.c_str(), &info) != 0) {
            outcome = createArchive(command.archive, item, command.method, progress, written);
        } else {
            auto archive = PosixFile::open(command.archive, PosixFile::Mode::ReadWrite);
            if (!archive) {
                report.fail(UNLHA_CANNOT_WRITE, "cannot open " + command.archive + " for writing");
                return;
            }
            const ArchiveScan scan = scanArchive(*archive);
            if (scan.status == ScanStatus::NotArchive) {
                report.fail(UNLHA_ARCHIVE_NOT_FOUND, command.archive + " is not an LZH archive");
                return;
            }
            if (scan.status == ScanStatus::BadData) {
                report.fail(UNLHA_BAD_DATA, command.archive + ": " + scan.error + "; nothing added");
                return;
            }
            std::optional<std::size_t> sameName;
            for (std::size_t i = 0; i < scan.members.size(); ++i)
                if (scan.members[i].header.components == item.components && !scan.members[i].header.absolute)
                    sameName = i;
            if (sameName && item.directory && scan.members[*sameName].header.isDirectory())
                continue;  // the folder entry is there already
            if (sameName)
                outcome = replaceMember(command.archive, *archive, scan, *sameName, item, command.method, progress,
                                        written);
            else
                outcome = appendMember(*archive, scan.end, item, command.method, progress, written);
        }
        switch (outcome) {
        case WriteOutcome::Ok: report.line(describe(item, written)); break;
        case WriteOutcome::SourceError: report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot read " + item.path); break;
        case WriteOutcome::WriteError:
            report.fail(UNLHA_CANNOT_WRITE, "cannot write " + command.archive + " (" + item.path + " not added)");
            return;
        }
    }
}

}  // namespace lzh
