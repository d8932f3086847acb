#pragma once
// 「ツリーに戻す」: where an archive file that no node names goes back into
// the tree. The user picks the folder (only folders that can take an archive
// node can be picked, as for a check-in) and types the node's text, which
// starts as the file's name. The dialog only asks; the workspace does it.

#include "NodeTree.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kvr {

class PutBackDialog : public QDialog {
    Q_OBJECT
public:
    PutBackDialog(const NodeTree& tree, const QString& filePath, QWidget* parent = nullptr);

    // The picked folder's key (empty when none is picked) and the typed text.
    QString folderKey() const;
    QString nodeText() const;

    QTreeWidget* List_Folder() const { return m_folders; }
    QLineEdit* Text_Name() const { return m_name; }
    QPushButton* Command_OK() const { return m_ok; }

private:
    QTreeWidget* m_folders = nullptr;
    QLineEdit* m_name = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace kvr
