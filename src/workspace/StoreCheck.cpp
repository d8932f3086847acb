/*
 * Compares the archives a tree names with the files on disk, in two passes. The first walks the
 * tree's archive list, sorting what it finds into missing and damaged archives; the second lists
 * the directory for archive files outside that list. Progress is measured in archives and bytes,
 * and a stop request ends the first pass only, so the directory comparison still runs.
 */
#include "StoreCheck.h"

#include "ContentsListing.h"
#include "DocumentSearch.h"
#include "FolderOperations.h"
#include "MemberOpening.h"
#include "Text.h"
#include "Unlha.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kvr {

StoreCheckReport checkStore(const NodeTree& tree, const QString& Kanri_Dir, ArchiverApi& archiver,
                            OperationProgress& progress)
{
    StoreCheckReport report;
    const QVector<ArchiveSource> sources = archiveSources(tree, Kanri_Dir);
    report.archivesInTree = static_cast<int>(sources.size());
    quint64 totalBytes = 0;
    // Filled from the whole list before any testing, so a stopped check does not report untested
    // archives as unnamed. Lower case on both sides lets #0000012.LZH match #0000012.lzh.
    QSet<QString> namedFiles;
    for (const ArchiveSource& source : sources) {
        totalBytes += static_cast<quint64>(std::max<qint64>(0, QFileInfo(source.path).size()));
        namedFiles.insert(QFileInfo(source.path).fileName().toLower());
    }
    progress.begin(static_cast<int>(sources.size()), totalBytes);

    quint64 bytesDone = 0;
    // bytesDone is captured by reference and holds the sizes of the archives already tested: 20
    // bytes into the second archive after a first of 100 shows 120.
    const ScopedProgressListener listener(archiver, [&](const ArchiverProgress& done) {
        progress.setBytesDone(bytesDone + done.bytesDone);
        return !progress.stopRequested();
    });
    for (int i = 0; i < sources.size() && report.complete; ++i) {
        const ArchiveSource& source = sources[i];
        const Node* node = tree.find(source.key);
        const QFileInfo file(source.path);
        progress.setCurrentFile(i + 1, file.fileName());
        if (progress.stopRequested()) {
            report.complete = false;
            break;
        }
        StoreCheckReport::Archive archive{source.key, node ? nodePath(*node) : source.key, source.path};
        if (!file.isFile()) {
            // Named as its node names it, not as the listing looked for it.
            archive.path = archiveFilePath(Kanri_Dir, source.key, QStringLiteral(".LZH"));
            report.missing.append(archive);
            continue;
        }
        // Every member tested, each with its own outcome.
        const MemberWork tested = archiver.extractMembers(source.path, QString(), {}, true);
        if (tested.result == UNLHA_CANCELLED) {
            report.complete = false;
            break;
        }
        if (tested.result != UNLHA_OK) {
            // An archive that cannot be read has no member outcomes to go through, so its member
            // list stays empty.
            StoreCheckReport::DamagedArchive damaged{archive, {}, tested.result == UNLHA_ARCHIVE_NOT_FOUND, false};
            if (!damaged.unreadable) {
                for (const MemberOutcome& member : tested.outcomes)
                    if (member.result != UNLHA_OK && !member.storedName.endsWith('/'))
                        damaged.members.append(fromCp932(member.storedName));
                // Failed entries whose name ends in a slash are not listed, so an archive where
                // only those failed also lands here.
                damaged.damagedPastMembers = damaged.members.isEmpty();
            }
            report.damaged.append(damaged);
        }
        // Damaged archives count as checked; missing and cancelled ones do not.
        ++report.archivesChecked;
        bytesDone += static_cast<quint64>(file.size());
        progress.setBytesDone(bytesDone);
    }

    static const QRegularExpression archiveName(QStringLiteral("^#[0-9]+\\.lzh$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QStringList files = QDir(completedKanriDir(Kanri_Dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : files)
        if (archiveName.match(name).hasMatch() && !namedFiles.contains(name.toLower()))
            report.unnamedFiles.append(completedKanriDir(Kanri_Dir) + name);
    progress.finish();
    return report;
}

}  // namespace kvr
