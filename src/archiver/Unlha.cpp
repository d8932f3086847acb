// The call interface of Unlha.h over the archive container.

#include "Unlha.h"

#include "ArchiveMembers.h"

#include "container/Appender.h"
#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/Extractor.h"
#include "container/File.h"
#include "container/Listing.h"
#include "container/MemberPath.h"
#include "container/Report.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <set>

namespace {

// Version 1.00 in the DLL's numbering (version * 100); callers want 66 or more.
constexpr int16_t kVersion = 100;

// Set while a command runs, for the whole process and not per thread or window.
std::atomic<bool> g_running{false};
std::atomic<int16_t> g_backgroundMode{0};
// Read once as each command starts: nonzero makes it run with durable off, and the caller can make
// the archive durable later with UnlhaSyncArchive().
std::atomic<int16_t> g_deferredSync{0};

// Each function is stored with the context it is called with; the two are set and copied together
// under the lock, so a function never meets another one's context.
struct Callbacks {
    UnlhaOverwriteCallback overwrite = nullptr;
    void* overwriteContext = nullptr;
    UnlhaProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    UnlhaMemberFailureCallback memberFailure = nullptr;
    void* memberFailureContext = nullptr;
};
std::mutex g_callbackLock;
Callbacks g_callbacks;
lzh::ProtectedFiles g_protectedFiles;  // under g_callbackLock

// Gives a copy, so the lock is free again before any callback runs. std::mutex is not recursive: a
// callback that registered another one while the lock was held would block itself.
Callbacks currentCallbacks()
{
    std::lock_guard lock(g_callbackLock);
    return g_callbacks;
}

// An archive opened for the find calls: its members, read once at open.
struct OpenArchive {
    lzh::ArchiveScan scan;
    std::string pattern;
    // Index of the next member to test, not of the last one found.
    std::size_t next = 0;
};
std::mutex g_handleLock;
// The handles that are open now. Each is owned from UnlhaOpenArchive() until UnlhaCloseArchive()
// deletes it.
std::set<OpenArchive*> g_handles;

// Only the pointer's value is compared with the open handles; a null, foreign or closed handle
// gives nullptr without being dereferenced.
OpenArchive* lookUp(HARC handle)
{
    std::lock_guard lock(g_handleLock);
    auto* archive = static_cast<OpenArchive*>(handle);
    return g_handles.count(archive) ? archive : nullptr;
}

// The members of the archive at a path, kept (for the find calls) or, with a
// visitor, each seen once and none kept (a count or a check needs no more).
std::optional<lzh::ArchiveScan> scanPath(const char* archivePath, const lzh::MemberVisitor& visit = {})
{
    if (archivePath == nullptr)
        return std::nullopt;
    auto file = lzh::PosixFile::open(archivePath, lzh::PosixFile::Mode::Read);
    if (!file)
        return std::nullopt;
    // A damaged archive still gives a scan, with its status and error for the caller to check.
    // Only a path that cannot be opened or a file that is no archive gives nullopt.
    lzh::ArchiveScan scan = visit ? lzh::walkArchive(*file, visit) : lzh::scanArchive(*file);
    if (scan.status == lzh::ScanStatus::NotArchive)
        return std::nullopt;
    return scan;
}

// Returns 0 with the next match, or -1 when the members run out. The index moves on before the
// test, so no member is found twice: with matches at 1 and 3 of five members, the first call
// leaves next at 2, the second at 4, and the third runs to 5 and gives -1. A null record only asks
// whether there is a match.
int32_t findFrom(OpenArchive& archive, INDIVIDUALINFO* record)
{
    while (archive.next < archive.scan.members.size()) {
        const lzh::MemberEntry& member = archive.scan.members[archive.next++];
        if (lzh::matchesPattern(member.header.storedPath(), archive.pattern)) {
            if (record)
                lzh::fillRecord(member, *record);
            return 0;
        }
    }
    return -1;
}

// Clears the running flag on every way out of a command.
class RunningGuard {
public:
    // exchange() sets the flag and tells its old value in one step, so of two threads arriving
    // together just one sees false and gets the guard.
    bool acquire() { return !g_running.exchange(true) ? (m_held = true) : false; }
    ~RunningGuard()
    {
        // A guard that was refused must leave the flag alone, as it belongs to the command still
        // running.
        if (m_held)
            g_running = false;
    }

private:
    bool m_held = false;
};

}  // namespace

namespace {

// Runs one command, from a line or from the typed interface (`parse` gives
// it, or fails the report), under the guard and with the callbacks.
template <typename Parse>
int32_t runCommand(HWND window, char* output, uint32_t size, Parse parse)
{
    // The copy serves the whole run: a callback registered meanwhile counts from the next command
    // on. It is declared before the report because the failure listener refers to it.
    const Callbacks callbacks = currentCallbacks();
    lzh::MemberFailureListener memberFailures;
    if (callbacks.memberFailure)
        memberFailures = [&callbacks, window](const lzh::MemberFailure& failure) {
            callbacks.memberFailure(window, failure.member.c_str(), failure.result, failure.cause, failure.text.c_str(),
                                    callbacks.memberFailureContext);
        };
    // Without an output buffer the report gets size 0, whatever size the caller gave.
    lzh::Report report(output != nullptr ? size : 0, std::move(memberFailures));
    lzh::clearFirstWriteError();
    RunningGuard running;
    // This also refuses a command started from within a callback of the running one, since the
    // flag does not look at who asks.
    if (!running.acquire()) {
        report.fail(UNLHA_BUSY, "another command is running");
        report.copyTo(output, size);
        return report.result();
    }
    bool cancelled = false;
    try {
        // When parse gives no command it has already failed the report, and the code goes straight
        // to copying the report out.
        std::optional<lzh::Command> command = parse(report);
        if (command) {
            command->durable = g_deferredSync == 0;
            lzh::Progress progress(callbacks.progress, window, callbacks.progressContext);
            // An "a" catches the stop itself, to give back what it appended.
            const struct TellCancelled {
                // The destructor reads the progress on every way out of the block, by return or by
                // exception. Being declared after progress, this object is destroyed first, while
                // progress still exists. So a stop that runAdd() handles itself and returns from
                // normally is still reported as cancelled below.
                lzh::Progress& progress;
                bool& cancelled;
                ~TellCancelled() { cancelled = progress.cancelled(); }
            } tellCancelled{progress, cancelled};
            switch (command->kind) {
                case lzh::CommandKind::Add:
                    lzh::runAdd(*command, report, progress);
                    break;
                case lzh::CommandKind::List:
                    lzh::runList(*command, report);
                    break;
                case lzh::CommandKind::Extract:
                case lzh::CommandKind::Test: {
                    lzh::OverwriteQuestion overwrite(callbacks.overwrite, window, callbacks.overwriteContext);
                    // A copy again, so that the lock is not held through a long extraction in
                    // which callbacks may call the setters.
                    lzh::ProtectedFiles protectedFiles;
                    {
                        std::lock_guard lock(g_callbackLock);
                        protectedFiles = g_protectedFiles;
                    }
                    lzh::runExtract(*command, report, progress, overwrite, protectedFiles);
                    break;
                }
            }
            // Reached only when the command returned without throwing.
            progress.finish();
        }
    } catch (const lzh::Cancelled&) {
        cancelled = true;
    } catch (const std::bad_alloc&) {
        // Not the archive's fault: "bad data" would have the caller call it damaged.
        report.fail(UNLHA_CANNOT_WRITE, "out of memory");
    } catch (const std::exception& failure) {
        report.fail(UNLHA_CANNOT_WRITE, std::string("failed: ") + failure.what());
    }
    // A cancel outranks whatever result the report holds, including a failure noted before the
    // stop.
    if (cancelled) {
        report.line("cancelled");
        report.copyTo(output, size);
        return UNLHA_CANCELLED;
    }
    report.copyTo(output, size);
    return report.result();
}

}  // namespace

extern "C" {

int16_t UnlhaGetRunning(void)
{
    return g_running ? -1 : 0;
}

int16_t UnlhaGetVersion(void)
{
    return kVersion;
}

int16_t UnlhaGetBackGroundMode(void)
{
    return g_backgroundMode;
}

int16_t UnlhaSetBackGroundMode(int16_t mode)
{
    g_backgroundMode = mode != 0 ? 1 : 0;
    return 1;
}

// Returns the previous setting, so a caller can switch deferral on for a batch and put the old
// value back afterwards. A command already running keeps what it read at its start.
int16_t UnlhaSetDeferredSync(int16_t on)
{
    return g_deferredSync.exchange(on != 0 ? 1 : 0);
}

int32_t UnlhaSyncArchive(const char* archivePath)
{
    try {
        if (archivePath == nullptr)
            return UNLHA_ARCHIVE_NOT_FOUND;
        const std::string path = archivePath;
        auto file = lzh::PosixFile::open(path, lzh::PosixFile::Mode::Read);
        if (!file)
            return UNLHA_ARCHIVE_NOT_FOUND;
        // The file's data goes first, then its folder, because a new or renamed file's directory
        // entry is stored apart from its contents. If the first sync fails, the folder is not
        // tried.
        return file->sync() && lzh::syncDirectory(lzh::parentDirectory(path)) ? UNLHA_OK : UNLHA_CANNOT_WRITE;
    } catch (const std::exception&) {
        // Exceptions stop here, as in the other functions of this C interface that catch them: a C
        // caller could not handle one.
        return UNLHA_CANNOT_WRITE;
    }
}

void UnlhaSetOverwriteCallback(UnlhaOverwriteCallback callback, void* context)
{
    std::lock_guard lock(g_callbackLock);
    g_callbacks.overwrite = callback;
    g_callbacks.overwriteContext = context;
}

void UnlhaSetProgressCallback(UnlhaProgressCallback callback, void* context)
{
    std::lock_guard lock(g_callbackLock);
    g_callbacks.progress = callback;
    g_callbacks.progressContext = context;
}

// Replaces the whole list; null or an empty array clears it. The paths end with a null pointer and
// are grouped by folder: "/srv/k/A.INI" and "/srv/k/B.KVR" give one folder "/srv/k" with two
// names.
void UnlhaSetProtectedFiles(const char* const* paths)
{
    lzh::ProtectedFiles files;
    for (const char* const* path = paths; path && *path; ++path) {
        const std::string_view full(*path);
        const std::size_t slash = full.rfind('/');
        // A path without a slash has no folder to file it under, and one ending in a slash has no
        // name; both are passed over.
        if (slash == std::string_view::npos || slash + 1 == full.size())
            continue;
        // For a file directly in the root, such as "/a", the slash is at 0 and is itself kept as
        // the folder; a cut before it would leave an empty path.
        const std::string folder(full.substr(0, slash == 0 ? 1 : slash));
        const std::string name(full.substr(slash + 1));
        auto known = std::find_if(files.folders.begin(), files.folders.end(),
                                  [&](const lzh::ProtectedFiles::Folder& each) { return each.path == folder; });
        // Inserting may move the vector's elements, so the iterator is taken anew from insert().
        if (known == files.folders.end())
            known = files.folders.insert(files.folders.end(), {folder, {}});
        known->names.push_back(name);
    }
    // The list is built before locking; only the move into place needs the lock.
    std::lock_guard lock(g_callbackLock);
    g_protectedFiles = std::move(files);
}

void UnlhaSetMemberFailureCallback(UnlhaMemberFailureCallback callback, void* context)
{
    std::lock_guard lock(g_callbackLock);
    g_callbacks.memberFailure = callback;
    g_callbacks.memberFailureContext = context;
}

int32_t Unlha(HWND window, const char* commandLine, char* output, uint32_t size)
{
    return runCommand(window, output, size, [commandLine](lzh::Report& report) {
        lzh::CommandLineError error;
        // A null command line is parsed as an empty one.
        auto command = lzh::parseCommandLine(commandLine ? commandLine : "", error);
        if (!command)
            report.fail(UNLHA_BAD_COMMAND_LINE, error.message);
        return command;
    });
}

int32_t UnlhaGetLastWriteError(void)
{
    return lzh::firstWriteError();
}

int32_t UnlhaGetFileCount(const char* archivePath)
{
    try {
        std::size_t count = 0;
        // Counts while walking and keeps no member. For a damaged archive this gives the members
        // visited before the walk ended, not -1.
        if (!scanPath(archivePath, [&count](lzh::MemberEntry&) { ++count; }))
            return -1;
        // Held at INT32_MAX, as a larger count would turn negative in the cast and look like a
        // failure.
        return static_cast<int32_t>(std::min<std::size_t>(count, INT32_MAX));
    } catch (const std::exception&) {
        return -1;
    }
}

int32_t UnlhaCheckArchive(const char* archivePath)
{
    try {
        // The visitor does nothing, but passing one selects the walk that keeps no members. A
        // damaged archive has a scan with a status other than Ok, and so gives 0.
        const auto scan = scanPath(archivePath, [](lzh::MemberEntry&) {});
        return scan && scan->status == lzh::ScanStatus::Ok ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

HARC UnlhaOpenArchive(HWND, const char* archivePath, uint32_t)
{
    try {
        auto scan = scanPath(archivePath);
        if (!scan)
            return nullptr;
        // Starts with "*" at member 0, so UnlhaFindNext() works even without UnlhaFindFirst() and
        // then goes through every member.
        auto* archive = new OpenArchive{std::move(*scan), "*", 0};
        std::lock_guard lock(g_handleLock);
        g_handles.insert(archive);
        return archive;
    } catch (const std::exception&) {
        return nullptr;
    }
}

int32_t UnlhaFindFirst(HARC handle, const char* pattern, INDIVIDUALINFO* record)
{
    OpenArchive* archive = lookUp(handle);
    if (archive == nullptr)
        return -1;
    // The pattern stays with the handle for the UnlhaFindNext() calls that follow, and the search
    // restarts at the first member, so one handle can serve several searches in turn.
    archive->pattern = pattern ? pattern : "*";
    archive->next = 0;
    return findFrom(*archive, record);
}

int32_t UnlhaFindNext(HARC handle, INDIVIDUALINFO* record)
{
    OpenArchive* archive = lookUp(handle);
    if (archive == nullptr)
        return -1;
    return findFrom(*archive, record);
}

int32_t UnlhaCloseArchive(HARC handle)
{
    auto* archive = static_cast<OpenArchive*>(handle);
    {
        std::lock_guard lock(g_handleLock);
        // The handle leaves the set before it is deleted, and the erase decides who deletes it: a
        // second close of the same handle finds nothing and gets -1.
        if (g_handles.erase(archive) == 0)
            return -1;
    }
    delete archive;
    return 0;
}

}  // extern "C"

namespace lzh {

MemberList listMembers(const std::string& archivePath)
{
    MemberList list;
    try {
        // Members are added as the walk meets them, so those before a damaged header are already
        // in the list when the status is checked below.
        const auto scan = scanPath(archivePath.c_str(), [&list](MemberEntry& member) {
            const MemberHeader& header = member.header;
            MemberInfo info;
            info.storedName = header.storedPath();
            info.name = shown(header.displayName());
            info.folder = header.isDirectory();
            info.originalSize = header.originalSize;
            info.packedSize = header.packedSize;
            info.modified = header.modified;
            // Without a CRC in the header the optional stays empty, which keeps "none" apart from
            // a CRC of 0.
            if (header.hasCrc)
                info.crc = header.crc;
            info.method = header.methodText();
            info.linkTarget = header.name.linkTarget;
            list.members.push_back(std::move(info));
        });
        if (!scan) {
            list.result = UNLHA_ARCHIVE_NOT_FOUND;
            list.error = archivePath + ": cannot be read as an archive";
        } else if (scan->status != ScanStatus::Ok) {
            list.result = UNLHA_BAD_DATA;
            list.error = scan->error;
        }
    } catch (const std::bad_alloc&) {
        list.result = UNLHA_CANNOT_WRITE;
        list.error = "out of memory";
    }
    return list;
}

int32_t extractMembers(HWND window, const MemberSelection& selection, char* output, uint32_t size)
{
    // The command is filled in directly, so this parse step always gives one and never fails the
    // report. Running through runCommand() brings the same guard, callbacks and cancel handling as
    // a command line has.
    return runCommand(window, output, size, [&selection](Report&) {
        Command command;
        // An empty destination means a test, so nothing is extracted by accident into the current
        // folder.
        command.kind = selection.destination.empty() ? CommandKind::Test : CommandKind::Extract;
        command.keepFolders = selection.keepFolders;
        command.archive = selection.archivePath;
        if (!selection.destination.empty())
            command.destination = selection.destination;
        // With no names chosen the command's own default is left untouched, which stands for every
        // member.
        if (!selection.storedNames.empty())
            command.storedNames = selection.storedNames;
        return std::optional<Command>(std::move(command));
    });
}

}  // namespace lzh
