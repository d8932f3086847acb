#pragma once
// "文書庫の検査": every archive of every archive node is tested member by
// member (the library's "t" command checks each CRC), and the document
// management directory is compared with the tree. It changes nothing. No widget.

#include "ArchiverApi.h"
#include "NodeTree.h"
#include "OperationProgress.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace kvr {

struct StoreCheckReport {
    struct Archive {
        QString key;
        QString folder;  // nodePath of the archive node
        QString path;    // the archive file
    };
    struct DamagedArchive : Archive {
        QStringList members;              // damaged members, as stored
        bool unreadable = false;          // not readable as an archive at all
        bool damagedPastMembers = false;  // the members listed test sound, the archive does not
    };

    int archivesChecked = 0;
    int archivesInTree = 0;
    // False when the user stopped the check: the findings are those of the
    // archives checked until then.
    bool complete = true;
    QVector<Archive> missing;         // archive nodes whose file is missing (path as the node names it)
    QStringList unnamedFiles;         // archive files of the directory that no node names, full paths
    QVector<DamagedArchive> damaged;  // archives with damaged members

    bool clean() const { return missing.isEmpty() && unnamedFiles.isEmpty() && damaged.isEmpty(); }
};

// Checks the archives of the tree's archive nodes, in node order, and the
// archive files (names "#" + number + ".LZH", any case) of Kanri_Dir (completed
// as a node click does; the variable is not changed). `progress` counts
// archives and bytes; its stop ends the check between archives or inside one,
// and the report says it is incomplete.
StoreCheckReport checkStore(const NodeTree& tree, const QString& Kanri_Dir, ArchiverApi& archiver,
                            OperationProgress& progress);

}  // namespace kvr
