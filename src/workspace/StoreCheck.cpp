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

namespace {

int32_t testArchive(ArchiverApi& archiver, const QString& path, const QString& member = QString())
{
    QString line = QStringLiteral("t \"%1\"").arg(path);
    if (!member.isEmpty())
        line += QStringLiteral(" \"%1\"").arg(member);
    ArchiverReport report;
    return archiver.Unlha(line.toUtf8(), report);
}

}  // namespace

StoreCheckReport checkStore(const NodeTree& tree, const QString& Kanri_Dir, ArchiverApi& archiver,
                            OperationProgress& progress)
{
    StoreCheckReport report;
    const QVector<ArchiveSource> sources = archiveSources(tree, Kanri_Dir);
    quint64 totalBytes = 0;
    for (const ArchiveSource& source : sources)
        totalBytes += static_cast<quint64>(std::max<qint64>(0, QFileInfo(source.path).size()));
    progress.begin(static_cast<int>(sources.size()), totalBytes);

    QSet<QString> namedFiles;
    quint64 bytesDone = 0;
    for (int i = 0; i < sources.size(); ++i) {
        const ArchiveSource& source = sources[i];
        const Node* node = tree.find(source.key);
        const QFileInfo file(source.path);
        namedFiles.insert(file.fileName().toLower());
        progress.setCurrentFile(i + 1, file.fileName());
        StoreCheckReport::Archive archive{source.key, node ? nodePath(*node) : source.key, source.path};
        if (!file.isFile()) {
            report.missing.append(archive);
            continue;
        }
        ++report.archivesChecked;
        const int32_t result = testArchive(archiver, source.path);
        if (result != UNLHA_OK) {
            StoreCheckReport::DamagedArchive damaged{archive, {}, result == UNLHA_ARCHIVE_NOT_FOUND, false};
            if (!damaged.unreadable) {
                // Only an archive that failed is tested again member by member.
                for (const QString& member : storedMemberNames(archiver, source.path))
                    if (testArchive(archiver, source.path, member) != UNLHA_OK)
                        damaged.members.append(member);
                damaged.damagedPastMembers = damaged.members.isEmpty();
            }
            report.damaged.append(damaged);
        }
        bytesDone += static_cast<quint64>(file.size());
        progress.setBytesDone(bytesDone);
    }

    static const QRegularExpression archiveName(QStringLiteral("^#[0-9]+\\.lzh$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QStringList files = QDir(completedKanriDir(Kanri_Dir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : files)
        if (archiveName.match(name).hasMatch() && !namedFiles.contains(name.toLower()))
            report.unnamedFiles.append(name);
    progress.finish();
    return report;
}

}  // namespace kvr
