#pragma once
// What the search window lists for a query: the folder and archive nodes
// whose text holds it, the archive members whose name holds it (from the
// member index), and every archive that could not be searched because its
// file is missing or damaged, so no hit is hidden without a word. No widget.

#include "MemberIndex.h"
#include "NodeTree.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace kvr {

struct FindHit {
    enum class Kind {
        Member,          // an archive member; name is its stored name
        Folder,          // a root or folder node; name is its text
        Archive,         // an archive node; name is its text
        MissingArchive,  // an archive node whose file is missing
        DamagedArchive,  // an archive node whose file is damaged
        Content,         // an archive member whose text holds the query; name is its stored name
        UnreadContent,   // an archive member whose text could not be read; snippet says why
    };
    Kind kind = Kind::Member;
    QString key;     // the node the hit lies in
    QString folder;  // nodePath of that node
    QString name;
    quint32 size = 0;      // members only
    QDateTime modified;    // members only
    QString snippet = {};  // Content: the text around the best match, matches marked (ContentIndex.h)
    qint64 contentId = 0;  // Content: the member's row in the content index

    bool operator==(const FindHit&) const = default;
};

// The node's place in the tree: the texts from the top down to the node,
// joined by "/" ("root/営業部/見積書/見積書 No.2").
QString nodePath(const Node& node);

// Every archive node, in node order, with the file that stands for it
// in Kanri_Dir (completed as a node click does; the variable is not changed).
QVector<ArchiveSource> archiveSources(const NodeTree& tree, const QString& Kanri_Dir);
// The same in two steps: the archive nodes' keys, in node order (no file is
// looked at), then their files (one look in Kanri_Dir each), for a thread
// that has no tree.
QStringList archiveKeys(const NodeTree& tree);
QVector<ArchiveSource> archiveSources(const QStringList& archiveKeys, const QString& Kanri_Dir);

// Content hits (and members whose text could not be read) as the search
// window lists them, each with its node's place in the tree.
class ContentHitList {
public:
    explicit ContentHitList(const NodeTree& tree) : m_tree(tree) {}
    void add(FindHit::Kind kind, const QString& key, const QString& name, const QString& snippet, qint64 contentId);
    QVector<FindHit> hits;

private:
    const NodeTree& m_tree;
    QHash<QString, QString> m_folders;  // many hits share one archive node
};

// The members as hits, each with its node's place in the tree.
void appendMemberHits(QVector<FindHit>& hits, const NodeTree& tree, const QVector<IndexedMember>& members);

// The hits among the tree's nodes and these members (found by the query),
// nodes first, then members, both in node order.
QVector<FindHit> findDocuments(const NodeTree& tree, const QVector<IndexedMember>& members, const QString& query);

// Refreshes the index from the tree's archives and lists the hits: nodes
// first, then members, both in node order, then the archives that could not
// be searched. An empty query lists nothing.
QVector<FindHit> findDocuments(const NodeTree& tree, MemberIndex& index, const QString& Kanri_Dir,
                               const QString& query);

// The same from the index as it is (MemberIndexer keeps it up to date):
// nodes first, then the first `memberLimit` member hits, then the archives
// that could not be searched.
QVector<FindHit> findDocuments(const NodeTree& tree, MemberIndex& index, const QString& query, int memberLimit);
// The member hits after the first `offset`, `limit` of them.
QVector<FindHit> findMoreMembers(const NodeTree& tree, MemberIndex& index, const QString& query, int limit, int offset);
// The archives the index could not read in full (MissingArchive or
// DamagedArchive hits), in node order: what every search adds to its hits.
QVector<FindHit> unsearchableArchives(const NodeTree& tree, const MemberIndex& index);

}  // namespace kvr
