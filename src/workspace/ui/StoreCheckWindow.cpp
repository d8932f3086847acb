#include "StoreCheckWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kvr {

StoreCheckWindow::StoreCheckWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StoreCheck"));
    setWindowTitle(QStringLiteral("文書庫の検査"));
    setModal(false);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Label_Summary"));
    m_summary->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("List_Check"));
    m_list->setHeaderLabels({QStringLiteral("内容"), QStringLiteral("ﾌｫﾙﾀﾞｰ"), QStringLiteral("書庫ﾌｧｲﾙ")});
    m_list->setRootIsDecorated(false);
    m_list->setColumnWidth(0, 260);
    m_list->setColumnWidth(1, 240);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(680, 360);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void StoreCheckWindow::showReport(const StoreCheckReport& report)
{
    m_list->clear();
    const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    auto addRow = [&](const QString& finding, const QString& folder, const QString& file) {
        auto* item = new QTreeWidgetItem(m_list, {finding, folder, file});
        item->setIcon(0, warning);
        item->setToolTip(2, file);
    };
    for (const StoreCheckReport::Archive& archive : report.missing)
        addRow(QStringLiteral("書庫ファイルがありません"), archive.folder, archive.path);
    for (const StoreCheckReport::DamagedArchive& archive : report.damaged) {
        if (archive.unreadable)
            addRow(QStringLiteral("書庫として読めません"), archive.folder, archive.path);
        else if (archive.damagedPastMembers)
            addRow(QStringLiteral("書庫の途中が壊れています"), archive.folder, archive.path);
        for (const QString& member : archive.members)
            addRow(QStringLiteral("壊れたファイル: %1").arg(member), archive.folder, archive.path);
    }
    for (const QString& file : report.unnamedFiles)
        addRow(QStringLiteral("ツリーにない書庫ファイル"), QString(), file);

    const int findings = m_list->topLevelItemCount();
    const QString checked = QStringLiteral("%1 個の書庫を検査しました。").arg(report.archivesChecked);
    m_summary->setText(findings == 0 ? checked + QStringLiteral("問題はありません。")
                                     : checked + QStringLiteral("問題が %1 件見つかりました。").arg(findings));
}

}  // namespace kvr
