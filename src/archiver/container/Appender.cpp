#include "container/Appender.h"

#include "container/AddSources.h"
#include "container/PackAhead.h"
#include "container/Streams.h"
#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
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

std::string describe(const SourceItem& item, const WrittenMember& written)
{
    std::string text = "added " + kvr::cp932::toUtf8(item.storedName);
    if (item.directory)
        return text + "/";
    if (item.linkTarget)
        return text + " -> " + kvr::cp932::toUtf8(*item.linkTarget);
    return text + " " + methodId(written.method) + " " + std::to_string(item.size) + " -> "
        + std::to_string(written.packedSize);
}

}  // namespace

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

MemberAppender::MemberAppender(RandomAccessFile& archive, std::uint64_t end, const AddOptions& options)
    : m_archive(archive), m_end(end), m_cursor(end), m_options(options), m_originalSize(archive.size())
{
}

WriteOutcome MemberAppender::add(const SourceItem& item, Progress& progress, WrittenMember& written)
{
    if (!m_originalSize)
        return WriteOutcome::WriteError;
    const bool first = !m_heldByte;
    return landed(writeMember(m_archive, m_cursor, item, m_options.method, m_options.effort, progress, first, written),
                  written, first);
}

WriteOutcome MemberAppender::place(const SourceItem& item, const PackedMember& packed, Progress& progress,
                                   WrittenMember& written)
{
    if (!m_originalSize)
        return WriteOutcome::WriteError;
    const bool first = !m_heldByte;
    return landed(placeMember(m_archive, m_cursor, item, packed, progress, first, written), written, first);
}

WriteOutcome MemberAppender::landed(WriteOutcome outcome, const WrittenMember& written, bool first)
{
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

MemberRewriter::MemberRewriter(const std::string& path, RandomAccessFile& archive, const ArchiveScan& scan,
                               const AddOptions& options)
    : m_path(path), m_archive(archive), m_options(options), m_temporary(std::make_unique<TemporaryFile>(path))
{
    PosixFile* const out = m_temporary->file();
    if (!out) {
        m_failed = true;
        return;
    }
    if (options.durable)
        out->syncWhileWriting();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        ::fchmod(out->descriptor(), info.st_mode & 07777);
    // A self-extracting prefix stays in front.
    m_pendingLength = scan.firstHeader;
}

MemberRewriter::~MemberRewriter() = default;

PosixFile* MemberRewriter::file()
{
    return m_temporary->file();
}

bool MemberRewriter::copyPending()
{
    if (m_failed)
        return false;
    if (m_pendingLength == 0)
        return true;
    FileRangeSource source(m_archive, m_pendingFrom, m_pendingLength);
    FileWriteSink sink(*m_temporary->file(), m_cursor);
    if (copyBytes(source, m_pendingLength, sink) != CodecResult::Ok || !sink.flush()) {
        m_failed = true;
        return false;
    }
    m_cursor += m_pendingLength;
    m_pendingLength = 0;
    return true;
}

bool MemberRewriter::keep(const MemberEntry& member)
{
    if (m_failed)
        return false;
    const std::uint64_t length = member.endOffset() - member.headerOffset;
    if (m_pendingLength != 0 && m_pendingFrom + m_pendingLength == member.headerOffset) {
        m_pendingLength += length;
        return true;
    }
    if (!copyPending())
        return false;
    m_pendingFrom = member.headerOffset;
    m_pendingLength = length;
    return true;
}

WriteOutcome MemberRewriter::add(const SourceItem& item, Progress& progress, WrittenMember& written)
{
    if (!copyPending())
        return WriteOutcome::WriteError;
    return landed(
        writeMember(*m_temporary->file(), m_cursor, item, m_options.method, m_options.effort, progress, false, written),
        written);
}

WriteOutcome MemberRewriter::place(const SourceItem& item, const PackedMember& packed, Progress& progress,
                                   WrittenMember& written)
{
    if (!copyPending())
        return WriteOutcome::WriteError;
    return landed(placeMember(*m_temporary->file(), m_cursor, item, packed, progress, false, written), written);
}

WriteOutcome MemberRewriter::landed(WriteOutcome outcome, const WrittenMember& written)
{
    if (outcome == WriteOutcome::WriteError)
        m_failed = true;
    if (outcome == WriteOutcome::Ok)
        m_cursor += written.totalSize();
    return outcome;
}

bool MemberRewriter::commit()
{
    if (!copyPending() || !writeEndMarker(*m_temporary->file(), m_cursor)
        || !m_temporary->commit(m_path, m_options.durable)) {
        m_failed = true;
        return false;
    }
    return true;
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

// One name the archive holds once the command is done: a member of the old
// archive, kept as it is unless one of the items under its name lands in its
// place, or a new member after them.
struct Slot {
    std::vector<std::string> name;
    const MemberEntry* old = nullptr;
    // Items under this name in command order. The last one lands; when it
    // cannot be read, the one before it, and so on back to the old member.
    std::vector<std::size_t> items;
    bool directory = false;  // what the name holds as far as planned
};

struct UpdatePlan {
    std::vector<Slot> slots;  // in the order of the new archive
    bool replaces = false;    // an old member gives way: the archive is written anew
};

// Where each item goes, given the old archive's members (none when only
// their names are known: `known`). Empty when an item would replace a member
// known by name only: the caller scans the archive and asks again.
std::optional<UpdatePlan> planUpdate(const std::vector<SourceItem>& items, const std::vector<MemberEntry>& members,
                                     const MemberNames& known)
{
    UpdatePlan plan;
    std::map<std::vector<std::string>, std::size_t> slotOf;
    for (const MemberEntry& member : members) {
        std::vector<std::string> name = componentsOf(member.header);
        // Of two members under one name (another program's archive) the later one is replaced.
        slotOf[name] = plan.slots.size();
        plan.slots.push_back(Slot{std::move(name), &member, {}, member.header.isDirectory()});
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SourceItem& item = items[i];
        if (const auto seen = slotOf.find(item.components); seen != slotOf.end()) {
            Slot& slot = plan.slots[seen->second];
            if (item.directory && slot.directory)
                continue;  // the folder entry is there already
            plan.replaces = plan.replaces || slot.old != nullptr;
            slot.items.push_back(i);
            slot.directory = item.directory;
            continue;
        }
        if (const auto held = known.find(item.components); held != known.end()) {
            if (item.directory && held->second)
                continue;
            return std::nullopt;
        }
        slotOf[item.components] = plan.slots.size();
        plan.slots.push_back(Slot{item.components, nullptr, {i}, item.directory});
    }
    return plan;
}

// Writes one slot through `output` (a MemberAppender or a MemberRewriter),
// its last item as `ahead` packed it at `position` when it did. False when
// the command ends here, the failure reported; the caller then leaves the
// archive as it was.
template <typename Output>
bool writeSlot(Output& output, const Slot& slot, PackAhead& ahead, std::size_t position,
               const std::vector<SourceItem>& items, const Command& command, Report& report, Progress& progress,
               std::vector<std::string>& lines, MemberNames& names)
{
    for (auto candidate = slot.items.rbegin(); candidate != slot.items.rend(); ++candidate) {
        const SourceItem& item = items[*candidate];
        WrittenMember written;
        WriteOutcome outcome = WriteOutcome::WriteError;
        try {
            const std::unique_ptr<PackedMember> packed =
                candidate == slot.items.rbegin() ? ahead.take(position) : nullptr;
            outcome = packed ? output.place(item, *packed, progress, written) : output.add(item, progress, written);
        } catch (const std::exception& failure) {
            reportThrown(command, item, failure, report);
            return false;
        }
        if (outcome == WriteOutcome::Ok) {
            lines.push_back(describe(item, written));
            names[slot.name] = item.directory;
            return true;
        }
        reportOutcome(command, item, outcome, report);
        if (outcome == WriteOutcome::WriteError)
            return false;
    }
    if constexpr (std::is_same_v<Output, MemberRewriter>) {
        if (slot.old) {
            if (!output.keep(*slot.old)) {
                report.fail(UNLHA_CANNOT_WRITE, "cannot write " + command.archive + " (nothing added)");
                return false;
            }
            names[slot.name] = slot.old->header.isDirectory();
        }
    }
    return true;
}

// Adds the items to the archive (held locked) in one go. Without a member to
// replace they are appended in place, all at once; an empty file is a new
// archive, written in place the same way: until the first member's first
// byte lands it holds nothing but zero bytes and lists no member. Otherwise
// the archive is written once anew beside itself and renamed into place.
void addToArchive(const Command& command, const AddOptions& options, PosixFile& archive,
                  const std::vector<SourceItem>& items, Report& report, Progress& progress)
{
    std::optional<KnownArchive> known = takeKnownArchive(command.archive, archive);
    if (!known && archive.size() == std::optional<std::uint64_t>(0))
        known.emplace();
    ArchiveScan scan;
    std::optional<UpdatePlan> plan;
    if (known)
        plan = planUpdate(items, {}, known->names);
    if (!plan) {
        scan = scanArchive(archive);
        if (scan.status == ScanStatus::NotArchive) {
            report.fail(UNLHA_ARCHIVE_NOT_FOUND, command.archive + " is not an LZH archive");
            return;
        }
        if (scan.status == ScanStatus::BadData) {
            report.fail(UNLHA_BAD_DATA, command.archive + ": " + scan.error + "; nothing added");
            return;
        }
        known.emplace();
        known->end = scan.end;
        for (const MemberEntry& member : scan.members)
            known->names[componentsOf(member.header)] = member.header.isDirectory();
        plan = planUpdate(items, scan.members, {});
    }
    std::vector<std::string> lines;
    MemberNames names;
    std::vector<const SourceItem*> order;
    for (const Slot& slot : plan->slots)
        order.push_back(slot.items.empty() ? nullptr : &items[slot.items.back()]);
    PackAhead ahead(std::move(order), options.method, options.effort);

    if (!plan->replaces) {
        names = std::move(known->names);
        MemberAppender appender(archive, known->end, options);
        for (std::size_t i = 0; i < plan->slots.size(); ++i) {
            const Slot& slot = plan->slots[i];
            if (!slot.old && !writeSlot(appender, slot, ahead, i, items, command, report, progress, lines, names)) {
                // The members this command appended are not part of the archive yet: they go.
                appender.abandon();
                return;
            }
        }
        if (!appender.commit()) {
            appender.abandon();
            report.fail(UNLHA_CANNOT_WRITE,
                        "cannot write " + command.archive + " (" + std::to_string(lines.size()) + " files not added)");
            return;
        }
        for (const std::string& line : lines)
            report.line(line);
        rememberArchive(command.archive, archive, appender.end(), std::move(names));
        return;
    }

    // Leaving the function without commit(), the rewriter takes its file with it.
    MemberRewriter rewriter(command.archive, archive, scan, options);
    if (!rewriter.file()) {
        report.fail(UNLHA_CANNOT_WRITE, "cannot write a new file beside " + command.archive + "; nothing added");
        return;
    }
    for (std::size_t i = 0; i < plan->slots.size(); ++i)
        if (!writeSlot(rewriter, plan->slots[i], ahead, i, items, command, report, progress, lines, names))
            return;
    if (!rewriter.commit()) {
        report.fail(UNLHA_CANNOT_WRITE,
                    "cannot write " + command.archive + " (" + std::to_string(lines.size()) + " files not added)");
        return;
    }
    for (const std::string& line : lines)
        report.line(line);
    rememberArchive(command.archive, *rewriter.file(), rewriter.end(), std::move(names));
}

}  // namespace

void runAdd(const Command& command, Report& report, Progress& progress)
{
    const std::vector<SourceItem> items = collectSources(command, report);
    if (items.empty())
        return;
    std::uint64_t total = 0;
    for (const SourceItem& item : items)
        total += item.size;
    progress.setTotal(total);

    const AddOptions options{command.method, command.effort, command.durable};
    PosixFile::LockOutcome lock;
    bool created = false;
    const auto archive = PosixFile::openLocked(command.archive, kWriterWait, lock, created);
    if (!archive) {
        if (lock == PosixFile::LockOutcome::Busy)
            report.fail(UNLHA_BUSY, command.archive + " is being written by another program; nothing added");
        else
            report.fail(UNLHA_CANNOT_WRITE, "cannot open " + command.archive + " for writing");
        return;
    }
    if (options.durable)
        archive->syncWhileWriting();
    addToArchive(command, options, *archive, items, report, progress);
    // An archive file this command made goes again when nothing landed in it,
    // still under the lock: a waiting writer sees it gone.
    if (created && archive->size() == std::optional<std::uint64_t>(0))
        ::unlink(command.archive.c_str());
}

}  // namespace lzh
