/*
 * Shows one directory as a tree made of its ancestors, itself and its direct subdirectories.
 * Activating an entry leads to setPath, which checks the target, rebuilds the tree around it and
 * then emits pathChanged, so receivers find the list already up to date.
 */
#include "DirectoryList.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace kvr {

namespace {

// Each item carries its full path under this role, since its text is only the last name.
constexpr int kPathRole = Qt::UserRole;

}  // namespace

DirectoryList::DirectoryList(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The path is copied out first because setPath rebuilds the tree, which deletes this item.
        const QString target = item->data(0, kPathRole).toString();
        setPath(target);
    });
}

bool DirectoryList::setPath(const QString& path)
{
    const QFileInfo info(path);
    // Listing a directory needs the read permission, entering it the execute permission. On
    // refusal the old path and tree stay as they are.
    if (path.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    // Setting the same directory again succeeds without a rebuild or a signal.
    if (clean == m_path)
        return true;
    m_path = clean;
    rebuild();
    emit pathChanged(m_path);
    return true;
}

void DirectoryList::keyPressEvent(QKeyEvent* event)
{
    // The signal goes out before the tree handles the key, so receivers see the path from before
    // any move the key causes.
    emit keyPressed();
    QTreeWidget::keyPressEvent(event);
}

void DirectoryList::rebuild()
{
    clear();
    const QIcon openFolder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedFolder = style()->standardIcon(QStyle::SP_DirIcon);

    // Every ancestor from the root down, each the parent of the next.
    QStringList chain;
    QDir walk(QDir::fromNativeSeparators(m_path));
    chain.prepend(walk.absolutePath());
    // cdUp() fails at the root, which ends the loop. "/home/user" gives the chain "/", "/home",
    // "/home/user".
    while (walk.cdUp())
        chain.prepend(walk.absolutePath());

    QTreeWidgetItem* parentItem = nullptr;
    for (const QString& directory : std::as_const(chain)) {
        const QString name =
            QDir(directory).isRoot() ? QDir::toNativeSeparators(directory) : QFileInfo(directory).fileName();
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setText(0, name);
        item->setIcon(0, openFolder);
        item->setData(0, kPathRole, QDir::toNativeSeparators(directory));
        parentItem = item;
    }
    QTreeWidgetItem* current = parentItem;

    const QDir here(QDir::fromNativeSeparators(m_path));
    const QStringList children =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString& child : children) {
        auto* item = new QTreeWidgetItem(current);
        item->setText(0, child);
        item->setIcon(0, closedFolder);
        item->setData(0, kPathRole, QDir::toNativeSeparators(here.absoluteFilePath(child)));
    }
    // The user cannot expand items here, so everything has to be opened by code or the
    // subdirectories would stay hidden.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

}  // namespace kvr
