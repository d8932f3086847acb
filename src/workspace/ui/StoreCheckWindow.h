#pragma once
// The report of "文書庫の検査" in one window: archive nodes whose archive
// file is missing, archive files that no node names, and archives with
// damaged members (which ones). A double click or Enter on a row shows its
// node in the tree, or for a file no node names, the file in its folder;
// Ctrl+C copies the selected rows and 保存 writes the whole report, both as
// tab-separated text; 「ツリーに戻す」 makes a file no node names the archive
// node of its number again. Paths stand as the nodes name them, elided in
// their middle so the file's name stays in view.

#include "StoreCheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kvr {

class Prompter;

class StoreCheckWindow : public QDialog {
    Q_OBJECT
public:
    explicit StoreCheckWindow(Prompter& prompter, QWidget* parent = nullptr);

    void showReport(const StoreCheckReport& report);
    // The row of an archive file put back into the tree goes.
    void removeUnnamedFile(const QString& path);

    QLabel* Label_Summary() const { return m_summary; }
    // Columns "内容", "ﾌｫﾙﾀﾞｰ", "書庫ﾌｧｲﾙ"; one row per finding.
    QTreeWidget* List_Check() const { return m_list; }
    QPushButton* Command_Save() const { return m_save; }
    QPushButton* Command_PutBack() const { return m_putBack; }

    // The rows as the clipboard and the saved file get them: one a line, the
    // columns separated by tabs, the headers first when `withHeaders`.
    QString rowsAsText(const QList<QTreeWidgetItem*>& rows, bool withHeaders) const;
    // Ctrl+C: the selected rows, in the list's order.
    void copySelectedRows();
    // 保存: asks where, then writes the whole report (UTF-8).
    void saveReport();

signals:
    // A row of an archive node was activated.
    void nodeRequested(const QString& key, const QString& folder);
    // A row of an archive file no node names was activated.
    void fileRequested(const QString& path);
    // 「ツリーに戻す」 for this archive file.
    void putBackRequested(const QString& path);

private:
    void activate(QTreeWidgetItem* item);
    void updateButtons();
    QTreeWidgetItem* currentUnnamedFile() const;

    Prompter& m_prompter;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_putBack = nullptr;
};

}  // namespace kvr
