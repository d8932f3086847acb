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
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kvr {

// The session's folder for opened members: made on first use under the
// system's temporary directory, removed with everything in it when this
// object goes.
class OpenedMembersFolder {
public:
    OpenedMembersFolder();
    ~OpenedMembersFolder();
    // The folder (made now when needed), or empty when it cannot be made.
    QString path();
    // A new empty folder inside it for one member, so members of the same
    // name from two archives never meet; empty when it cannot be made.
    QString newSubfolder();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

struct MemberOpenResult {
    QString path;                          // the read-only copy, when it was made and opened
    std::optional<MessageBoxRequest> box;  // what went wrong
};

// The stored names of an archive's members through the find calls, folder
// entries left out (they hold no document); empty when it cannot be read.
QStringList storedMemberNames(ArchiverApi& archiver, const QString& archivePath);

// The names of the members the library failed on for `cause`, in the order it
// met them: names too long for the file system it extracted to (a name from
// Kavrun for Windows may hold more in UTF-8 than in code page 932), memory
// running out while the member unpacked.
QStringList membersFailedFor(const QList<ArchiverMemberFailure>& failures, UnlhaMemberCause cause);

// Extracts `storedName` (as the listing reports it, "/" between folders) of
// the archive at `archivePath` into `folder` and opens it.
MemberOpenResult openArchiveMember(ArchiverApi& archiver, DocumentOpener& opener, OpenedMembersFolder& folder,
                                   const QString& archivePath, const QString& storedName);

}  // namespace kvr
