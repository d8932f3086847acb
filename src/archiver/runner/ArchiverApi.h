#pragma once
// The program's view of the archiver library: the ten calls it makes, behind
// an interface so tests can make the library busy, old or failing and see
// which calls were made. LibraryArchiver forwards to the real library.
//
// Two questions travel the other way while Unlha() runs: "overwrite this
// file?" and "how far is the command?". Whoever owns the archiver installs the
// answers here (setOverwritePrompter, setProgressListener); an implementation
// asks them through askOverwrite() and reportProgress().

#include "Prompter.h"

#include <QByteArray>
#include <QList>
#include <QVector>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace kvr {

struct ArchiverProgress {
    QString member;         // the member being packed or extracted
    quint64 bytesDone = 0;  // of the whole command
    quint64 bytesTotal = 0;
};

// Returns false to stop the command (the library then returns UNLHA_CANCELLED).
using ArchiverProgressListener = std::function<bool(const ArchiverProgress&)>;

// One member the library failed on, with its own verdict.
struct ArchiverMemberFailure {
    QString member;      // as listings show it ("/" between folders)
    int32_t result = 0;  // an UnlhaResult
    int32_t cause = 0;   // an UnlhaMemberCause
    QString text;        // the report's line

    bool operator==(const ArchiverMemberFailure&) const = default;
};

// What a command hands back besides its result.
struct ArchiverReport {
    QByteArray text;                              // the library's report (UTF-8), as much as its buffer held
    QList<ArchiverMemberFailure> memberFailures;  // every member it failed on, in order
    int systemError = 0;                          // errno behind a failed write, 0 when none
};

// One member of an archive as its header describes it (the typed interface).
struct ArchiveMember {
    QByteArray storedName;  // code page 932, "/" between folders, a folder ending in "/"
    QString name;           // the same decoded
    bool folder = false;
    quint64 size = 0;
    quint64 packedSize = 0;
    qint64 modified = 0;  // Unix time
    std::optional<quint16> crc;
    QString method;
    std::optional<QString> linkTarget;  // a symbolic link's target
};

struct ArchiveMemberList {
    int32_t result = 0;  // UNLHA_OK, UNLHA_ARCHIVE_NOT_FOUND, or UNLHA_BAD_DATA (the members before the damage listed)
    QVector<ArchiveMember> members;
};

// What became of one member a typed extraction or test worked on.
struct MemberOutcome {
    QByteArray storedName;
    int32_t result = 0;  // UNLHA_OK, or why it failed (UNLHA_MEMBER_NOT_FOUND: no member of that name)
    int32_t cause = 0;   // an UnlhaMemberCause
    QString text;        // the library's line for a failure
};

struct MemberWork {
    int32_t result = 0;  // as Unlha() returns it
    ArchiverReport report;
    QVector<MemberOutcome> outcomes;  // per member asked for (every member when none was named)
};

// The outcome of each member asked for (every member of the listing when
// none was named), from the failures the library told: a name the listing
// does not hold is UNLHA_MEMBER_NOT_FOUND.
QVector<MemberOutcome> memberOutcomes(const ArchiveMemberList& listing, const QList<QByteArray>& storedNames,
                                      const QList<ArchiverMemberFailure>& failures);

class ArchiverApi {
public:
    virtual ~ArchiverApi();

    virtual int16_t UnlhaGetRunning() = 0;
    virtual int16_t UnlhaGetVersion() = 0;
    virtual int16_t UnlhaGetBackGroundMode() = 0;
    virtual int16_t UnlhaSetBackGroundMode(int16_t mode) = 0;
    // commandLine and archive paths are UTF-8, the paths as the file system
    // has them; report receives what the library reported.
    virtual int32_t Unlha(const QByteArray& commandLine, ArchiverReport& report) = 0;
    virtual int32_t UnlhaGetFileCount(const QByteArray& archivePath) = 0;
    virtual void* UnlhaOpenArchive(const QByteArray& archivePath, uint32_t mode) = 0;
    // The find calls fill `path` with the record's whole 513-byte path name
    // field (code page 932, NUL-terminated inside the field, bytes after the
    // NUL as the library left them). Result 0: a member was found; -1: there
    // are no more members and `path` is unchanged.
    virtual int32_t UnlhaFindFirst(void* archive, const QByteArray& pattern, QByteArray& path) = 0;
    virtual int32_t UnlhaFindNext(void* archive, QByteArray& path) = 0;
    virtual int32_t UnlhaCloseArchive(void* archive) = 0;
    // 1 when every header of the archive reads soundly; 0 when the file is no
    // archive or a header is damaged (the members before it still count).
    virtual int32_t UnlhaCheckArchive(const QByteArray& archivePath) = 0;
    // While on, "a" leaves the archive to the system's cache; UnlhaSyncArchive
    // puts it on the disk (0) once. Returns the setting before the call.
    virtual int16_t UnlhaSetDeferredSync(int16_t on) = 0;
    virtual int32_t UnlhaSyncArchive(const QByteArray& archivePath) = 0;
    // Files "e" and "x" never write (the program's own): full paths, a final
    // "*" for every name that begins so. Replaces the list before.
    virtual void UnlhaSetProtectedFiles(const QStringList& paths) = 0;

    // The typed interface, for what the program does beyond the command lines
    // of Lha_Command_EXEC: no line is built, so no name turns into a switch or
    // a pattern. The members of an archive, in archive order:
    virtual ArchiveMemberList listArchive(const QString& archivePath) = 0;
    // Extracts into `destination` (test only when empty) exactly the members of
    // these stored names (every member when none), with their folders or not;
    // the overwrite question goes to the overwrite prompter, progress to the
    // listener.
    virtual MemberWork extractMembers(const QString& archivePath, const QString& destination,
                                      const QList<QByteArray>& storedNames, bool keepFolders) = 0;

    // Answers "overwrite this file?" while a command runs. Without a prompter
    // the answer is No, and an existing file is kept.
    void setOverwritePrompter(Prompter* prompter) { m_overwritePrompter = prompter; }
    Prompter* overwritePrompter() const { return m_overwritePrompter; }
    // Told about the progress of a running command, on the calling thread,
    // often enough to keep a progress window painting; its answer false stops
    // the command. An empty listener switches the reports off.
    void setProgressListener(ArchiverProgressListener listener) { m_progressListener = std::move(listener); }
    const ArchiverProgressListener& progressListener() const { return m_progressListener; }

protected:
    OverwriteAnswer askOverwrite(const QString& path);
    // False when the listener asked the command to stop.
    bool reportProgress(const ArchiverProgress& progress);

private:
    Prompter* m_overwritePrompter = nullptr;
    ArchiverProgressListener m_progressListener;
};

// Defers the archive's sync for one scope (a check-in's "a" commands, one per
// file), and puts the previous setting back when it ends.
class ScopedDeferredSync {
public:
    explicit ScopedDeferredSync(ArchiverApi& archiver)
        : m_archiver(archiver), m_previous(archiver.UnlhaSetDeferredSync(1))
    {
    }
    ~ScopedDeferredSync() { m_archiver.UnlhaSetDeferredSync(m_previous); }
    ScopedDeferredSync(const ScopedDeferredSync&) = delete;
    ScopedDeferredSync& operator=(const ScopedDeferredSync&) = delete;

private:
    ArchiverApi& m_archiver;
    int16_t m_previous;
};

// Installs a progress listener for one scope (a check-in or check-out) and
// puts the previous one back when it ends.
class ScopedProgressListener {
public:
    ScopedProgressListener(ArchiverApi& archiver, ArchiverProgressListener listener);
    ~ScopedProgressListener();
    ScopedProgressListener(const ScopedProgressListener&) = delete;
    ScopedProgressListener& operator=(const ScopedProgressListener&) = delete;

private:
    ArchiverApi& m_archiver;
    ArchiverProgressListener m_previous;
};

}  // namespace kvr
