/*
 * Turns a StoreCheckReport into rows, one per finding, and works from those rows alone afterwards.
 * showReport() puts each row's kind, key and path into the item data of column 0; activation, the
 * context menu, the put-back button and removeUnnamedFile() read them from there. The window does
 * not touch the tree itself: it emits a signal with the key or path and leaves the work to the
 * receiver. Copying and saving share rowsAsText(), so both give the same cells.
 */
#include "StoreCheckWindow.h"

#include "Prompter.h"
#include "SafeFile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kvr {

namespace {

// Item data of column 0: what the row stands for.
constexpr int KindRole = Qt::UserRole;
// Empty in the row of a file no node names.
constexpr int KeyRole = Qt::UserRole + 1;
// The path as the report gave it. Column 2 shows it with native separators, so comparisons and
// signals use this one.
constexpr int PathRole = Qt::UserRole + 2;

// Kept in the item data as an int, hence the casts wherever it is read.
enum class RowKind { Node, UnnamedFile };

}  // namespace

StoreCheckWindow::StoreCheckWindow(Prompter& prompter, QWidget* parent) : QDialog(parent), m_prompter(prompter)
{
    setObjectName(QStringLiteral("StoreCheck"));
    setWindowTitle(QStringLiteral("文書庫の検査"));
    // The windows behind stay usable, so a row can be followed into the tree while the list
    // remains open.
    setModal(false);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Label_Summary"));
    m_summary->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("List_Check"));
    m_list->setAccessibleName(QStringLiteral("検査の結果"));
    m_list->setHeaderLabels({QStringLiteral("内容"), QStringLiteral("ﾌｫﾙﾀﾞｰ"), QStringLiteral("書庫ﾌｧｲﾙ")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A path keeps its start and the file's name.
    m_list->setTextElideMode(Qt::ElideMiddle);
    m_list->setColumnWidth(0, 260);
    m_list->setColumnWidth(1, 240);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* copy = new QAction(QStringLiteral("コピー(&C)"), m_list);
    copy->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies rows only while the focus is in the list.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_list->addAction(copy);

    m_putBack = new QPushButton(QStringLiteral("ツリーに戻す(&R)..."), this);
    m_putBack->setObjectName(QStringLiteral("Command_PutBack"));
    // None of the buttons is auto-default, because Enter on a row is meant to activate the row and
    // not to press a button as well.
    m_putBack->setAutoDefault(false);
    m_putBack->setToolTip(QStringLiteral("ツリーにない書庫ファイルを、選んだフォルダーの書庫ノードにします"));
    m_save = new QPushButton(QStringLiteral("保存(&S)..."), this);
    m_save->setObjectName(QStringLiteral("Command_Save"));
    m_save->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_putBack);
    bottom->addStretch(1);
    bottom->addWidget(m_save);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(680, 360);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(copy, &QAction::triggered, this, &StoreCheckWindow::copySelectedRows);
    connect(m_save, &QPushButton::clicked, this, &StoreCheckWindow::saveReport);
    // The row is looked up at the moment of the click, and without a current unnamed file nothing
    // is emitted.
    connect(m_putBack, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = currentUnnamedFile())
            emit putBackRequested(item->data(0, PathRole).toString());
    });
    connect(m_list, &QTreeWidget::itemActivated, this, &StoreCheckWindow::activate);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &StoreCheckWindow::updateButtons);
    connect(m_list, &QWidget::customContextMenuRequested, this, [this, copy](const QPoint& at) {
        QTreeWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        QMenu menu(this);
        const bool unnamed = item->data(0, KindRole).toInt() == static_cast<int>(RowKind::UnnamedFile);
        menu.addAction(unnamed ? QStringLiteral("ファイルの場所を開く") : QStringLiteral("ツリーで表示"), this,
                       [this, item] { activate(item); });
        // Goes through the button, so it acts on the list's current row and does nothing while the
        // button is disabled.
        if (unnamed)
            menu.addAction(m_putBack->text(), m_putBack, &QPushButton::click);
        menu.addSeparator();
        menu.addAction(copy);
        // An item view reports the position in its viewport's coordinates, so the viewport has to
        // map it.
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    updateButtons();
}

void StoreCheckWindow::showReport(const StoreCheckReport& report)
{
    // Rows of an earlier report go first, so the window can be filled again and again.
    m_list->clear();
    const QIcon warning = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    auto addRow = [&](const QString& finding, const StoreCheckReport::Archive& archive, RowKind kind) {
        auto* item = new QTreeWidgetItem(m_list, {finding, archive.folder, QDir::toNativeSeparators(archive.path)});
        item->setIcon(0, warning);
        item->setToolTip(1, archive.folder);
        item->setToolTip(2, item->text(2));
        item->setData(0, KindRole, static_cast<int>(kind));
        item->setData(0, KeyRole, archive.key);
        item->setData(0, PathRole, archive.path);
    };
    for (const StoreCheckReport::Archive& archive : report.missing)
        addRow(QStringLiteral("書庫ファイルがありません"), archive, RowKind::Node);
    // One archive can give several rows: damage past the members plus two damaged members makes
    // three. For an unreadable archive the damage past the members gets no row of its own.
    for (const StoreCheckReport::DamagedArchive& archive : report.damaged) {
        if (archive.unreadable)
            addRow(QStringLiteral("書庫として読めません"), archive, RowKind::Node);
        else if (archive.damagedPastMembers)
            addRow(QStringLiteral("書庫の途中が壊れています"), archive, RowKind::Node);
        for (const QString& member : archive.members)
            addRow(QStringLiteral("壊れたファイル: %1").arg(member), archive, RowKind::Node);
    }
    // No node belongs to such a file, so key and folder stay empty and only the path is set.
    for (const QString& file : report.unnamedFiles)
        addRow(QStringLiteral("ツリーにない書庫ファイル"), {QString(), QString(), file}, RowKind::UnnamedFile);

    // Counts rows, not archives, so an archive with three rows adds three to the number in the
    // summary.
    const int findings = m_list->topLevelItemCount();
    QString checked = QStringLiteral("%1 個の書庫を検査しました。").arg(report.archivesChecked);
    if (!report.complete)
        checked = QStringLiteral(
                      "検査を中止しました（%1 個のうち %2 個の書庫を検査しました）。"
                      "この結果は検査した書庫の分だけです。")
                      .arg(report.archivesInTree)
                      .arg(report.archivesChecked);
    // Only a complete check without rows may say that there are no problems. Stopped after 3 of 10
    // archives with nothing found, it reports the stop and 0 findings instead.
    m_summary->setText(findings == 0 && report.complete
                           ? checked + QStringLiteral("問題はありません。")
                           : checked + QStringLiteral("問題が %1 件見つかりました。").arg(findings));
    updateButtons();
}

void StoreCheckWindow::removeUnnamedFile(const QString& path)
{
    // Runs from the bottom up, since taking a row out moves the ones below it. The path must equal
    // the report's string exactly, and each row that matches goes. A taken item belongs to the
    // caller, hence the delete.
    for (int row = m_list->topLevelItemCount() - 1; row >= 0; --row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->data(0, KindRole).toInt() == static_cast<int>(RowKind::UnnamedFile)
            && item->data(0, PathRole).toString() == path)
            delete m_list->takeTopLevelItem(row);
    }
    updateButtons();
}

QString StoreCheckWindow::rowsAsText(const QList<QTreeWidgetItem*>& rows, bool withHeaders) const
{
    // A tab or a line break inside a cell would split it: a blank stands for it.
    const auto cell = [](QString text) {
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    QStringList lines;
    // The header item goes through the same code as the rows, so its names line up with their
    // columns.
    const auto line = [&](const QTreeWidgetItem* item) {
        QStringList cells;
        for (int column = 0; column < m_list->columnCount(); ++column)
            cells.append(cell(item->text(column)));
        lines.append(cells.join(QLatin1Char('\t')));
    };
    if (withHeaders)
        line(m_list->headerItem());
    for (const QTreeWidgetItem* item : rows)
        line(item);
    // The last line ends in a line break too; without rows and headers the result is that break
    // alone.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void StoreCheckWindow::copySelectedRows()
{
    QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // selectedItems() promises no order, so the rows are sorted by their place in the list.
    std::sort(selected.begin(), selected.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return m_list->indexOfTopLevelItem(a) < m_list->indexOfTopLevelItem(b);
    });
    QApplication::clipboard()->setText(rowsAsText(selected, false));
}

void StoreCheckWindow::saveReport()
{
    // The suggested file lies in the home folder. An empty path ends the save without a message.
    const QString path = m_prompter.saveFile({QStringLiteral("検査の結果の保存"),
                                              QStringLiteral("テキスト ファイル (*.txt);;すべてのファイル (*)"),
                                              QDir::home().filePath(QStringLiteral("文書庫の検査.txt"))});
    if (path.isEmpty())
        return;
    QList<QTreeWidgetItem*> rows;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        rows.append(m_list->topLevelItem(row));
    // Takes every row whatever is selected, with the headers on the first line. Success stays
    // silent; a failure shows the path and the error text.
    const SafeFileResult written = writeFileSafely(path, rowsAsText(rows, true).toUtf8());
    if (!written.ok)
        m_prompter.message(
            {QStringLiteral("検査の結果を保存できませんでした\n") + path + QLatin1Char('\n') + written.error,
             QStringLiteral("文書庫の検査"), BoxIcon::Exclamation});
}

void StoreCheckWindow::activate(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // An unnamed file has only its path to go by. A node row sends its key together with the
    // folder text from column 1.
    if (item->data(0, KindRole).toInt() == static_cast<int>(RowKind::UnnamedFile))
        emit fileRequested(item->data(0, PathRole).toString());
    else
        emit nodeRequested(item->data(0, KeyRole).toString(), item->text(1));
}

QTreeWidgetItem* StoreCheckWindow::currentUnnamedFile() const
{
    // Several rows can be selected at once, but put-back takes one file, so the current row
    // decides and the selection plays no part.
    QTreeWidgetItem* item = m_list->currentItem();
    return item && item->data(0, KindRole).toInt() == static_cast<int>(RowKind::UnnamedFile) ? item : nullptr;
}

void StoreCheckWindow::updateButtons()
{
    // Runs after the rows have changed as well as on a change of the current row, so the button
    // follows the list as it stands.
    m_putBack->setEnabled(currentUnnamedFile() != nullptr);
}

}  // namespace kvr
