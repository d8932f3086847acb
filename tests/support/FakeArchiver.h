#pragma once
// An ArchiverApi whose answers a test sets beforehand and which records every
// call, so tests can make the library busy, old or failing and assert which
// calls were (and were not) made. Header-only: the workspace tests use it too.

#include "ArchiverApi.h"
#include "Text.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace kvr::test {

class FakeArchiver : public ArchiverApi {
public:
    // Answers.
    int16_t running = 0;
    int16_t version = 66;
    int16_t backgroundMode = -1;
    int16_t setBackgroundResult = -1;
    int32_t unlhaResult = 0;
    int32_t fileCount = 0;
    int32_t checkResult = 1;
    int32_t syncResult = 0;
    int16_t deferredSync = 0;  // the setting, as the calls left it
    // The path fields the find calls hand out, one per member; the library
    // says "no more" after the last.
    QList<QByteArray> members;
    // The members Unlha() reports it failed on, and the errno behind a failed write.
    QList<ArchiverMemberFailure> memberFailures;
    // The report Unlha() hands back.
    QByteArray reportText = QByteArrayLiteral("report nobody reads");
    int systemError = 0;
    // Runs inside Unlha() and extractMembers(), to play the library's questions and progress.
    std::function<void(FakeArchiver&)> duringUnlha;
    // The typed interface: the listing is `members` (every one a file) unless
    // fileCount is -1; extractMembers() answers unlhaResult and the failures above.
    QString extractedTo;
    QList<QByteArray> extractedNames;

    // What was asked.
    QStringList calls;
    QByteArray commandLine;
    QByteArray archivePath;

    int16_t UnlhaGetRunning() override
    {
        calls << QStringLiteral("GetRunning");
        return running;
    }
    int16_t UnlhaGetVersion() override
    {
        calls << QStringLiteral("GetVersion");
        return version;
    }
    int16_t UnlhaGetBackGroundMode() override
    {
        calls << QStringLiteral("GetBackGroundMode");
        return backgroundMode;
    }
    int16_t UnlhaSetBackGroundMode(int16_t mode) override
    {
        calls << QStringLiteral("SetBackGroundMode(%1)").arg(mode);
        return setBackgroundResult;
    }
    int32_t Unlha(const QByteArray& line, ArchiverReport& report) override
    {
        calls << QStringLiteral("Unlha");
        commandLine = line;
        report = {reportText, memberFailures, systemError};
        if (duringUnlha)
            duringUnlha(*this);
        return unlhaResult;
    }
    int32_t UnlhaGetFileCount(const QByteArray& path) override
    {
        calls << QStringLiteral("GetFileCount");
        archivePath = path;
        return fileCount;
    }
    void* UnlhaOpenArchive(const QByteArray& path, uint32_t mode) override
    {
        calls << QStringLiteral("OpenArchive(%1)").arg(mode);
        archivePath = path;
        m_next = 0;
        return &m_next;
    }
    int32_t UnlhaFindFirst(void* archive, const QByteArray& pattern, QByteArray& path) override
    {
        calls << QStringLiteral("FindFirst(%1)").arg(QString::fromLatin1(pattern));
        m_next = 0;
        return handOut(archive, path);
    }
    int32_t UnlhaFindNext(void* archive, QByteArray& path) override
    {
        calls << QStringLiteral("FindNext");
        return handOut(archive, path);
    }
    int32_t UnlhaCloseArchive(void* archive) override
    {
        calls << (archive == &m_next ? QStringLiteral("CloseArchive") : QStringLiteral("CloseArchive(foreign)"));
        return 0;
    }
    int32_t UnlhaCheckArchive(const QByteArray& path) override
    {
        calls << QStringLiteral("CheckArchive");
        archivePath = path;
        return checkResult;
    }

    int16_t UnlhaSetDeferredSync(int16_t on) override
    {
        calls << QStringLiteral("SetDeferredSync(%1)").arg(on);
        const int16_t previous = deferredSync;
        deferredSync = on;
        return previous;
    }
    int32_t UnlhaSyncArchive(const QByteArray& path) override
    {
        calls << QStringLiteral("SyncArchive");
        archivePath = path;
        return syncResult;
    }
    ArchiveMemberList listArchive(const QString& path) override
    {
        calls << QStringLiteral("listArchive");
        archivePath = path.toUtf8();
        ArchiveMemberList list;
        if (fileCount == -1) {
            list.result = 2;  // UNLHA_ARCHIVE_NOT_FOUND
            return list;
        }
        for (const QByteArray& field : members) {
            ArchiveMember member;
            member.storedName = field.left(field.indexOf('\0') < 0 ? field.size() : field.indexOf('\0'));
            member.name = fromCp932(member.storedName);
            member.folder = member.storedName.endsWith('/');
            list.members.append(member);
        }
        return list;
    }
    MemberWork extractMembers(const QString& path, const QString& destination, const QList<QByteArray>& storedNames,
                              bool) override
    {
        calls << QStringLiteral("extractMembers");
        archivePath = path.toUtf8();
        extractedTo = destination;
        extractedNames = storedNames;
        MemberWork work;
        work.report = {QByteArrayLiteral("report nobody reads"), memberFailures};
        if (duringUnlha)
            duringUnlha(*this);
        work.result = unlhaResult;
        work.outcomes = memberOutcomes(listArchive(path), storedNames, memberFailures);
        calls.removeLast();  // the listing above is the fake's own
        return work;
    }

    // Set once by the workspace; not a call of a command, so not in `calls`.
    void UnlhaSetProtectedFiles(const QStringList& paths) override { protectedFiles = paths; }
    QStringList protectedFiles;

    // The library side of the hooks, for duringUnlha.
    using ArchiverApi::askOverwrite;
    using ArchiverApi::reportProgress;

private:
    int32_t handOut(void* archive, QByteArray& path)
    {
        if (archive != &m_next || m_next >= members.size())
            return -1;
        // The record keeps what the last find left after the name's NUL.
        QByteArray field = members.at(m_next++);
        if (field.size() < path.size())
            field += path.mid(field.size());
        path = field;
        return 0;
    }

    int m_next = 0;
};

}  // namespace kvr::test
