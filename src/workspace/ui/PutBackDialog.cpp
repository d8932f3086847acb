/*
 * Asks for a folder and a node text, offering the tree's folders as rows of a tree widget. Each
 * row carries its node's key, and folderKey() reads it back from the selected row, so the nodes
 * themselves are needed only during construction. One lambda decides whether OK is enabled; it
 * runs on each change of selection or text.
 */
#include "PutBackDialog.h"

#include "CheckIn.h"
#include "ImageLists.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kvr {

namespace {

constexpr int KeyRole = Qt::UserRole;

}  // namespace

PutBackDialog::PutBackDialog(const NodeTree& tree, const QString& filePath, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PutBack"));
    setWindowTitle(QStringLiteral("ツリーに戻す"));

    auto* intro = new QLabel(
        QStringLiteral("「%1」を書庫ノードにするフォルダーを選んでください").arg(QDir::toNativeSeparators(filePath)),
        this);
    intro->setWordWrap(true);
    auto* folderLabel = new QLabel(QStringLiteral("フォルダー(&F):"), this);
    m_folders = new QTreeWidget(this);
    m_folders->setObjectName(QStringLiteral("List_Folder"));
    m_folders->setHeaderHidden(true);
    m_folders->setAccessibleName(QStringLiteral("フォルダー"));
    folderLabel->setBuddy(m_folders);
    auto* nameLabel = new QLabel(QStringLiteral("書庫ノードの名前(&N):"), this);
    m_name = new QLineEdit(QFileInfo(filePath).fileName(), this);
    m_name->setObjectName(QStringLiteral("Text_Name"));
    m_name->setAccessibleName(QStringLiteral("書庫ノードの名前"));
    nameLabel->setBuddy(m_name);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("Command_OK"));
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);

    // The folders and the root; archive nodes hold no archive node.
    const QList<QIcon> images = ImageList1();
    QHash<const Node*, QTreeWidgetItem*> items;
    for (int i = 0; i < tree.size(); ++i) {
        const Node* node = tree.at(i);
        if (node->key.startsWith(kArchiveMarker))
            continue;
        // The root finds no parent row and goes to the top level. A parent has to come before its
        // children in the tree's order, or a child would land at the top level too.
        QTreeWidgetItem* parentItem = items.value(node->parent);
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_folders);
        item->setText(0, node->text);
        // Counted from 0: 3 is the root's books, 0 the closed folder.
        item->setIcon(0, images.value(node->parent ? 0 : 3));
        item->setData(0, KeyRole, node->key);
        // A refused folder stays visible, so the folders below it can still be reached, but as it
        // cannot be selected folderKey() never returns it.
        if (archiveFolderRefusal(*node))
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        items.insert(node, item);
    }
    m_folders->expandAll();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(folderLabel);
    layout->addWidget(m_folders, 1);
    layout->addWidget(nameLabel);
    layout->addWidget(m_name);
    layout->addWidget(buttons);
    resize(420, 420);

    // A name of blanks alone counts as empty here.
    const auto update = [this] { m_ok->setEnabled(!folderKey().isEmpty() && !m_name->text().trimmed().isEmpty()); };
    connect(m_folders, &QTreeWidget::itemSelectionChanged, this, update);
    connect(m_name, &QLineEdit::textChanged, this, update);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No row is selected yet, so OK starts disabled even though the name is filled in.
    update();
}

QString PutBackDialog::folderKey() const
{
    const QList<QTreeWidgetItem*> selected = m_folders->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, KeyRole).toString();
}

QString PutBackDialog::nodeText() const
{
    // Returned as typed: only the check for OK trims, so blanks around the name reach the caller.
    return m_name->text();
}

}  // namespace kvr
