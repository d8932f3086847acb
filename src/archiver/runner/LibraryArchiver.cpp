/*
 * Carries the ArchiverApi calls over to the real library, converting Qt strings and lists to C
 * pointers or standard strings and the results back. Most methods forward directly; the two that
 * run commands, Unlha() and extractMembers(), also lend the library a text buffer and install
 * callbacks for the length of the call. Through these the library's questions reach the prompter
 * and listener held by ArchiverApi, and member failures land in the report of the running command.
 * The callbacks are process-wide, so two commands must not overlap, even on different archivers.
 */
#include "LibraryArchiver.h"

#include "ArchiveMembers.h"
#include "Unlha.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace kvr {
namespace {

// Unlha() is handed an output buffer of this size for its report text; the
// members it failed on come whole through the member-failure callback.
constexpr uint32_t kOutputSize = 8000;

// The switch has no default, so a new OverwriteAnswer can draw a compiler warning; until it is
// mapped it falls through to No, which keeps the existing file.
UnlhaOverwriteAnswer toLibrary(OverwriteAnswer answer)
{
    switch (answer) {
        case OverwriteAnswer::Yes:
            return UNLHA_OVERWRITE_YES;
        case OverwriteAnswer::YesToAll:
            return UNLHA_OVERWRITE_YES_TO_ALL;
        case OverwriteAnswer::NoToAll:
            return UNLHA_OVERWRITE_NO_TO_ALL;
        case OverwriteAnswer::No:
            break;
    }
    return UNLHA_OVERWRITE_NO;
}

// The explicit size copies the whole field, including the NUL and what follows it; building from
// the pointer alone would stop at the NUL and break the fixed-length promise of the find calls.
QByteArray pathField(const INDIVIDUALINFO& record)
{
    return QByteArray(record.szFileName, sizeof record.szFileName);
}

}  // namespace

// Static functions with the signatures the library expects. The untyped context must be exactly
// what CallbackScope registered: the archiver for overwrite and progress, the report for
// memberFailure. A mismatch compiles and then casts to the wrong type.
struct LibraryCallbacks {
    static UnlhaOverwriteAnswer overwrite(HWND, const char* path, void* context)
    {
        auto* archiver = static_cast<LibraryArchiver*>(context);
        return toLibrary(archiver->askOverwrite(QString::fromUtf8(path)));
    }

    static int32_t progress(HWND, const char* member, uint64_t bytesDone, uint64_t bytesTotal, void* context)
    {
        auto* archiver = static_cast<LibraryArchiver*>(context);
        // The sense flips here: the listener's true (go on) becomes 0 for the library, its false
        // becomes 1 and stops the command.
        return archiver->reportProgress({QString::fromUtf8(member ? member : ""), bytesDone, bytesTotal}) ? 0 : 1;
    }

    static void memberFailure(HWND, const char* member, int32_t result, int32_t cause, const char* text, void* context)
    {
        auto* report = static_cast<ArchiverReport*>(context);
        report->memberFailures.append(
            {QString::fromUtf8(member ? member : ""), result, cause, QString::fromUtf8(text ? text : "")});
    }
};

namespace {

// The library's callbacks are process-wide; they point at this archiver only
// while one of its commands runs, so several archivers (tests) never mix.
class CallbackScope {
public:
    // Both pointers are only borrowed, so the archiver and the report must outlive the scope.
    CallbackScope(LibraryArchiver* archiver, ArchiverReport* report)
    {
        UnlhaSetOverwriteCallback(&LibraryCallbacks::overwrite, archiver);
        UnlhaSetProgressCallback(&LibraryCallbacks::progress, archiver);
        UnlhaSetMemberFailureCallback(&LibraryCallbacks::memberFailure, report);
    }
    // Clears the callbacks rather than restoring earlier ones, so scopes cannot be nested: an
    // inner one would leave the outer command without its callbacks.
    ~CallbackScope()
    {
        UnlhaSetOverwriteCallback(nullptr, nullptr);
        UnlhaSetProgressCallback(nullptr, nullptr);
        UnlhaSetMemberFailureCallback(nullptr, nullptr);
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace

LibraryArchiver::LibraryArchiver(Prompter* overwritePrompter)
{
    setOverwritePrompter(overwritePrompter);
}

int16_t LibraryArchiver::UnlhaGetRunning()
{
    return ::UnlhaGetRunning();
}

int16_t LibraryArchiver::UnlhaGetVersion()
{
    return ::UnlhaGetVersion();
}

int16_t LibraryArchiver::UnlhaGetBackGroundMode()
{
    return ::UnlhaGetBackGroundMode();
}

int16_t LibraryArchiver::UnlhaSetBackGroundMode(int16_t mode)
{
    return ::UnlhaSetBackGroundMode(mode);
}

int32_t LibraryArchiver::Unlha(const QByteArray& commandLine, ArchiverReport& report)
{
    // Reset before the callbacks go in, because memberFailure appends to this same report during
    // the run; resetting later would lose failures. It also drops what a reused report held from
    // the command before.
    report = {QByteArray(kOutputSize, '\0'), {}, 0};
    int32_t status;
    {
        CallbackScope callbacks(this, &report);
        status = ::Unlha(nullptr, commandLine.constData(), report.text.data(), kOutputSize);
        // Read straight after the command, before another library call can intervene.
        report.systemError = ::UnlhaGetLastWriteError();
    }
    // Cuts the zero-filled buffer down to the text. The bound keeps the search inside the buffer
    // when the report fills all 8000 bytes and no NUL is left.
    report.text.truncate(static_cast<qsizetype>(::strnlen(report.text.constData(), kOutputSize)));
    return status;
}

int32_t LibraryArchiver::UnlhaGetFileCount(const QByteArray& archivePath)
{
    return ::UnlhaGetFileCount(archivePath.constData());
}

void* LibraryArchiver::UnlhaOpenArchive(const QByteArray& archivePath, uint32_t mode)
{
    return ::UnlhaOpenArchive(nullptr, archivePath.constData(), mode);
}

int32_t LibraryArchiver::UnlhaFindFirst(void* archive, const QByteArray& pattern, QByteArray& path)
{
    INDIVIDUALINFO record{};
    const int32_t result = ::UnlhaFindFirst(archive, pattern.constData(), &record);
    // path is written only when a member was found, so at the end of the archive the caller keeps
    // the previous name.
    if (result == 0)
        path = pathField(record);
    return result;
}

int32_t LibraryArchiver::UnlhaFindNext(void* archive, QByteArray& path)
{
    INDIVIDUALINFO record{};
    const int32_t result = ::UnlhaFindNext(archive, &record);
    if (result == 0)
        path = pathField(record);
    return result;
}

int32_t LibraryArchiver::UnlhaCloseArchive(void* archive)
{
    return ::UnlhaCloseArchive(archive);
}

int32_t LibraryArchiver::UnlhaCheckArchive(const QByteArray& archivePath)
{
    return ::UnlhaCheckArchive(archivePath.constData());
}

int16_t LibraryArchiver::UnlhaSetDeferredSync(int16_t on)
{
    return ::UnlhaSetDeferredSync(on);
}

int32_t LibraryArchiver::UnlhaSyncArchive(const QByteArray& archivePath)
{
    return ::UnlhaSyncArchive(archivePath.constData());
}

void LibraryArchiver::UnlhaSetProtectedFiles(const QStringList& paths)
{
    // Owns the encoded bytes that the pointer list below borrows, so it is filled completely first
    // and must stay alive and unchanged until the library call returns.
    QList<QByteArray> native;
    for (const QString& path : paths)
        native.append(QFile::encodeName(path));
    std::vector<const char*> list;
    for (const QByteArray& path : native)
        list.push_back(path.constData());
    // The list is passed without a length; the null pointer marks its end, and an empty paths list
    // becomes just this marker.
    list.push_back(nullptr);
    ::UnlhaSetProtectedFiles(list.data());
}

ArchiveMemberList LibraryArchiver::listArchive(const QString& archivePath)
{
    const lzh::MemberList listed = lzh::listMembers(archivePath.toStdString());
    ArchiveMemberList list;
    // Copied along with whatever members were read, so a damaged archive still yields those before
    // the damage.
    list.result = listed.result;
    for (const lzh::MemberInfo& info : listed.members) {
        ArchiveMember member;
        member.storedName = QByteArray::fromStdString(info.storedName);
        member.name = QString::fromStdString(info.name);
        member.folder = info.folder;
        member.size = info.originalSize;
        member.packedSize = info.packedSize;
        member.modified = info.modified;
        member.crc = info.crc;
        member.method = QString::fromStdString(info.method);
        // Left unset for a member without a target, which keeps that case apart from an empty
        // target.
        if (info.linkTarget)
            member.linkTarget = QString::fromStdString(*info.linkTarget);
        list.members.append(member);
    }
    return list;
}

MemberWork LibraryArchiver::extractMembers(const QString& archivePath, const QString& destination,
                                           const QList<QByteArray>& storedNames, bool keepFolders)
{
    lzh::MemberSelection selection;
    selection.archivePath = archivePath.toStdString();
    selection.destination = destination.toStdString();
    // Names go over as stored bytes, not decoded text, so they match the archive's own code page
    // 932 names.
    for (const QByteArray& name : storedNames)
        selection.storedNames.push_back(name.toStdString());
    selection.keepFolders = keepFolders;

    MemberWork work;
    work.report = {QByteArray(kOutputSize, '\0'), {}};
    {
        CallbackScope callbacks(this, &work.report);
        work.result = lzh::extractMembers(nullptr, selection, work.report.text.data(), kOutputSize);
    }
    work.report.text.truncate(static_cast<qsizetype>(::strnlen(work.report.text.constData(), kOutputSize)));
    // Reads the archive again, after the callbacks are gone, since the failures carry decoded
    // names and the outcomes are asked for by stored name. With no names given, this listing also
    // supplies the full set of members.
    work.outcomes = memberOutcomes(listArchive(archivePath), storedNames, work.report.memberFailures);
    return work;
}

}  // namespace kvr
