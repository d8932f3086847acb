#include "Workspace.h"

#include "ArchiveWatch.h"
#include "ContentIndex.h"
#include "ContentIndexer.h"

#include "DirectorySelect.h"
#include "DirectoryValues.h"
#include "FolderOperations.h"
#include "MemberIndex.h"
#include "MemberIndexer.h"
#include "MemberOpening.h"
#include "Prompter.h"
#include "SharedContentIndexer.h"
#include "SharedStore.h"
#include "SharedStoreSetting.h"
#include "Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace kvr {

namespace {

MessageBoxRequest membersShownBox()
{
    return {
        QStringLiteral("展開されたファイルが表示されているため追加できません\n選択ファイル取消ボタンを押してください"),
        QStringLiteral("KVR List Error"), BoxIcon::Stop};
}

}  // namespace

Workspace::Workspace(Settings& settings, Prompter& prompter, ArchiverApi& archiver, FileWriter& writer, QObject* parent)
    : QObject(parent), m_settings(settings), m_prompter(prompter), m_archiver(archiver), m_writer(writer),
      m_lastArchiveNumber(kLastArchiveNumber)
{
    // A check-out into the program directory must not replace the program:
    // a replaced lock lets a second Kavrun run on the same tree.
    protectOwnFiles();
    // Before any window's handler: the next name search reads the change.
    connect(this, &Workspace::storeChanged, this, [this] { collectArchiveChanges(true); });
}

void Workspace::protectOwnFiles()
{
    QStringList files = programFiles();
    const QString kanri = completedKanriDir(m_settings.Kanri_Dir);
    // The archives there, and those the tree names whose file is gone: a
    // member written as one would become that node's document. The store
    // finds an archive by any case of its suffix, so every case is kept.
    QStringList numbers;
    static const QRegularExpression archiveName(QStringLiteral("^#[0-9]{7}\\.lzh$"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : QDir(kanri).entryList({QStringLiteral("#*")}, QDir::Files | QDir::Hidden))
        if (archiveName.match(name).hasMatch())
            numbers.append(kanri + name.left(name.size() - 3));
    for (int index = 0; index < m_tree.size(); ++index)
        if (const QString& key = m_tree.at(index)->key; key.startsWith(kArchiveMarker))
            numbers.append(archiveFilePath(kanri, key, QStringLiteral(".")));
    numbers.removeDuplicates();
    for (const QString& number : numbers)
        for (int letters = 0; letters < 8; ++letters)
            files.append(number + QLatin1Char(letters & 1 ? 'l' : 'L') + QLatin1Char(letters & 2 ? 'z' : 'Z')
                         + QLatin1Char(letters & 4 ? 'h' : 'H'));
    m_archiver.UnlhaSetProtectedFiles(files);
}

// Defined here because the header only declares MemberIndex and OpenedMembersFolder; the
// unique_ptr members need the full types to delete them.
Workspace::~Workspace() = default;

TreeLoadResult Workspace::loadTree()
{
    m_state.User_Name = userNameFromSystem();
    m_loadBox.reset();
    if (const QString connection = readSharedStoreConnection(); !connection.isEmpty())
        return loadSharedTree(connection);
    m_sharedContentIndexer.reset();
    m_shared.reset();
    return Tree_File_LOAD(m_tree, m_state.User_Name);
}

Node* Workspace::finishLoad(const TreeLoadResult& loaded)
{
    if (m_shared) {
        if (m_loadBox)
            m_prompter.message(*std::exchange(m_loadBox, std::nullopt));
        return m_tree.size() > 0 ? m_tree.at(m_tree.size() - 1) : nullptr;
    }
    if (!loaded.ok) {
        m_prompter.message(treeLoadFailedBox(loaded));
        return nullptr;
    }
    if (m_tree.size() == 0) {
        // A file that holds no record leaves no node to make visible.
        TreeLoadResult nothingToShow;
        nothingToShow.error = QStringLiteral("表示するノードがありません。");
        m_prompter.message(treeLoadFailedBox(nothingToShow));
        return nullptr;
    }
    return m_tree.at(m_tree.size() - 1);
}

void Workspace::askForWindowsDirectories(WorkspaceView& view)
{
    if (const std::optional<MessageBoxRequest> box = windowsPathsAtStartBox(m_settings)) {
        m_prompter.message(*box);
        showOptions(view);
    }
}

void Workspace::Tree_Folder_CREATE(WorkspaceView& view)
{
    Node* selected = view.selectedNode();
    if (!selected)
        return;
    if (m_shared) {
        sharedFolderCreate(view, selected);
        return;
    }
    FolderState state{m_state.Folder_Lock, m_state.Node_Added, m_settings.Kanri_Dir};
    if (Node* added = kvr::Tree_Folder_CREATE(m_tree, selected, state, m_prompter)) {
        view.ensureVisible(added);
        emit storeChanged();
    }
}

void Workspace::Tree_Folder_DELETE(WorkspaceView& view)
{
    Node* selected = view.selectedNode();
    if (!selected)
        return;
    if (m_shared) {
        sharedFolderDelete(selected);
        return;
    }
    FolderState state{m_state.Folder_Lock, m_state.Node_Added, m_settings.Kanri_Dir};
    if (kvr::Tree_Folder_DELETE(m_tree, selected, state, m_state.User_Name, m_prompter, m_writer))
        emit storeChanged();
}

void Workspace::nodeClick(WorkspaceView& view, Node* node)
{
    if (!node)
        return;
    m_state.Folder_Lock = folderLockAfterClick(*node);
    if (!node->key.contains(QChar(kArchiveMarker)))
        return;
    if (refuseWindowsKanriDir(m_prompter, m_settings.Kanri_Dir))
        return;
    // A shared store's node names its file only as "#" and seven digits.
    if (m_shared && sharedArchiveFileName(node->key).isEmpty())
        return;
    if (refuseArchiveKey(m_prompter, node->key))
        return;
    // Lha_Contents_LIST: the archive's members replace List_File's items.
    completeKanriDir(m_settings.Kanri_Dir);
    if (const std::optional<QString> archive = archiveToList(*node, m_settings.Kanri_Dir)) {
        m_filesToCheckIn.clear();
        m_listedArchive = *archive;
        m_listedMembers = readArchiveContents(m_archiver, *archive);
        view.showMembers(m_listedMembers);
        if (m_listedMembers.box)
            m_prompter.message(*m_listedMembers.box);
    }
}

bool Workspace::renameNode(Node* node, const QString& text)
{
    if (!node)
        return false;
    if (const std::optional<MessageBoxRequest> refusal = renameRefusal(text)) {
        // The edit is being committed: a modal box now would take the focus
        // from the editor, whose focus-out commits the same text again.
        QTimer::singleShot(0, this, [this, box = *refusal] { m_prompter.message(box); });
        return false;
    }
    if (m_shared)
        return sharedRename(node, text);
    // The tree shows the text as the tree file will give it back (〜 as ～).
    m_tree.setText(node, asCp932ReadsBack(text));
    emit storeChanged();
    return true;
}

void Workspace::clearFileList(WorkspaceView& view)
{
    if (m_filesToCheckIn.isEmpty() && !listShowsMembers())
        return;
    m_filesToCheckIn.clear();
    m_listedArchive.clear();
    m_listedMembers = {};
    view.clearFileList();
}

void Workspace::List_File_OPEN(WorkspaceView& view)
{
    if (listShowsMembers()) {
        m_prompter.message(membersShownBox());
        return;
    }
    const QStringList picked =
        m_prompter.openFiles({QStringLiteral("開く"), QStringLiteral("すべてのﾌｧｲﾙ (*.*)"), QString()});
    // The dialog picks in one folder, so this is one result; anything else is
    // listed folder by folder all the same.
    for (const QString& result : selectionResults(picked))
        List_File_ADD(view, result);
}

void Workspace::List_File_ADD(WorkspaceView& view, const QString& path)
{
    if (listShowsMembers())
        return;
    m_filesToCheckIn = withPickedFiles(m_filesToCheckIn, parseSelectionResult(path));
    m_listedArchive.clear();
    m_listedMembers = {};
    view.showFilesToCheckIn(m_filesToCheckIn);
}

void Workspace::addDroppedFiles(WorkspaceView& view, const QStringList& paths)
{
    if (listShowsMembers()) {
        m_prompter.message(membersShownBox());
        return;
    }
    // A dropped folder is not a document; the archiver adds files only.
    QStringList files;
    for (const QString& path : paths)
        if (QFileInfo(path).isFile())
            files.append(path);
    for (const QString& result : selectionResults(files))
        List_File_ADD(view, result);
}

void Workspace::Tenkai_Dir_SELECT(WorkspaceView& view)
{
    const QString& chosen = applyDirectoryChoice(m_state.Dir_Select, m_prompter.pickDirectory());
    // Cancelling is tested first and ends without a box; a cancelled or refused choice leaves the
    // extraction directory as it was.
    if (isDirSelectCancelled(chosen))
        return;
    if (const std::optional<MessageBoxRequest> refused = windowsPathChoiceRefusal(chosen)) {
        m_prompter.message(*refused);
        return;
    }
    view.setExtractionDirectory(chosen);
}

void Workspace::showOptions(WorkspaceView& view)
{
    const QString connectionBefore = readSharedStoreConnection();
    view.editOptions(m_settings, m_prompter, m_state.Dir_Select, m_writer);
    switchStoreIfChosen(view, connectionBefore);
    emit storeChanged();
}

TreeSaveResult Workspace::saveTree()
{
    if (m_shared)
        return {};
    return Tree_File_SAVE(m_tree, m_state.User_Name, m_writer);
}

}  // namespace kvr
