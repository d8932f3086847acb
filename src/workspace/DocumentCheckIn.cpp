/*
 * Packs the listed files into a new archive under the selected tree node and, when File_Delete is
 * 1, deletes the sources that were confirmed in it. Refusals come before any change; then the node
 * is added, the files are packed and read back, the tree is saved, and deletion comes last. The
 * vectors for files, sizes and results share one index, so entry i means the same file in each.
 */
#include "Document.h"

#include "CheckIn.h"
#include "FileListView.h"
#include "FolderOperations.h"
#include "OptionsApply.h"
#include "ProgressWindow.h"
#include "TreeFile.h"
#include "TreeView.h"

#include <QFileInfo>

namespace kvr {

void Document::List_File_CHECKIN()
{
    Node* selected = selectedNode();
    if (!selected)
        return;
    const QList<FileListItem> items = m_fileList->items();
    // An empty list passes 0 as its icon, since there is no first row to take it from.
    if (const auto refusal = checkInRefusal(static_cast<int>(items.size()),
                                            items.isEmpty() ? 0 : items.first().smallIcon, *selected)) {
        m_prompter.message(*refusal);
        return;
    }

    Node* archiveNode = nullptr;
    // Reset because the lambda reads -1 as success; a value left by an earlier run must not count.
    m_state.Node_Added = 0;
    const QString baseText = selected->text + QStringLiteral(" No.");
    const int number = addArchiveNode(m_tree, m_settings.Kanri_Dir, [&](int candidate) {
        archiveNode = Tree_Node_ADD(m_tree, selected, candidate, kArchiveMarker, baseText, 3, 3, m_state.Node_Added);
        return m_state.Node_Added == -1;
    });
    // 0 means that no candidate number could be used, and archiveNode must not be touched then.
    if (number == 0) {
        m_prompter.message(checkinbox::noFreeNumber());
        return;
    }
    m_treeView->ensureVisible(archiveNode);

    const IniWriteResult settingsWritten = Ini_File_WRITE(m_settings);
    // A failed write is reported, but the check-in goes on.
    if (!settingsWritten.ok)
        m_prompter.message(settingsNotWrittenBox(settingsWritten.error));

    const QString archivePath = archiveFilePath(m_settings.Kanri_Dir, archiveNode->key, QStringLiteral(".LZH"));

    QVector<CheckInFile> files;
    QVector<quint64> bytesBefore;  // per file: bytes of the files ahead of it
    quint64 totalBytes = 0;
    for (const FileListItem& item : items) {
        files.append({item.text, item.subItem1});
        bytesBefore.append(totalBytes);
        // Files of 100, 50 and 200 bytes give bytesBefore 0, 100 and 150 and a total of 350. The
        // clamp keeps a negative size from becoming a huge unsigned number.
        totalBytes += static_cast<quint64>(qMax<qint64>(0, QFileInfo(files.last().fullPath()).size()));
    }

    ProgressWindow progress(this, QStringLiteral("チェックイン"));
    progress.begin(static_cast<int>(files.size()), totalBytes);
    quint64 commandBase = 0;
    PackResult packed;
    QVector<bool> confirmed(files.size(), false);
    {
        ScopedProgressListener listener(m_archiver, [&](const ArchiverProgress& report) {
            progress.setBytesDone(commandBase + report.bytesDone);
        });
        PackHooks hooks;
        hooks.fileStarting = [&](int index) {
            // With those sizes, 30 bytes reported for the third file show as 150 + 30 = 180.
            commandBase = bytesBefore.at(index);
            progress.setCurrentFile(index + 1, files.at(index).fullPath());
        };
        packed = packFiles(m_archiver, m_prompter, this, archivePath, files, hooks);

        if (m_settings.File_Delete == 1) {
            // The test command reports the bytes of the whole archive read back.
            commandBase = 0;
            progress.setCurrentFile(static_cast<int>(files.size()), archivePath);
            confirmed = confirmArchived(m_archiver, m_prompter, this, archivePath, files, packed.added);
        }
    }
    progress.finish();

    // Until a tree file names the new node, the archive is reachable only
    // through this run's tree: the sources stay when the tree cannot be stored.
    const TreeSaveResult treeSaved = Tree_File_SAVE(m_tree, m_state.User_Name);
    const bool deleteSourcesNow = m_settings.File_Delete == 1 && treeSaved.ok;
    if (!treeSaved.ok)
        m_prompter.message(checkinbox::treeNotSaved(treeSaved.error, m_settings.File_Delete == 1));

    QStringList notArchived;
    QStringList notDeleted;
    for (int index = 0; index < files.size(); ++index) {
        // With deletion asked for, a file counts as archived when it was confirmed by the
        // read-back, not merely added.
        const bool archived = m_settings.File_Delete == 1 ? confirmed.at(index) : packed.added.at(index);
        // A path listed twice is reported once.
        if (!archived && !notArchived.contains(files.at(index).fullPath()))
            notArchived.append(files.at(index).fullPath());
    }
    if (deleteSourcesNow)
        notDeleted = deleteSources(files, confirmed);
    if (!notArchived.isEmpty() || !notDeleted.isEmpty())
        m_prompter.message(checkinbox::filesKept(notArchived, notDeleted));

    // The list is emptied even when files were kept, so they must be listed again for another try.
    clearFileList();
}

}  // namespace kvr
