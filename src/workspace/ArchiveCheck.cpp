/*
 * Works out which archives must be indexed again and which index entries no longer belong to the
 * list. A check names the archives, either as explicit sources or as keys under a directory, and
 * says how far the index may be believed; compareArchives reads file stamps only where it may not.
 * Checks can be merged before they are run.
 */
#include "ArchiveCheck.h"

#include "DocumentSearch.h"
#include "FolderOperations.h"

#include <QFileInfo>

#include <atomic>
#include <optional>

namespace kvr {
namespace {

// A running total over all comparisons, not a count per call.
std::atomic<quint64> filesLookedAt{0};

// How the watch names an archive's file.
QString watchedName(const QString& path)
{
    return QFileInfo(path).fileName().toLower();
}

}  // namespace

ArchiveCheck ArchiveCheck::of(const QVector<ArchiveSource>& archives)
{
    ArchiveCheck check;
    check.archives = archives;
    return check;
}

bool ArchiveCheck::sameList(const ArchiveCheck& other) const
{
    // Only what is listed counts here; everyFile, changedFiles and unwatched may differ.
    return keys == other.keys && Kanri_Dir == other.Kanri_Dir && archives == other.archives;
}

void ArchiveCheck::merge(const ArchiveCheck& later)
{
    // The later list replaces the earlier one, but the doubts add up: changed files {a} and {b}
    // become {a, b}, so no file reported earlier is skipped.
    keys = later.keys;
    Kanri_Dir = later.Kanri_Dir;
    archives = later.archives;
    everyFile = everyFile || later.everyFile;
    changedFiles.unite(later.changedFiles);
    unwatched = unwatched && later.unwatched;
}

ArchiveComparison compareArchives(const ArchiveCheck& check, const QHash<QString, IndexedArchive>& indexed)
{
    ArchiveComparison comparison;
    QSet<QString> listed;
    const auto consider = [&](const QString& key, const QString& expectedPath, auto&& resolve) {
        listed.insert(key);
        const auto known = indexed.constFind(key);
        // An indexed archive is accepted without reading its stamp unless its file is in doubt.
        // Explicit sources must also match the indexed path.
        if (known != indexed.constEnd() && !check.everyFile && !check.changedFiles.contains(watchedName(expectedPath))
            && (check.archives.isEmpty() || known->path == expectedPath)) {
            comparison.listed.append({key, known->path});
            return;
        }
        const std::optional<QString> path = resolve();
        if (!path)
            return;
        ++filesLookedAt;
        comparison.listed.append({key, *path});
        const ArchiveFileStamp stamp = archiveFileStamp(*path);
        if (known == indexed.constEnd() || known->stamp != stamp || known->path != *path) {
            comparison.changed.append({key, *path});
            comparison.stamps.insert(key, stamp);
        }
    };
    // Explicit sources win over keys. With both empty nothing is listed, so every indexed key ends
    // up in gone.
    if (!check.archives.isEmpty() || check.keys.isEmpty()) {
        for (const ArchiveSource& source : check.archives)
            consider(source.key, source.path, [&] { return std::optional<QString>(source.path); });
    } else {
        Node node;
        for (const QString& key : check.keys) {
            node.key = key;
            consider(key, archiveFilePath(check.Kanri_Dir, key, QStringLiteral(".lzh")),
                     [&] { return archiveToList(node, check.Kanri_Dir); });
        }
    }
    for (auto it = indexed.cbegin(); it != indexed.cend(); ++it)
        if (!listed.contains(it.key()))
            comparison.gone.append(it.key());
    return comparison;
}

quint64 archiveFilesLookedAt()
{
    return filesLookedAt;
}

}  // namespace kvr
