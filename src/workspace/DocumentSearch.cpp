/*
 * Turns a query into the hit list of the search window by matching node texts here and taking
 * member matches from the MemberIndex. The findDocuments overloads build on one another: one
 * refreshes the index, the next queries it and adds the unsearchable archives, and the last joins
 * node hits with member hits. Hits refer to nodes by key, and a key the tree no longer holds is
 * shown in place of the node's path.
 */
#include "DocumentSearch.h"

#include "FolderOperations.h"
#include "Text.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace kvr {
void appendMemberHits(QVector<FindHit>& hits, const NodeTree& tree, const QVector<IndexedMember>& members)
{
    // A path is built once per key, so a thousand members of one archive cost one tree lookup.
    QHash<QString, QString> folders;  // many members share one archive node
    for (const IndexedMember& member : members) {
        auto folder = folders.find(member.key);
        if (folder == folders.end()) {
            const Node* node = tree.find(member.key);
            folder = folders.insert(member.key, node ? nodePath(*node) : member.key);
        }
        hits.append({FindHit::Kind::Member, member.key, *folder, member.name, member.size, member.modified});
    }
}

// The path is remembered across calls for the life of the list, so a node renamed in between keeps
// its earlier path here. The tree is held by reference and must outlive the list.
void ContentHitList::add(FindHit::Kind kind, const QString& key, const QString& name, const QString& snippet,
                         qint64 contentId)
{
    auto folder = m_folders.find(key);
    if (folder == m_folders.end()) {
        const Node* node = m_tree.find(key);
        folder = m_folders.insert(key, node ? nodePath(*node) : key);
    }
    FindHit hit;
    hit.kind = kind;
    hit.key = key;
    hit.folder = *folder;
    hit.name = name;
    hit.snippet = snippet;
    hit.contentId = contentId;
    hits.append(hit);
}

QString nodePath(const Node& node)
{
    // Climbs the parent links, putting each text in front, so the top node ends up first.
    QStringList texts;
    for (const Node* at = &node; at; at = at->parent)
        texts.prepend(at->text);
    return texts.join(QLatin1Char('/'));
}

QVector<ArchiveSource> archiveSources(const NodeTree& tree, const QString& Kanri_Dir)
{
    return archiveSources(archiveKeys(tree), Kanri_Dir);
}

QStringList archiveKeys(const NodeTree& tree)
{
    QStringList keys;
    for (int i = 0; i < tree.size(); ++i)
        if (tree.at(i)->key.contains(QChar(kArchiveMarker)))
            keys.append(tree.at(i)->key);
    return keys;
}

QVector<ArchiveSource> archiveSources(const QStringList& archiveKeys, const QString& Kanri_Dir)
{
    QVector<ArchiveSource> sources;
    // archiveToList takes a node, so a bare one carrying just the key stands in for the tree's.
    // Keys it gives no path for are left out, and the result can be shorter than the list of keys.
    Node node;
    for (const QString& key : archiveKeys) {
        node.key = key;
        if (const std::optional<QString> path = archiveToList(node, Kanri_Dir))
            sources.append({key, *path});
    }
    return sources;
}

// The members are taken as already matched; only the nodes are tested here. Query and node text
// are both folded, and each word may lie anywhere in the text, in any order.
QVector<FindHit> findDocuments(const NodeTree& tree, const QVector<IndexedMember>& members, const QString& query)
{
    const QStringList words = queryWords(MemberIndex::fold(query));
    // Without this, all_of over no words would be true and list every node.
    if (words.isEmpty())
        return {};
    QVector<FindHit> hits;
    for (int i = 0; i < tree.size(); ++i) {
        const Node& node = *tree.at(i);
        const QString text = MemberIndex::fold(node.text);
        if (std::all_of(words.cbegin(), words.cend(), [&text](const QString& word) { return text.contains(word); }))
            hits.append({node.key.contains(QChar(kArchiveMarker)) ? FindHit::Kind::Archive : FindHit::Kind::Folder,
                         node.key,
                         nodePath(node),
                         node.text,
                         0,
                         {}});
    }
    appendMemberHits(hits, tree, members);
    return hits;
}

QVector<FindHit> findDocuments(const NodeTree& tree, MemberIndex& index, const QString& Kanri_Dir, const QString& query)
{
    // Checked before the refresh, so an empty query does not look at the archives' files.
    if (MemberIndex::fold(query).isEmpty())
        return {};
    index.refresh(archiveSources(tree, Kanri_Dir));
    return findDocuments(tree, index, query, -1);
}

QVector<FindHit> findMoreMembers(const NodeTree& tree, MemberIndex& index, const QString& query, int limit, int offset)
{
    // No node hits: those came with the first page.
    QVector<FindHit> hits;
    // The offset counts member hits alone: after a first page with a memberLimit of 100, the next
    // page starts at offset 100, however many node hits came before.
    appendMemberHits(hits, tree, index.find(query, limit, offset));
    return hits;
}

QVector<FindHit> findDocuments(const NodeTree& tree, MemberIndex& index, const QString& query, int memberLimit)
{
    if (MemberIndex::fold(query).isEmpty())
        return {};
    // The unsearchable archives are appended whatever the query is, after the member hits and
    // outside memberLimit.
    return findDocuments(tree, index.find(query, memberLimit, 0), query) + unsearchableArchives(tree, index);
}

QVector<FindHit> unsearchableArchives(const NodeTree& tree, const MemberIndex& index)
{
    QVector<FindHit> hits;
    for (const ArchiveCondition& condition : index.unreadable()) {
        const Node* node = tree.find(condition.key);
        // Any state other than Missing is listed as damaged. When the node is gone, the key serves
        // as both folder and name.
        hits.append(
            {condition.state == ArchiveState::Missing ? FindHit::Kind::MissingArchive : FindHit::Kind::DamagedArchive,
             condition.key,
             node ? nodePath(*node) : condition.key,
             node ? node->text : condition.key,
             0,
             {}});
    }
    return hits;
}

}  // namespace kvr
