#include "Document.h"

#include "ContentsListing.h"
#include "FileListView.h"
#include "FileSelection.h"
#include "FolderOperations.h"
#include "ImageLists.h"
#include "TreeView.h"

#include <QTimer>

namespace kvr {

namespace {

// Lha_Contents_LIST: the members of the archive at `path` in List_File.
void Lha_Contents_LIST(Document& window, const QString& path)
{
    FileListView* list = window.List_File();
    list->removeAll();
    list->setView(FileListView::View::List);

    const ContentsListing listing = readArchiveContents(window.archiver(), &window, path);
    if (listing.reportView)
        list->setView(FileListView::View::Report);
    if (!listing.rows.isEmpty()) {
        list->setImageList(ImageList1());
        // The sorting setting stays as it was found; adding
        // rows one by one into a sorted list would re-sort for each of them.
        const bool sorted = list->isSorted();
        if (sorted)
            list->setSortingEnabled(false);
        for (const MemberRow& row : listing.rows)
            list->appendItem(FileListItem{row.file, row.folder, archiveMemberIcon});
        if (sorted)
            list->setSorted(true);
    }
    if (listing.outcome == ContentsListing::Outcome::Listed || listing.outcome == ContentsListing::Outcome::Failed)
        list->setVisible(true);
    if (listing.box)
        window.prompter().message(*listing.box);
}

}  // namespace

void Document::Tree_Folder_CREATE()
{
    Node* selected = selectedNode();
    if (!selected)
        return;
    FolderState state{m_state.Folder_Lock, m_state.Node_Added, m_settings.Kanri_Dir};
    if (Node* added = kvr::Tree_Folder_CREATE(m_tree, selected, state, m_prompter))
        m_treeView->ensureVisible(added);
}

void Document::Tree_Folder_DELETE()
{
    Node* selected = selectedNode();
    if (!selected)
        return;
    FolderState state{m_state.Folder_Lock, m_state.Node_Added, m_settings.Kanri_Dir};
    kvr::Tree_Folder_DELETE(m_tree, selected, state, m_state.User_Name, m_prompter);
}

void Document::nodeClick(Node* node)
{
    if (!node)
        return;
    if (const std::optional<QString> archive = archiveToList(*node, m_settings.Kanri_Dir))
        Lha_Contents_LIST(*this, *archive);
    m_state.Folder_Lock = folderLockAfterClick(*node);
}

bool Document::renameNode(Node* node, const QString& text)
{
    if (!node)
        return false;
    if (const std::optional<MessageBoxRequest> refusal = renameRefusal(text)) {
        // The edit is being committed: a modal box now would take the focus
        // from the editor, whose focus-out commits the same text again.
        QTimer::singleShot(0, this, [this, box = *refusal] { m_prompter.message(box); });
        return false;
    }
    m_tree.setText(node, text);
    return true;
}

}  // namespace kvr
