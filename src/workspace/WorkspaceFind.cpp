/*
 * Answers searches by document name, gathers archive changes for both indexes, and carries out
 * what the user does with a hit or a stored file. Changes seen by the archive watch or made in the
 * tree are merged into two pending checks, one for names and one for contents, which are used up
 * at different times. A name search takes its check at once; the content check waits until a
 * content search has been made. Showing a hit goes through a node click, so that the file list is
 * filled before a member is selected in it.
 */
#include "Workspace.h"

#include "ArchiveWatch.h"
#include "CheckIn.h"
#include "ContentIndexer.h"
#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "MemberIndex.h"
#include "MemberIndexer.h"
#include "MemberOpening.h"
#include "Prompter.h"
#include "Text.h"
#include "TreeFile.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <utility>

namespace kvr {

bool Workspace::mayFindDocuments()
{
    return !refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir);
}

// Returns the first page of at most kNamePage members; findMoreDocuments fetches the later ones. A
// query that folds to nothing is dropped before the index is created or brought up to date.
QVector<FindHit> Workspace::findDocuments(const QString& query)
{
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    if (m_shared)
        return findSharedDocuments(query);
    if (MemberIndex::fold(query).isEmpty())
        return {};
    keepMemberIndexCurrent();
    return kvr::findDocuments(m_tree, *m_index, query, kNamePage);
}

QVector<FindHit> Workspace::unsearchableArchives()
{
    if (isWindowsPath(m_settings.Kanri_Dir) || m_shared)
        return {};
    keepMemberIndexCurrent();
    return kvr::unsearchableArchives(m_tree, *m_index);
}

// Creates the index if needed, collects changes, then applies them. The order matters: creating
// the indexer sets m_nameCheck to the whole list, and collectArchiveChanges merges into it, so
// both have to come before the check is taken.
void Workspace::keepMemberIndexCurrent()
{
    MemberIndexer& indexer = memberIndexer();
    indexer.resume();
    collectArchiveChanges(false);
    // The exchange empties the pending check, so it is applied once and changes that come later
    // start a new one.
    if (std::optional<ArchiveCheck> check = std::exchange(m_nameCheck, std::nullopt)) {
        // A finished index with few changed files is refreshed here, before the answer. A first
        // build, a check of every file or a longer list goes to the indexer, so that the caller is
        // not held up by reading many archives.
        if (indexer.built() && !check->everyFile && check->changedFiles.size() <= kArchivesReadBeforeAnswer) {
            // A check-in, deletion or rename made here, an archive changed
            // outside Kavrun: shown at once, looking at those archives alone.
            m_index->refresh(*check);
        } else {
            indexer.update(*check);
        }
    }
    // A small store's first build takes less than a keystroke's wait would
    // be worth: its first answer is complete.
    if (!indexer.built())
        indexer.waitUntilIdle(archiveKeys(m_tree).size() <= kSmallStoreArchives ? 10000 : kFirstAnswerWaitMs);
    // The same test is made when the index is created; tellIndexTrouble drops the repeat.
    if (!m_index->persistent())
        tellIndexTrouble(kMemberIndexFileName, IndexTrouble::InMemory);
}

// Pages through the index as it stands, without collecting changes first, so that the offset
// counts in the same list as long as nothing else updates it. Before a first search there is no
// index and nothing to continue.
QVector<FindHit> Workspace::findMoreDocuments(const QString& query, int offset)
{
    if (isWindowsPath(m_settings.Kanri_Dir))
        return {};
    if (m_shared)
        return findMoreSharedDocuments(query, offset);
    if (!m_index)
        return {};
    return findMoreMembers(m_tree, *m_index, query, kNamePage, offset);
}

// Creates the index and its indexer together on first use. The indexer holds a reference to
// *m_index, so the index must be made first and must not be replaced while the indexer lives.
MemberIndexer& Workspace::memberIndexer()
{
    if (!m_memberIndexer) {
        m_index = std::make_unique<MemberIndex>(App_Path_GET() + QLatin1String(kMemberIndexFileName));
        m_memberIndexer = std::make_unique<MemberIndexer>(*m_index);
        if (!isWindowsPath(m_settings.Kanri_Dir))
            m_nameCheck = everyArchive();
        if (!m_index->persistent())
            tellIndexTrouble(kMemberIndexFileName, IndexTrouble::InMemory);
    }
    return *m_memberIndexer;
}

// Takes the changes the watch has seen and adds them to both pending checks. Pass true for
// listChanged when the tree's archives have changed though perhaps no file has: the check then
// still carries the new list of keys.
void Workspace::collectArchiveChanges(bool listChanged)
{
    if (m_shared || isWindowsPath(m_settings.Kanri_Dir))
        return;
    const QString directory = completedKanriDir(m_settings.Kanri_Dir);
    // Another document directory needs a new watch. The completed form is compared, so a setting
    // that differs just in how it is completed keeps the present one.
    if (!m_archiveWatch || m_archiveWatch->directory() != directory)
        m_archiveWatch = std::make_unique<ArchiveWatch>(directory);
    const ArchiveWatch::Changes changes = m_archiveWatch->take();
    if (changes.any() || listChanged) {
        ArchiveCheck check = everyArchive();
        check.everyFile = changes.everyFile;
        check.changedFiles = changes.files;
        check.unwatched = !m_archiveWatch->watching();
        // Names and contents are brought up to date at different moments, so each has its own
        // pending check. Merging keeps what an earlier call left: if one archive changed before
        // and another now, both are still to be read.
        for (std::optional<ArchiveCheck>* pending : {&m_nameCheck, &m_contentCheck}) {
            if (*pending)
                (*pending)->merge(check);
            else
                *pending = check;
        }
    }
    // Until the first content search the check just grows, and no document text is read for a user
    // who searches by name alone.
    if (m_contentsSearched && m_contentCheck)
        contentIndexer().update(*std::exchange(m_contentCheck, std::nullopt));
}

// Fills in the current archive keys and the directory; which files changed is left for
// collectArchiveChanges to add.
ArchiveCheck Workspace::everyArchive() const
{
    ArchiveCheck check;
    check.keys = archiveKeys(m_tree);
    check.Kanri_Dir = m_settings.Kanri_Dir;
    return check;
}

// Looks the node up by key, because the tree may have changed since the hits were listed. Returns
// null after telling the user when it is gone.
Node* Workspace::showNode(WorkspaceView& view, const QString& key, const QString& name, const QString& title)
{
    Node* node = m_tree.find(key);
    if (!node) {
        m_prompter.message({QStringLiteral("「%1」はツリーにもうありません。").arg(name), title, BoxIcon::Stop});
        return nullptr;
    }
    view.selectNode(node);
    nodeClick(view, node);
    return node;
}

// Goes to the hit's node and, for the kinds that stand for a document, on to its row in the file
// list. The node has to be shown first, as the row is looked up in the members then listed.
void Workspace::showFindHit(WorkspaceView& view, const FindHit& hit)
{
    if (!showNode(view, hit.key, hit.name, QStringLiteral("文書の検索")))
        return;
    if (hit.kind != FindHit::Kind::Member && hit.kind != FindHit::Kind::Content
        && hit.kind != FindHit::Kind::UnreadContent)
        return;
    // The position among the stored names is the row in the view. When a name occurs twice the
    // first row is selected; a name no longer listed leaves just the node shown.
    if (const qsizetype index = m_listedMembers.storedNames.indexOf(hit.name); index >= 0)
        view.selectMember(static_cast<int>(index));
}

void Workspace::showFileInFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The opener may answer after the workspace is gone, so the callback holds a guarded pointer
    // and its own copy of the folder.
    const QPointer<Workspace> self(this);
    m_opener->open(folder, [self, folder](const QString& said) {
        if (self)
            self->m_prompter.message({QStringLiteral("フォルダーを開くアプリケーションが見つかりません。\n") + folder,
                                      QStringLiteral("文書庫の検査"), BoxIcon::Exclamation, BoxButtons::Ok,
                                      BoxAnswer::Ok, said});
    });
}

// Gives an archive file without a node its place in the tree again. The checks come before the
// tree is touched, so a refusal leaves it as it was and returns null. The file itself is neither
// moved nor renamed.
Node* Workspace::putBackArchive(WorkspaceView& view, const QString& path, const QString& folderKey, const QString& text)
{
    const QString title = QStringLiteral("ツリーに戻す");
    const auto refuse = [&](const QString& why) {
        m_prompter.message({why, title, BoxIcon::Stop});
        return nullptr;
    };
    // The node's key is the file's name: a click looks for the file under it.
    static const QRegularExpression archiveName(QStringLiteral("^#([0-9]{7})\\.lzh$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QString fileName = QFileInfo(path).fileName();
    const QRegularExpressionMatch match = archiveName.match(fileName);
    // "#0000042.LZH" gives 42. A name that does not match gives 0, as does "#0000000.lzh", so the
    // one test below refuses both. Seven digits fit an int.
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (number < 1)
        return refuse(
            QStringLiteral("「%1」は「#」と 7 桁の管理番号の名前ではないため、ツリーに戻せません").arg(fileName));
    // The key is built from the number, so the letter case of the file's extension plays no part
    // in finding a node that already exists.
    const QString key = nodeKey(kArchiveMarker, number);
    if (m_tree.contains(key))
        return refuse(QStringLiteral("管理番号 %1 の書庫ノードがすでにツリーにあるため、「%2」はツリーに戻せません")
                          .arg(key, fileName));
    Node* folder = m_tree.find(folderKey);
    if (!folder)
        return refuse(QStringLiteral("戻すフォルダーがツリーにもうありません"));
    if (const std::optional<MessageBoxRequest> refused = archiveFolderRefusal(*folder)) {
        m_prompter.message(*refused);
        return nullptr;
    }
    if (const std::optional<MessageBoxRequest> refused = renameRefusal(text)) {
        m_prompter.message(*refused);
        return nullptr;
    }
    Node* added = nullptr;
    // The text is stored as it reads back from CP932, so the tree on screen shows what the saved
    // file will hold.
    if (m_tree.add(folder, key, asCp932ReadsBack(trimBlanks(text)), 3, 3, &added) != NodeTree::AddError::None || !added)
        return refuse(QStringLiteral("「%1」をツリーに戻せませんでした").arg(fileName));
    view.selectNode(added);
    // A failed save is told, but the node stays in the tree and is still returned: it exists for
    // this session.
    const TreeSaveResult saved = Tree_File_SAVE(m_tree, m_state.User_Name, m_writer);
    if (!saved.ok)
        m_prompter.message(treeNotSavedBox(saved.error));
    emit storeChanged();
    return added;
}

// The index is the row of the file list and is checked against storedBytes, the list it is used
// on. The folder for opened members is made at the first opening and kept for the next ones.
void Workspace::openMember(int listedIndex)
{
    if (m_listedArchive.isEmpty() || listedIndex < 0 || listedIndex >= m_listedMembers.storedBytes.size())
        return;
    if (!m_openedMembers)
        m_openedMembers = std::make_unique<OpenedMembersFolder>();
    protectOwnFiles();
    // The opener's verdict may come later, from the event loop, when this workspace may be gone.
    const QPointer<Workspace> self(this);
    const MemberOpenResult opened =
        openArchiveMember(m_archiver, *m_opener, *m_openedMembers, m_listedArchive,
                          m_listedMembers.storedBytes.at(listedIndex), [self](const MessageBoxRequest& box) {
                              if (self)
                                  self->m_prompter.message(box);
                          });
    // Trouble known at once comes back in the result; what the opener learns later comes through
    // the callback above.
    if (opened.box)
        m_prompter.message(*opened.box);
}

// An empty result means that the check was refused and did not run, which is not the same as a
// report without findings.
std::optional<StoreCheckReport> Workspace::checkStore(WorkspaceView& view)
{
    if (refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir))
        return std::nullopt;
    // Held in a local so that the progress display lasts until the check has returned its report.
    const std::unique_ptr<OperationProgress> progress = view.startProgress(QStringLiteral("文書庫の検査"));
    return kvr::checkStore(m_tree, m_settings.Kanri_Dir, m_archiver, *progress);
}

}  // namespace kvr
