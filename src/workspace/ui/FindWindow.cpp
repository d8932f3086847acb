#include "FindWindow.h"

#include "ImageLists.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <optional>

namespace kvr {

namespace {

enum Column { FileNameColumn, FolderColumn, SizeColumn, DateColumn };

QString fileName(const QString& storedName)
{
    return storedName.mid(storedName.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

FindWindow::FindWindow(Search search, QWidget* parent) : QDialog(parent), m_search(std::move(search))
{
    setObjectName(QStringLiteral("Find"));
    setWindowTitle(QStringLiteral("文書の検索"));
    setModal(false);

    auto* label = new QLabel(QStringLiteral("検索する文字(&N):"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("Text_Find"));
    m_text->setToolTip(QStringLiteral("ﾌｧｲﾙ名かﾌｫﾙﾀﾞｰ名の一部"));
    label->setBuddy(m_text);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("List_Find"));
    m_list->setHeaderLabels(
        {QStringLiteral("ﾌｧｲﾙ名"), QStringLiteral("ﾌｫﾙﾀﾞｰ"), QStringLiteral("ｻｲｽﾞ"), QStringLiteral("日付")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(FileNameColumn, 200);
    m_list->setColumnWidth(FolderColumn, 260);
    m_list->setColumnWidth(SizeColumn, 80);
    m_list->setColumnWidth(DateColumn, 120);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("Label_Count"));
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_text, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_count, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(720, 400);

    connect(m_text, &QLineEdit::textChanged, this, &FindWindow::searchAgain);
    connect(m_text, &QLineEdit::returnPressed, this,
            [this] { activate(m_list->currentItem() ? m_list->currentItem() : m_list->topLevelItem(0)); });
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { activate(item); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void FindWindow::searchAgain()
{
    const int currentRow = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    const std::optional<FindHit> current =
        currentRow >= 0 && currentRow < m_hits.size() ? std::optional<FindHit>(m_hits[currentRow]) : std::nullopt;
    m_hits = m_search ? m_search(m_text->text()) : QVector<FindHit>();
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_hits.size());
    for (const FindHit& hit : m_hits)
        items.append(makeItem(hit));
    m_list->addTopLevelItems(items);
    // After a change to the store the hit the user was on stays current.
    if (current)
        if (const qsizetype row = m_hits.indexOf(*current); row >= 0)
            m_list->setCurrentItem(m_list->topLevelItem(static_cast<int>(row)));
    if (m_text->text().isEmpty())
        m_count->clear();
    else
        m_count->setText(QStringLiteral("%1 件").arg(m_hits.size()));
}

QTreeWidgetItem* FindWindow::makeItem(const FindHit& hit) const
{
    static const QList<QIcon> images = ImageList1();
    auto* item = new QTreeWidgetItem;
    item->setText(FolderColumn, hit.folder);
    switch (hit.kind) {
        case FindHit::Kind::Member: {
            item->setText(FileNameColumn, fileName(hit.name));
            item->setToolTip(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(4));
            item->setText(SizeColumn, QLocale(QLocale::Japanese).toString(hit.size));
            item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
            if (hit.modified.isValid())
                item->setText(DateColumn, hit.modified.toString(QStringLiteral("yyyy/MM/dd hh:mm")));
            break;
        }
        case FindHit::Kind::Content:
        case FindHit::Kind::UnreadContent:
            item->setText(FileNameColumn, fileName(hit.name));
            item->setToolTip(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(4));
            break;
        case FindHit::Kind::Folder:
            item->setText(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(hit.key.startsWith(QLatin1Char('A')) ? 3 : 0));
            break;
        case FindHit::Kind::Archive:
            item->setText(FileNameColumn, hit.name);
            item->setIcon(FileNameColumn, images.value(2));
            break;
        case FindHit::Kind::MissingArchive:
        case FindHit::Kind::DamagedArchive: {
            const bool missing = hit.kind == FindHit::Kind::MissingArchive;
            item->setText(
                FileNameColumn,
                (missing ? QStringLiteral("書庫ﾌｧｲﾙがありません: ") : QStringLiteral("書庫ﾌｧｲﾙが壊れています: "))
                    + hit.name);
            item->setToolTip(FileNameColumn,
                             missing ? QStringLiteral("このﾌｫﾙﾀﾞｰの書庫は検索できませんでした")
                                     : QStringLiteral("壊れた書庫は読めたﾌｧｲﾙだけを検索しました"));
            item->setIcon(FileNameColumn, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setForeground(FileNameColumn, QColor(0xA0, 0x00, 0x00));
            break;
        }
    }
    return item;
}

void FindWindow::activate(QTreeWidgetItem* item)
{
    const int row = item ? m_list->indexOfTopLevelItem(item) : -1;
    if (row >= 0 && row < m_hits.size())
        emit hitActivated(m_hits[row]);
}

}  // namespace kvr
