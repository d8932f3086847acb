#pragma once
// Check-in without the windows: the refusals, the search for the archive
// number, packing the listed files one command at a time, and which sources
// may be deleted afterwards.
//
// A source is deleted only when its member was added and then read back with
// a correct CRC: the archive's test command passed, and the member stands in
// the archive under the file's name (in its code page 932 form), once, added
// from no other source. Everything else stays where it was, and one box names
// it.

#include "ArchiverApi.h"
#include "FileSelection.h"
#include "FolderOperations.h"
#include "LhaCommandRunner.h"
#include "NodeTree.h"
#include "Prompter.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace kvr {

struct CheckInFile {
    QString name;    // the item's text
    QString folder;  // sub-item 1, exactly as listed: the archiver's base directory
    QString fullPath() const;
};

namespace checkinbox {
MessageBoxRequest noFiles();
MessageBoxRequest membersShown();
MessageBoxRequest folderRefused(const QString& nodeText);
MessageBoxRequest noFreeNumber();
MessageBoxRequest archiveNotCreated(const QString& path, const QString& error);
// sourcesKept: check-in was to delete its sources and keeps them, since no
// stored tree leads to the new archive.
MessageBoxRequest treeNotSaved(const QString& error, bool sourcesKept);
// Files not archived (they stay), files archived but not deletable, and files
// left out because another listed file of the same name took their member.
// Each list shows at most kNamesInBox names, the whole of it in the details;
// archiveFailure, when given, says first why the archive could not be written.
MessageBoxRequest filesKept(const QStringList& notArchived, const QStringList& notDeleted,
                            const QStringList& nameTaken = {}, const QString& archiveFailure = {});
// Why the archive could not be written, from the system's error number.
QString archiveWriteFailure(const QString& archivePath, int systemError);
// The user stopped the check-in: nothing was checked in, nothing was deleted.
MessageBoxRequest stopped();
// A file whose name the archive cannot carry as it is.
MessageBoxRequest nameNotRepresentable(const QString& path, const QString& character);
MessageBoxRequest nameHoldsSeparator(const QString& path);
// The library did not add this file on its own account (an outcome for which
// failedOnItsFile holds): the file gone or unreadable, its name or path
// refused, or memory running out while it was packed.
MessageBoxRequest fileNotAdded(const QString& path, const CommandOutcome& outcome);
// Not one file reached the archive: no archive node was kept.
MessageBoxRequest nothingCheckedIn(const QStringList& notArchived, const QString& archiveFailure = {});
}  // namespace checkinbox

// The box that refuses a folder as the place of a new archive node: a root,
// an archive node, or a folder holding folders (its first child is one).
std::optional<MessageBoxRequest> archiveFolderRefusal(const Node& folder);

// The box that refuses the check-in, if any: no files listed, archive members
// listed (membersShown), a root, an archive node or a folder holding folders selected.
std::optional<MessageBoxRequest> checkInRefusal(int itemCount, bool membersShown, const Node& selected);

// The new archive's number, with its file claimed: tries the numbers from 1
// on, skipping numbers a node holds already. For each, the archive file is
// first created empty and exclusively in Kanri_Dir (O_CREAT | O_EXCL), then
// tryAdd adds the node and tells whether it stands. A number whose file exists
// already (under any case of its name) is skipped, so a new archive is never
// mixed into another: a second Kavrun on a shared drive may pick the same
// number at the same moment, and only one of the two creates the file.
// Kanri_Dir itself is completed later, when the settings file is written.
struct ArchiveClaim {
    int number = 0;  // 0: no archive node was added
    QString error;   // when the directory refused the file: why (number 0)
    QString path;    // the file that was refused
};
ArchiveClaim addArchiveNode(const NodeTree& tree, const QString& Kanri_Dir, const std::function<bool(int)>& tryAdd,
                            qint32 lastNumber = kLastArchiveNumber);

struct PackHooks {
    // Before the command for file `index` (0-based) runs.
    std::function<void(int index)> fileStarting;
    // Asked before each file: true stops the loop there (the user's 中止).
    std::function<bool()> stopRequested;
};

// What became of one listed file in the packing loop.
enum class PackedFile {
    NotTried,      // the archive failed on an earlier file
    Added,         // the archiver reported success
    ListedBefore,  // the same path came earlier in the list and was added then
    NameTaken,     // another listed file was added under the same member name
    Failed,        // the archiver refused this file (a box named it and why)
};

struct PackResult {
    QVector<PackedFile> files;
    // Per file: its content is in the archive (added, or listed twice).
    QVector<bool> added;
    // The loop stopped because the archive itself could not be written (or
    // the library could not be used): every later file would have failed alike.
    bool archiveFailed = false;
    // The library's warnings on the files added (a time the header cannot hold).
    QStringList warnings;
    // The errno behind the archive's failure, when the library told one.
    int systemError = 0;
    // The user stopped the loop, between files or inside one (nothing of that file was added).
    bool stopped = false;
};

// The box refusing a file whose member name the archive cannot carry: a
// character with no code page 932 form, or a name whose stored form holds "\"
// (¥ is stored as 0x5C), which every reader takes for a folder separator.
// Told before the command is built, in words, rather than as a failed run.
std::optional<MessageBoxRequest> memberNameRefusal(const CheckInFile& file);

// Packing: one "a - -x1r0" command per file, in list order. A file that fails
// on its own account (unreadable, a name the archive cannot carry) is reported
// and the loop goes on; the loop stops only when the archive itself cannot be
// written or the library cannot be used. A file whose member name an earlier
// file of this check-in holds is not added, so the archive never replaces one
// source by another.
PackResult packFiles(ArchiverApi& archiver, Prompter& prompter, const QString& archivePath,
                     const QVector<CheckInFile>& files, const PackHooks& hooks = {});

// After the loop: when not one file reached the archive, the archive file, if
// the loop left one without members, is removed and true is returned; the
// caller then removes the new node again.
bool discardEmptyArchive(const PackResult& packed, const QString& archivePath);

// Reads the new archive back: tests every member's CRC, then lists the
// members. Per file: true when its source may be deleted.
QVector<bool> confirmArchived(ArchiverApi& archiver, Prompter& prompter, const QString& archivePath,
                              const QVector<CheckInFile>& files, const QVector<bool>& added);

// Deletes the sources of the confirmed files (each path once), as File_Delete
// 1 asks. Returns the paths that
// could not be deleted.
QStringList deleteSources(const QVector<CheckInFile>& files, const QVector<bool>& confirmed);

}  // namespace kvr
