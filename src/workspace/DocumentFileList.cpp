#include "Document.h"

#include "FileListView.h"
#include "FileSelection.h"
#include "ImageLists.h"
#include "TreeView.h"

#include <QFileInfo>

namespace kvr {

namespace {

MessageBoxRequest membersShownBox()
{
    return {QStringLiteral("展開されたファイルが表示されているため追加できません\n選択ファイル取消ボタンを押してください"),
            QStringLiteral("KVR List Error"), BoxIcon::Stop};
}

}  // namespace

void Document::List_File_OPEN()
{
    if (m_fileList->showsMembers()) {
        m_prompter.message(membersShownBox());
        return;
    }
    const QStringList picked =
        m_prompter.openFiles({QStringLiteral("開く"), QStringLiteral("すべてのﾌｧｲﾙ (*.*)"), QString()});
    // The dialog picks in one folder, so this is one result; anything else is
    // listed folder by folder all the same.
    for (const QString& result : selectionResults(picked))
        List_File_ADD(result);
}

void Document::List_File_ADD(const QString& path)
{
    const QList<QIcon> images = ImageList1();
    m_treeView->setImageList(images);
    m_fileList->setImageList(images);

    int position = 0;
    for (const SelectedFile& file : parseSelectionResult(path))
        m_fileList->insertItem(++position, FileListItem{file.name, file.folder, fileToCheckInIcon});
    m_fileList->setSorted(true);
}

void Document::addDroppedFiles(const QStringList& paths)
{
    if (m_fileList->showsMembers()) {
        m_prompter.message(membersShownBox());
        return;
    }
    // A dropped folder is not a document; the archiver adds files only.
    QStringList files;
    for (const QString& path : paths)
        if (QFileInfo(path).isFile())
            files.append(path);
    for (const QString& result : selectionResults(files))
        List_File_ADD(result);
}

}  // namespace kvr
