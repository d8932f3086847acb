#pragma once
// The report of "文書庫の検査" in one window: archive nodes whose archive
// file is missing, archive files that no node names, and archives with
// damaged members (which ones). It only shows.

#include "StoreCheck.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace kvr {

class StoreCheckWindow : public QDialog {
    Q_OBJECT
public:
    explicit StoreCheckWindow(QWidget* parent = nullptr);

    void showReport(const StoreCheckReport& report);

    QLabel* Label_Summary() const { return m_summary; }
    // Columns "内容", "ﾌｫﾙﾀﾞｰ", "書庫ﾌｧｲﾙ"; one row per finding.
    QTreeWidget* List_Check() const { return m_list; }

private:
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
};

}  // namespace kvr
