/*
 * Searches the text inside archived documents and keeps the index it reads alive. A search first
 * makes sure that an index file and its indexer exist, hands over archive changes, then queries
 * what is indexed so far, so an answer can lag behind the files. The index connection here and the
 * indexer share one file, named by m_contentIndexPath, and both have to be moved when that file is
 * replaced. With a shared store the same entry points pass the work to the shared versions and
 * this local index is not used.
 */
#include "Workspace.h"

#include "ContentIndex.h"
#include "ContentIndexer.h"
#include "DirectoryValues.h"
#include "MemberIndex.h"
#include "Prompter.h"
#include "Settings.h"
#include "SharedContentIndexer.h"
#include "SqliteStatement.h"
#include "TextWorkerClient.h"

#include <QHash>

namespace kvr {

// Tries the program directory first, then a temporary folder, and leaves m_contentIndex null when
// both fail; queries then give empty results instead of errors. m_contentIndexPath is set on each
// way out, because the indexer is created or reopened with it right afterwards. Pass true for
// rebuilt when the caller has removed a damaged file, so that the user is told even though the new
// file opens cleanly.
void Workspace::openContentIndex(bool rebuilt)
{
    // The old connection is closed before the same path is opened again. It also makes null the
    // result if both attempts below throw.
    m_contentIndex.reset();
    const QString beside = App_Path_GET() + QLatin1String(kContentIndexFileName);
    try {
        m_contentIndex = std::make_unique<ContentIndex>(beside);
        m_contentIndexPath = beside;
        if (rebuilt || m_contentIndex->opening() == ContentIndex::Opening::Rebuilt)
            tellIndexTrouble(kContentIndexFileName, IndexTrouble::Rebuilt);
        return;
    } catch (const sqlite::DatabaseError&) {
    }
    // The program directory cannot hold it (a folder of that name, no room):
    // a folder of the session's own, as the indexer must write a file that
    // both connections see.
    if (!m_contentIndexFolder)
        m_contentIndexFolder = std::make_unique<QTemporaryDir>();
    // The folder object is a member, so the directory lasts as long as the workspace keeps it, and
    // a later reopening uses the same one.
    if (m_contentIndexFolder->isValid()) {
        const QString session = m_contentIndexFolder->filePath(QLatin1String(kContentIndexFileName));
        try {
            m_contentIndex = std::make_unique<ContentIndex>(session);
            m_contentIndexPath = session;
            tellIndexTrouble(kContentIndexFileName, IndexTrouble::InSessionFolder);
            return;
        } catch (const sqlite::DatabaseError&) {
        }
    }
    // The indexer still needs some path, so it gets the usual one although no index could be
    // opened there.
    m_contentIndexPath = beside;
    tellIndexTrouble(kContentIndexFileName, IndexTrouble::Unavailable);
}

// Creates the indexer on first use. The index has to be opened before it, since openContentIndex
// decides which path the indexer is given.
ContentIndexer& Workspace::contentIndexer()
{
    if (!m_contentIndexer) {
        openContentIndex(false);
        m_contentIndexer =
            std::make_unique<ContentIndexer>(m_contentIndexPath, text::TextWorkerClient::installedProgram());
        // Its first check, at the first content search; after it a check-in,
        // a deleted archive node, another Kanri_Dir reach it at once
        // (collectArchiveChanges), without waiting for the next query.
        if (!m_shared && !isWindowsPath(m_settings.Kanri_Dir))
            m_contentCheck = everyArchive();
    }
    return *m_contentIndexer;
}

// Runs a query on the index and, when sqlite::queryOrRebuild finds it damaged, replaces the file
// through the second lambda. A missing index answers with an empty Result. The second lambda uses
// m_contentIndexer without a test: m_contentIndex is set while that indexer is being created, so
// callers that found an index have an indexer too.
template <typename Query>
auto Workspace::queryContentIndex(Query&& query) -> decltype(query(std::declval<ContentIndex&>()))
{
    using Result = decltype(query(std::declval<ContentIndex&>()));
    return sqlite::queryOrRebuild([&]() -> Result { return m_contentIndex ? query(*m_contentIndex) : Result{}; },
                                  [this] {
                                      // Damaged while in use: both connections go, and the
                                      // file is built afresh from the archives.
                                      m_contentIndex.reset();
                                      ContentIndex::removeFile(m_contentIndexPath);
                                      // The path may change here, for example from the program
                                      // directory to the session folder, so the indexer is
                                      // reopened after this and with the path as it stands then.
                                      openContentIndex(true);
                                      m_contentIndexer->reopen(m_contentIndexPath);
                                      if (!isWindowsPath(m_settings.Kanri_Dir))
                                          m_contentIndexer->update(everyArchive());
                                  });
}

// Can be null with a shared store whose connection text was refused, as its indexer is then not
// created. Without a shared store the call creates the local indexer if need be.
IndexerThread* Workspace::contentIndexing()
{
    if (m_shared)
        return m_sharedContentIndexer.get();
    return &contentIndexer();
}

QVector<FindHit> Workspace::findContents(const QString& query, int limit, int offset)
{
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    if (m_shared)
        return findSharedContents(query, limit, offset);
    // Called for its effect: it opens the index and leaves the first check in m_contentCheck,
    // which collectArchiveChanges sends off below.
    contentIndexer();
    // An archive changed outside Kavrun is read behind this query; the hits
    // come from what is indexed now.
    m_contentsSearched = true;
    // m_contentsSearched has to be set before this call, or the pending check would stay where it
    // is.
    collectArchiveChanges(false);
    ContentHitList hits(m_tree);
    const QVector<ContentHit> found =
        queryContentIndex([&](ContentIndex& index) { return index.find(query, limit, offset, kSnippetsAtOnce); });
    for (const ContentHit& hit : found)
        hits.add(FindHit::Kind::Content, hit.key, hit.name, hit.snippet, hit.id);
    // Documents that could not be read are added to the first page alone; with a limit of 50, the
    // page at offset 50 would otherwise list them again. Those whose node has left the tree are
    // passed over.
    if (offset == 0 && !ContentIndex::matchExpression(query).isEmpty())
        for (const UnreadDocument& unread :
             queryContentIndex([](ContentIndex& index) { return index.unreadDocuments(); }))
            if (m_tree.find(unread.key))
                hits.add(FindHit::Kind::UnreadContent, unread.key, unread.name, unread.reason, 0);
    // An archive whose file is missing or damaged is named as the name search names it.
    if (offset == 0 && !query.trimmed().isEmpty())
        hits.hits += unsearchableArchives();
    return hits.hits;
}

// Fetches snippets for hits already listed, by their content ids. It does not open an index:
// without an earlier search there are no ids to ask for.
QHash<qint64, QString> Workspace::contentSnippets(const QString& query, const QVector<qint64>& ids)
{
    if (m_shared)
        return sharedContentSnippets(query, ids);
    if (!m_contentIndex)
        return {};
    return queryContentIndex([&](ContentIndex& index) { return index.snippets(query, ids); });
}

QStringList Workspace::contentPassages(const FindHit& hit, const QString& query)
{
    if (m_shared && hit.kind == FindHit::Kind::Content)
        return sharedContentPassages(hit, query);
    if (hit.kind != FindHit::Kind::Content || !m_contentIndex)
        return {};
    return queryContentIndex([&](ContentIndex& index) { return index.passages(hit.contentId, query); });
}

// Tells of trouble once per index file, whatever its kind. If a rebuilt content index was
// reported, a later failure to create that same file brings no second box, while the member index
// can still have its own.
void Workspace::tellIndexTrouble(const char* fileName, IndexTrouble trouble)
{
    const QString file = QLatin1String(fileName);
    if (m_indexTroubleTold.contains(file))
        return;
    m_indexTroubleTold.append(file);
    QString text;
    BoxIcon icon = BoxIcon::Exclamation;
    switch (trouble) {
        case IndexTrouble::Rebuilt:
            text = QStringLiteral(
                "検索の索引 %1 が壊れていたため、作り直します。\n"
                "作り終えるまで、一部の文書は見つかりません。");
            icon = BoxIcon::Information;
            break;
        case IndexTrouble::InMemory:
            text = QStringLiteral(
                "検索の索引 %1 を作れません。\n"
                "今回は索引をメモリー上に作ります (終了すると消えます)。");
            break;
        case IndexTrouble::InSessionFolder:
            text = QStringLiteral(
                "検索の索引 %1 を作れません。\n"
                "今回は索引を一時フォルダーに作ります (終了すると消えます)。");
            break;
        case IndexTrouble::Unavailable:
            text = QStringLiteral(
                "検索の索引 %1 を作れません。\n"
                "今回は文書の内容を検索できません。");
            break;
    }
    m_prompter.message({text.arg(file), QStringLiteral("文書の検索"), icon});
}

}  // namespace kvr
