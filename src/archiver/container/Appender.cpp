#include "container/Appender.h"

#include "container/AddSources.h"
#include "container/Streams.h"
#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lzh {
namespace {

// How long "a" waits for another writer of the same archive before it gives up
// as busy: enough for that writer to add a few files of usual size.
constexpr std::chrono::seconds kWriterWait(5);

bool writeEndMarker(RandomAccessFile& file, std::uint64_t offset)
{
    const std::uint8_t endMarker = 0;
    return file.writeAt(offset, &endMarker, 1) && file.truncate(offset + 1);
}

// Moves the new file at temporary over path, durably unless told otherwise.
bool commitNewFile(RandomAccessFile& file, const std::string& temporary, const std::string& path, bool durable)
{
    if (durable && !file.sync())
        return false;
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return false;
    if (durable)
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
    bool commit(const std::string& path, bool durable)
    {
        m_committed = commitNewFile(*m_file, m_path, path, durable);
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
    return text + " " + methodId(written.method) + " " + std::to_string(item.size) + " -> "
        + std::to_string(written.packedSize);
}

}  // namespace

MemberAppender::MemberAppender(RandomAccessFile& archive, std::uint64_t end, const AddOptions& options)
    : m_archive(archive), m_end(end), m_cursor(end), m_options(options), m_originalSize(archive.size())
{
}

WriteOutcome MemberAppender::add(const SourceItem& item, Progress& progress, WrittenMember& written)
{
    if (!m_originalSize)
        return WriteOutcome::WriteError;
    const bool first = !m_heldByte;
    const WriteOutcome outcome =
        writeMember(m_archive, m_cursor, item, m_options.method, m_options.effort, progress, first, written);
    if (outcome != WriteOutcome::Ok)
        return outcome;
    if (first)
        m_heldByte = written.header[0];
    m_cursor += written.totalSize();
    return WriteOutcome::Ok;
}

bool MemberAppender::commit()
{
    if (!m_heldByte)
        return true;
    const bool durable = m_options.durable;
    if (!writeEndMarker(m_archive, m_cursor) || (durable && !m_archive.sync()))
        return false;
    // The new members become part of the archive only with this byte.
    return m_archive.writeAt(m_end, &*m_heldByte, 1) && (!durable || m_archive.sync());
}

void MemberAppender::abandon()
{
    if (!m_originalSize)
        return;
    const std::uint8_t endMarker = 0;
    if (*m_originalSize > m_end)
        m_archive.writeAt(m_end, &endMarker, 1);
    m_archive.truncate(*m_originalSize);
}

WriteOutcome replaceMember(const std::string& path, RandomAccessFile& archive, const ArchiveScan& scan,
                           std::size_t index, const SourceItem& item, const AddOptions& options, Progress& progress,
                           WrittenMember& written)
{
    TemporaryFile temporary(path);
    if (!temporary.file())
        return WriteOutcome::WriteError;
    RandomAccessFile& out = *temporary.file();
    if (options.durable)
        temporary.file()->syncWhileWriting();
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
        const WriteOutcome outcome =
            writeMember(out, cursor, item, options.method, options.effort, progress, false, written);
        if (outcome != WriteOutcome::Ok)
            return outcome;
        cursor += written.totalSize();
    }
    if (!writeEndMarker(out, cursor) || !temporary.commit(path, options.durable))
        return WriteOutcome::WriteError;
    return WriteOutcome::Ok;
}

namespace {

// Stored names the archive holds, and whether each is a folder entry.
using MemberNames = std::map<std::vector<std::string>, bool>;

// The archive this process last appended to, as that left it. Check-in adds
// one file per command to an ever longer archive: as long as the file is the
// same and unchanged since (size and change time to the nanosecond), the next
// command need not read all its headers again.
struct KnownArchive {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    std::uint64_t end = 0;
    MemberNames names;

    bool describes(const std::string& archivePath, const struct stat& info) const
    {
        return path == archivePath && device == info.st_dev && inode == info.st_ino && size == info.st_size
            && changed.tv_sec == info.st_ctim.tv_sec && changed.tv_nsec == info.st_ctim.tv_nsec;
    }
};

std::mutex g_knownLock;
std::optional<KnownArchive> g_known;

// What is known of the archive at path, open as file; forgotten meanwhile,
// until rememberArchive() tells how the command left it.
std::optional<KnownArchive> takeKnownArchive(const std::string& path, PosixFile& file)
{
    struct stat info {};
    const std::lock_guard lock(g_knownLock);
    std::optional<KnownArchive> known;
    if (g_known && ::fstat(file.descriptor(), &info) == 0 && g_known->describes(path, info))
        known = std::move(g_known);
    g_known.reset();
    return known;
}

void rememberArchive(const std::string& path, PosixFile& file, std::uint64_t end, MemberNames names)
{
    struct stat info {};
    const std::lock_guard lock(g_knownLock);
    g_known.reset();
    if (::fstat(file.descriptor(), &info) == 0)
        g_known = KnownArchive{path, info.st_dev, info.st_ino, info.st_size, info.st_ctim, end, std::move(names)};
}

void reportOutcome(const Command& command, const SourceItem& item, WriteOutcome outcome, Report& report)
{
    if (outcome == WriteOutcome::SourceError)
        report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot read " + item.path);
    else if (outcome == WriteOutcome::WriteError)
        report.fail(UNLHA_CANNOT_WRITE, "cannot write " + command.archive + " (" + item.path + " not added)");
}

// Packing an item threw: memory ran out, or no thread could be started for it.
void reportThrown(const Command& command, const SourceItem& item, const std::exception& failure, Report& report)
{
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    const std::string text = "cannot write " + command.archive + " (" + item.path
        + " not added: " + (outOfMemory ? "out of memory" : failure.what()) + ")";
    // The file's own failure: the archive is as it was, and a caller may go on with the next file.
    if (outOfMemory)
        report.failMember(UNLHA_CANNOT_WRITE, kvr::cp932::toUtf8(item.storedName), text, UNLHA_CAUSE_OUT_OF_MEMORY);
    else
        report.fail(UNLHA_CANNOT_WRITE, text);
}

// A member's stored name in code page 932 components, as items carry theirs.
// "/" is never the second byte of a character, so the split is exact.
std::vector<std::string> componentsOf(const MemberHeader& header)
{
    std::vector<std::string> components;
    const std::string& path = header.name.path;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

// Appends items[next] on to the archive (held locked), all at once, up to the
// first item whose name a member already has; replaces that member then.
// An empty file is a new archive, written in place the same way: until the
// first member's first byte lands it holds nothing but zero bytes and lists no
// member. Returns the index of the item after those done, or nullopt when the
// command ends here (the failure reported).
std::optional<std::size_t> addToArchive(const Command& command, const AddOptions& options, PosixFile& archive,
                                        const std::vector<SourceItem>& items, std::size_t next, Report& report,
                                        Progress& progress)
{
    std::optional<KnownArchive> known = takeKnownArchive(command.archive, archive);
    if (!known && archive.size() == std::optional<std::uint64_t>(0))
        known.emplace();
    if (!known) {
        const ArchiveScan scan = scanArchive(archive);
        if (scan.status == ScanStatus::NotArchive) {
            report.fail(UNLHA_ARCHIVE_NOT_FOUND, command.archive + " is not an LZH archive");
            return std::nullopt;
        }
        if (scan.status == ScanStatus::BadData) {
            report.fail(UNLHA_BAD_DATA, command.archive + ": " + scan.error + "; nothing added");
            return std::nullopt;
        }
        known.emplace();
        known->end = scan.end;
        for (const MemberEntry& member : scan.members)
            known->names[componentsOf(member.header)] = member.header.isDirectory();
    }
    MemberNames& names = known->names;

    MemberAppender appender(archive, known->end, options);
    std::vector<std::string> lines;
    bool replace = false;
    for (; next < items.size(); ++next) {
        const SourceItem& item = items[next];
        if (const auto taken = names.find(item.components); taken != names.end()) {
            if (item.directory && taken->second)
                continue;  // the folder entry is there already
            replace = true;
            break;
        }
        WrittenMember written;
        WriteOutcome outcome = WriteOutcome::WriteError;
        try {
            outcome = appender.add(item, progress, written);
        } catch (const std::exception& failure) {
            // The members this command appended are not part of the archive yet: they go.
            appender.abandon();
            reportThrown(command, item, failure, report);
            return std::nullopt;
        }
        if (outcome == WriteOutcome::WriteError) {
            appender.abandon();
            reportOutcome(command, item, outcome, report);
            return std::nullopt;
        }
        if (outcome != WriteOutcome::Ok) {
            reportOutcome(command, item, outcome, report);
            continue;
        }
        names.emplace(item.components, item.directory);
        lines.push_back(describe(item, written));
    }
    if (!appender.commit()) {
        appender.abandon();
        report.fail(UNLHA_CANNOT_WRITE,
                    "cannot write " + command.archive + " (" + std::to_string(lines.size()) + " files not added)");
        return std::nullopt;
    }
    for (const std::string& line : lines)
        report.line(line);
    if (!replace) {
        rememberArchive(command.archive, archive, appender.end(), std::move(names));
        return next;
    }

    const SourceItem& item = items[next];
    const ArchiveScan now = scanArchive(archive);
    std::optional<std::size_t> sameName;
    for (std::size_t i = 0; i < now.members.size(); ++i)
        if (componentsOf(now.members[i].header) == item.components)
            sameName = i;
    if (!sameName) {
        report.fail(UNLHA_BAD_DATA, command.archive + ": the members changed while files were added");
        return std::nullopt;
    }
    WrittenMember written;
    WriteOutcome outcome = WriteOutcome::WriteError;
    try {
        outcome = replaceMember(command.archive, archive, now, *sameName, item, options, progress, written);
    } catch (const std::exception& failure) {
        // The new file went with its TemporaryFile; the archive was not touched.
        reportThrown(command, item, failure, report);
        return std::nullopt;
    }
    if (outcome == WriteOutcome::Ok)
        report.line(describe(item, written));
    reportOutcome(command, item, outcome, report);
    if (outcome == WriteOutcome::WriteError)
        return std::nullopt;
    return next + 1;
}

}  // namespace

void runAdd(const Command& command, Report& report, Progress& progress)
{
    const std::vector<SourceItem> items = collectSources(command, report);
    std::uint64_t total = 0;
    for (const SourceItem& item : items)
        total += item.size;
    progress.setTotal(total);

    const AddOptions options{command.method, command.effort, command.durable};
    // An archive file this command made, which goes again when nothing landed in it.
    bool created = false;
    std::size_t next = 0;
    while (next < items.size()) {
        // Locked afresh each round: a replacement has put a new file at the path.
        PosixFile::LockOutcome lock;
        bool made = false;
        const auto archive = PosixFile::openLocked(command.archive, kWriterWait, lock, made);
        if (!archive) {
            if (lock == PosixFile::LockOutcome::Busy)
                report.fail(UNLHA_BUSY, command.archive + " is being written by another program; nothing more added");
            else
                report.fail(UNLHA_CANNOT_WRITE, "cannot open " + command.archive + " for writing");
            return;
        }
        created = created || made;
        if (options.durable)
            archive->syncWhileWriting();
        const std::optional<std::size_t> done = addToArchive(command, options, *archive, items, next, report, progress);
        if (created && archive->size() == std::optional<std::uint64_t>(0))
            ::unlink(command.archive.c_str());  // still under the lock: a waiting writer sees it gone
        if (!done)
            return;
        next = *done;
    }
}

}  // namespace lzh
