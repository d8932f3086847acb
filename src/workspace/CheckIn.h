#pragma once
// Check-in without the windows: the refusals, the search for the archive
// number, packing the listed files one command at a time, and which sources
// may be deleted afterwards.
//
// A source is deleted only when its member was added and then read back with
// a correct CRC: the archive's test command passed, and the member stands in
// the archive under the file's name, once, with no other listed file aiming
// at the same name. Everything else stays where it was, and one box names it.

#include "ArchiverApi.h"
#include "FileSelection.h"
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
// sourcesKept: check-in was to delete its sources and keeps them, since no
// stored tree leads to the new archive.
MessageBoxRequest treeNotSaved(const QString& error, bool sourcesKept);
// Files not archived (they stay) and files archived but not deletable.
MessageBoxRequest filesKept(const QStringList& notArchived, const QStringList& notDeleted);
}  // namespace checkinbox

// Steps 1 to 4: the box that refuses the check-in, if any. firstSmallIcon is
// that of the list's first item (ignored for an empty list).
std::optional<MessageBoxRequest> checkInRefusal(int itemCount, int firstSmallIcon, const Node& selected);

// Step 5: tries the numbers from 1 on through tryAdd (which adds the node and
// tells whether it stands), skipping numbers a node holds already and numbers
// whose archive file is already in Kanri_Dir (under any case of its name), so
// a new archive is never mixed into an old one. Kanri_Dir itself is completed
// later (step 7). Returns the number added, or 0 when none up to the last
// number was free.
int addArchiveNode(const NodeTree& tree, const QString& Kanri_Dir, const std::function<bool(int)>& tryAdd);
// Lowers the last number tried, so tests can run out of numbers (0 restores it).
void setLastArchiveNumberForTesting(int lastNumber);

struct PackHooks {
    // Before the command for file `index` (0-based) runs.
    std::function<void(int index)> fileStarting;
};

struct PackResult {
    // Per file: the archiver reported success. After a failure of the archive
    // itself the files behind it were not tried and count as not added.
    QVector<bool> added;
};

// Step 9: one "a - -x1r0" command per file, in list order. The library appends
// each member in place. When a command fails although its source can be read
// and named, the archive cannot be written (a full disk): the remaining files
// would fail alike, one box each, so they are left for the message that names
// the files kept.
PackResult packFiles(ArchiverApi& archiver, Prompter& prompter, void* window, const QString& archivePath,
                     const QVector<CheckInFile>& files, const PackHooks& hooks = {});

// Reads the new archive back: tests every member's CRC, then lists the
// members. Per file: true when its source may be deleted.
QVector<bool> confirmArchived(ArchiverApi& archiver, Prompter& prompter, void* window, const QString& archivePath,
                              const QVector<CheckInFile>& files, const QVector<bool>& added);

// Step 11 for the confirmed files (each path once). Returns the paths that
// could not be deleted.
QStringList deleteSources(const QVector<CheckInFile>& files, const QVector<bool>& confirmed);

}  // namespace kvr
