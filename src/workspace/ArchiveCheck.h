#pragma once
// What an indexer compares with its index: the archive nodes the tree holds
// now, and which of their files to look at. A file is looked at (found in
// Kanri_Dir, its size and time read) when its archive is new to the index,
// when the watch on Kanri_Dir saw it change (ArchiveWatch), or when every
// file is to be looked at: a first check, a watch that cannot see every
// change. So a keystroke costs no look at every archive of the store.

#include "ArchiveFileStamp.h"
#include "MemberIndex.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kvr {

struct ArchiveCheck {
    ArchiveCheck() = default;

    QStringList keys;  // the archive nodes, in node order
    QString Kanri_Dir;
    QVector<ArchiveSource> archives;  // when given, instead of keys and Kanri_Dir
    bool everyFile = true;
    QSet<QString> changedFiles;  // names of files in Kanri_Dir (lower case) seen to change
    // Every file because no watch sees what changes: the same check is made
    // at most every two seconds, however fast the keystrokes come.
    bool unwatched = false;

    // Every file of these archives.
    static ArchiveCheck of(const QVector<ArchiveSource>& archives);
    // Whether both name the same archives (their files may differ).
    bool sameList(const ArchiveCheck& other) const;
    // A later check on top of this one, not yet made: the later list, and
    // every file either looks at.
    void merge(const ArchiveCheck& later);
};

struct ArchiveComparison {
    QVector<ArchiveSource> listed;            // every archive of the check that names a file, in order
    QVector<ArchiveSource> changed;           // those new to the index or whose file changed
    QHash<QString, ArchiveFileStamp> stamps;  // of those changed, as looked at
    QStringList gone;                         // indexed, and no longer listed
};

// The check against what the index holds (by key).
ArchiveComparison compareArchives(const ArchiveCheck& check, const QHash<QString, IndexedArchive>& indexed);

// How many archive files the checks of this process looked at (tests).
quint64 archiveFilesLookedAt();

}  // namespace kvr
