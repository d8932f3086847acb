#pragma once
// Opening one archive member where it lies: the member alone is extracted
// into a private folder of this session (mode 0700, removed when Kavrun
// exits), made read-only so an edit is not taken for the stored document, and
// handed to the desktop's application for its type. Nothing is written
// outside that folder. No widget.

#include "ArchiverApi.h"
#include "DocumentOpener.h"
#include "Prompter.h"
#include "Unlha.h"

#include <QString>
#include <QDateTime>
#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace kvr {

// The session's folder for opened members: made on first use under the
// system's temporary directory, removed with everything in it when this
// object goes, and when the process is ended by SIGTERM, SIGINT or SIGHUP.
// It holds a lock for as long as this session lives: a folder of an earlier
// session whose lock nobody holds (that Kavrun ended without removing it, as
// after kill -9) is removed the first time a later session makes its own.
class OpenedMembersFolder {
public:
    OpenedMembersFolder();
    ~OpenedMembersFolder();
    // The folder (made now when needed), or empty when it cannot be made.
    QString path();
    // A new empty folder inside it for one member, so members of the same
    // name from two archives never meet; empty when it cannot be made.
    QString newSubfolder();
    // The copy made of this member of this archive, when the archive file and
    // the member are as they were then and the copy is still whole; else empty.
    QString unchangedCopy(const QString& archivePath, const ArchiveMember& member) const;
    void remember(const QString& archivePath, const ArchiveMember& member, const QString& copy);

    // Removes the folder and every copy in it now.
    void removeNow();
    // Removes the folders of ended sessions under `temporary` (the system's temporary directory).
    static void removeEndedSessions(const QString& temporary);

private:
    struct Copy {
        QString path;
        qint64 archiveSize = 0;
        QDateTime archiveModified;
        quint64 size = 0;
        std::optional<quint16> crc;
        qint64 modified = 0;
    };
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_lock = -1;
    QHash<QString, Copy> m_copies;  // archive path + NUL + stored name → the copy
};

struct MemberOpenResult {
    QString path;                          // the read-only copy, when it was made and handed to the opener
    std::optional<MessageBoxRequest> box;  // what went wrong
};

// The names of the members the library failed on for `cause`, in the order it
// met them: names too long for the file system it extracted to (a name from
// Kavrun for Windows may hold more in UTF-8 than in code page 932), memory
// running out while the member unpacked.
QStringList membersFailedFor(const QList<ArchiverMemberFailure>& failures, UnlhaMemberCause cause);

// The box for a member no application took (the opener failed or exited
// with a failure); what the opener said goes into its details.
MessageBoxRequest noApplicationBox(const QString& shownName, const QString& openerSaid = {});

// Extracts `storedName` (as the listing reports it, "/" between folders) of
// the archive at `archivePath` into `folder` and hands it to the opener: the
// member of exactly this stored name (code page 932), or for a link the
// member of the archive it leads to. A second open of a member that has not
// changed opens the same copy. The result's box tells what went wrong before
// the opener; `notOpened` gets the box when the opener then fails, which it
// may tell only later.
MemberOpenResult openArchiveMember(ArchiverApi& archiver, DocumentOpener& opener, OpenedMembersFolder& folder,
                                   const QString& archivePath, const QByteArray& storedName,
                                   const std::function<void(const MessageBoxRequest&)>& notOpened);

}  // namespace kvr
