/*
 * Finds documents, shows a hit, opens a member and checks the store, using the shared tree and
 * archiver. The member index and the folder for opened members are made on first use and then kept
 * for the life of the workspace.
 */
#include "Workspace.h"

#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "MemberIndex.h"
#include "MemberOpening.h"
#include "Prompter.h"

namespace kvr {

bool Workspace::mayFindDocuments()
{
    return !refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir);
}

QVector<FindHit> Workspace::findDocuments(const QString& query)
{
    // Returns no hits without a box; mayFindDocuments() is the one that tells the user.
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    if (!m_index)
        m_index = std::make_unique<MemberIndex>(App_Path_GET() + QLatin1String(kMemberIndexFileName));
    return kvr::findDocuments(m_tree, *m_index, m_settings.Kanri_Dir, query);
}

void Workspace::showFindHit(WorkspaceView& view, const FindHit& hit)
{
    Node* node = m_tree.find(hit.key);
    if (!node) {
        m_prompter.message({QStringLiteral("「%1」はツリーにもうありません。").arg(hit.name),
                            QStringLiteral("文書の検索"), BoxIcon::Stop});
        return;
    }
    // selectNode() makes no click, so nodeClick() is called to list the archive. It must run
    // before selectMember(), which needs the members in the list.
    view.selectNode(node);
    nodeClick(view, node);
    if (hit.kind == FindHit::Kind::Member)
        view.selectMember(hit.name);
}

void Workspace::openMember(WorkspaceView& view, const MemberRow& listed)
{
    Node* node = view.selectedNode();
    if (!node)
        return;
    const std::optional<QString> archive = archiveToList(*node, m_settings.Kanri_Dir);
    if (!archive)
        return;
    // The list shows a file part without its leading blanks: the stored name
    // is the archive's own.
    QString storedName = listed.folder + listed.file;
    // Each stored name is turned into a row the same way and compared with the listed one; the
    // first match wins. Without a match the joined folder and file are tried.
    for (const QString& name : storedMemberNames(m_archiver, *archive))
        if (memberRow(name) == listed) {
            storedName = name;
            break;
        }
    if (!m_openedMembers)
        m_openedMembers = std::make_unique<OpenedMembersFolder>();
    const MemberOpenResult opened = openArchiveMember(m_archiver, *m_opener, *m_openedMembers, *archive, storedName);
    if (opened.box)
        m_prompter.message(*opened.box);
}

std::optional<StoreCheckReport> Workspace::checkStore(WorkspaceView& view)
{
    if (refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir))
        return std::nullopt;
    // The display lives until this function returns, after the check has called finish() on it.
    const std::unique_ptr<OperationProgress> progress = view.startProgress(QStringLiteral("文書庫の検査"));
    return kvr::checkStore(m_tree, m_settings.Kanri_Dir, m_archiver, *progress);
}

}  // namespace kvr
