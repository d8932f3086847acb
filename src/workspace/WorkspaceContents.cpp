#include "Workspace.h"

#include "ContentIndex.h"
#include "ContentIndexer.h"
#include "DirectoryValues.h"
#include "MemberIndex.h"
#include "Settings.h"
#include "TextWorkerClient.h"

#include <QHash>

namespace kvr {

ContentIndexer& Workspace::contentIndexer()
{
    if (!m_contentIndexer) {
        const QString database = App_Path_GET() + QLatin1String(kContentIndexFileName);
        m_contentIndexer = std::make_unique<ContentIndexer>(database, text::TextWorkerClient::installedProgram());
        m_contentIndex = std::make_unique<ContentIndex>(database);
        // A check-in, a deleted archive node, another Kanri_Dir: the indexer
        // compares the archives again at once, so a new archive is read
        // without waiting for the next query.
        connect(this, &Workspace::storeChanged, m_contentIndexer.get(), [this] {
            if (!isWindowsPath(m_settings.Kanri_Dir))
                m_contentIndexer->update(archiveSources(m_tree, m_settings.Kanri_Dir));
        });
    }
    return *m_contentIndexer;
}

QVector<FindHit> Workspace::findContents(const QString& query, int limit, int offset)
{
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    ContentIndexer& indexer = contentIndexer();
    // An archive changed outside Kavrun is read behind this query; the hits
    // come from what is indexed now.
    indexer.update(archiveSources(m_tree, m_settings.Kanri_Dir));
    QVector<FindHit> hits;
    QHash<QString, QString> folders;
    auto folderOf = [&](const QString& key) {
        auto folder = folders.find(key);
        if (folder == folders.end()) {
            const Node* node = m_tree.find(key);
            folder = folders.insert(key, node ? nodePath(*node) : key);
        }
        return *folder;
    };
    auto add = [&](FindHit::Kind kind, const QString& key, const QString& name, const QString& snippet, qint64 id) {
        FindHit hit;
        hit.kind = kind;
        hit.key = key;
        hit.folder = folderOf(key);
        hit.name = name;
        hit.snippet = snippet;
        hit.contentId = id;
        hits.append(hit);
    };
    for (const ContentHit& found : m_contentIndex->find(query, limit, offset, kSnippetsAtOnce))
        add(FindHit::Kind::Content, found.key, found.name, found.snippet, found.id);
    if (offset == 0 && !ContentIndex::matchExpression(query).isEmpty())
        for (const UnreadDocument& unread : m_contentIndex->unreadDocuments())
            if (m_tree.find(unread.key))
                add(FindHit::Kind::UnreadContent, unread.key, unread.name, unread.reason, 0);
    return hits;
}

QHash<qint64, QString> Workspace::contentSnippets(const QString& query, const QVector<qint64>& ids)
{
    return m_contentIndex ? m_contentIndex->snippets(query, ids) : QHash<qint64, QString>();
}

QStringList Workspace::contentPassages(const FindHit& hit, const QString& query)
{
    if (hit.kind != FindHit::Kind::Content || !m_contentIndex)
        return {};
    return m_contentIndex->passages(hit.contentId, query);
}

}  // namespace kvr
