#include "Workspace.h"

#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "MemberIndex.h"
#include "MemberIndexer.h"
#include "MemberOpening.h"
#include "Prompter.h"

#include <utility>

namespace kvr {

bool Workspace::mayFindDocuments()
{
    return !refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir);
}

QVector<FindHit> Workspace::findDocuments(const QString& query)
{
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    if (m_shared)
        return findSharedDocuments(query);
    if (MemberIndex::fold(query).isEmpty())
        return {};
    MemberIndexer& indexer = memberIndexer();
    indexer.resume();
    const bool stale = std::exchange(m_membersStale, false);
    if (stale && indexer.built()) {
        // A check-in, deletion or rename made here shows at once: one look
        // at each archive's file after a change, never at each keystroke.
        m_index->refresh(archiveSources(m_tree, m_settings.Kanri_Dir));
    } else {
        // An archive changed outside Kavrun is read behind this query.
        const QStringList keys = archiveKeys(m_tree);
        indexer.update(keys, m_settings.Kanri_Dir);
        // A small store's first build takes less than a keystroke's wait
        // would be worth: its first answer is complete.
        if (!indexer.built())
            indexer.waitUntilIdle(keys.size() <= kSmallStoreArchives ? 10000 : kFirstAnswerWaitMs);
    }
    QVector<FindHit> hits = kvr::findDocuments(m_tree, *m_index, query, kNamePage);
    if (!m_index->persistent())
        tellIndexTrouble(kMemberIndexFileName, IndexTrouble::InMemory);
    return hits;
}

QVector<FindHit> Workspace::findMoreDocuments(const QString& query, int offset)
{
    if (isWindowsPath(m_settings.Kanri_Dir) || m_shared || !m_index)
        return {};
    return findMoreMembers(m_tree, *m_index, query, kNamePage, offset);
}

MemberIndexer& Workspace::memberIndexer()
{
    if (!m_memberIndexer) {
        m_index = std::make_unique<MemberIndex>(App_Path_GET() + QLatin1String(kMemberIndexFileName));
        m_memberIndexer = std::make_unique<MemberIndexer>(*m_index);
        if (!m_index->persistent())
            tellIndexTrouble(kMemberIndexFileName, IndexTrouble::InMemory);
    }
    return *m_memberIndexer;
}

void Workspace::showFindHit(WorkspaceView& view, const FindHit& hit)
{
    Node* node = m_tree.find(hit.key);
    if (!node) {
        m_prompter.message({QStringLiteral("「%1」はツリーにもうありません。").arg(hit.name),
                            QStringLiteral("文書の検索"), BoxIcon::Stop});
        return;
    }
    view.selectNode(node);
    nodeClick(view, node);
    if (hit.kind == FindHit::Kind::Member || hit.kind == FindHit::Kind::Content
        || hit.kind == FindHit::Kind::UnreadContent)
        if (const qsizetype index = m_listedMembers.storedNames.indexOf(hit.name); index >= 0)
            view.selectMember(static_cast<int>(index));
}

void Workspace::openMember(int listedIndex)
{
    if (m_listedArchive.isEmpty() || listedIndex < 0 || listedIndex >= m_listedMembers.storedBytes.size())
        return;
    if (!m_openedMembers)
        m_openedMembers = std::make_unique<OpenedMembersFolder>();
    protectOwnFiles();
    const MemberOpenResult opened = openArchiveMember(m_archiver, *m_opener, *m_openedMembers, m_listedArchive,
                                                      m_listedMembers.storedBytes.at(listedIndex));
    if (opened.box)
        m_prompter.message(*opened.box);
}

std::optional<StoreCheckReport> Workspace::checkStore(WorkspaceView& view)
{
    if (refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir))
        return std::nullopt;
    const std::unique_ptr<OperationProgress> progress = view.startProgress(QStringLiteral("文書庫の検査"));
    return kvr::checkStore(m_tree, m_settings.Kanri_Dir, m_archiver, *progress);
}

}  // namespace kvr
