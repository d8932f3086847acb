/*
 * Shows a flat list of files on top of QTreeWidget, either as names alone or as rows with columns,
 * and turns mouse and drop events into signals. Rows go in and come out as FileListItem values;
 * the row is their store, with the texts in columns 0 and 1 and the picture's index in a data
 * role. A left drag past the start distance runs a drag with an empty payload while m_dragging is
 * true. Files dropped from outside are announced by a signal and leave the rows as they are.
 */
#include "FileListView.h"

#include "FileSelection.h"
#include "ImageLists.h"
#include "Twips.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace kvr {

namespace {

// Holds the picture's index beside the icon, because an index cannot be read back from a QIcon;
// item() returns it and setImageList() looks the picture up again by it.
constexpr int SmallIconRole = Qt::UserRole + 1;

// Image lists count from 1; an index outside the list shows no picture.
QIcon imageAt(const QList<QIcon>& images, int index)
{
    // Index 3 takes images[2]; index 0, the default of FileListItem, gives an empty icon.
    return index >= 1 && index <= images.size() ? images[index - 1] : QIcon();
}

class FileListWidgetItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is in no widget yet has no sort column to ask for and compares by column 0.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return listsBefore(text(column), other.text(column));
    }
};

}  // namespace

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent)
{
    // A QTreeWidget starts with one column; starting from none lets addColumnHeader() number the
    // columns from 0.
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(16, 16));
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setImageList(ImageList1());
}

QString FileListView::dragFormat()
{
    return QStringLiteral("application/x-kavrun-file-list-drag");
}

void FileListView::addColumnHeader(const QString& text, double widthTwips)
{
    // The widths gathered so far give the new column's number, so m_columnWidthsTwips and the
    // columns must grow together.
    const int column = static_cast<int>(m_columnWidthsTwips.size());
    m_columnWidthsTwips.append(widthTwips);
    setColumnCount(column + 1);
    headerItem()->setText(column, text);
    headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(column, twips::toPixelsX(widthTwips));
    // Applies the present view to the new column too: added in the List view, a second column
    // starts hidden.
    setView(m_view);
}

double FileListView::columnWidthTwips(int column) const
{
    // The width given to addColumnHeader(), not the one on screen after a user's resize; 0.0 for
    // an unknown column.
    return m_columnWidthsTwips.value(column, 0.0);
}

void FileListView::setView(View view)
{
    m_view = view;
    const bool report = view == View::Report;
    setHeaderHidden(!report);
    // Starts at 1 because column 0 holds the name, which both views show.
    for (int column = 1; column < columnCount(); ++column)
        setColumnHidden(column, !report);
}

void FileListView::setSorted(bool sorted)
{
    setSortingEnabled(sorted);
    if (sorted)
        sortItems(0, Qt::AscendingOrder);
    // Sorting stays a setting of the list, not something the user clicks.
    header()->setSectionsClickable(false);
    // setSortingEnabled(true) shows the arrow and makes the headers clickable, so both settings
    // have to follow it.
    header()->setSortIndicatorShown(false);
}

void FileListView::setImageList(const QList<QIcon>& images)
{
    m_images = images;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        QTreeWidgetItem* each = topLevelItem(row);
        each->setIcon(0, imageAt(m_images, each->data(0, SmallIconRole).toInt()));
    }
}

FileListItem FileListView::item(int row) const
{
    const QTreeWidgetItem* each = topLevelItem(row);
    if (!each)
        return {};
    return {each->text(0), each->text(1), each->data(0, SmallIconRole).toInt()};
}

QList<FileListItem> FileListView::items() const
{
    QList<FileListItem> all;
    all.reserve(count());
    for (int row = 0; row < count(); ++row)
        all.append(item(row));
    return all;
}

QTreeWidgetItem* FileListView::makeItem(const FileListItem& item) const
{
    auto* each = new FileListWidgetItem;
    each->setText(0, item.text);
    each->setText(1, item.subItem1);
    each->setData(0, SmallIconRole, item.smallIcon);
    each->setIcon(0, imageAt(m_images, item.smallIcon));
    return each;
}

void FileListView::appendItem(const FileListItem& item)
{
    addTopLevelItem(makeItem(item));
}

void FileListView::insertItem(int position, const FileListItem& item)
{
    // With 4 rows, position 5 becomes row 4 and appends; position 0 or less is held at row 0, and
    // anything past the end appends.
    const int row = qBound(0, position - 1, count());
    insertTopLevelItem(row, makeItem(item));
}

void FileListView::removeAll()
{
    clear();
}

void FileListView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    QTreeWidget::mousePressEvent(event);
}

void FileListView::mouseMoveEvent(QMouseEvent* event)
{
    // Compares for equality, so a move with a second button held down starts no drag.
    if (event->buttons() == Qt::LeftButton
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        startListDrag();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void FileListView::startListDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The payload is empty: the presence of this format is the whole message.
    mime->setData(dragFormat(), QByteArray());
    drag->setMimeData(mime);
    const QPixmap icon = listDragIcon();
    drag->setPixmap(icon);
    drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
    // Set before the signal so that its receivers already find isDragging() true; exec() returns
    // when the drag is over.
    m_dragging = true;
    emit dragStarted();
    drag->exec(Qt::CopyAction);
    m_dragging = false;
}

QStringList FileListView::localFiles(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Folders and paths that do not exist drop out here, so a mixed drop delivers just its
        // files.
        if (QFileInfo(path).isFile())
            paths.append(path);
    }
    return paths;
}

void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    // The list's own drag carries no URLs and is therefore refused here.
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // QTreeWidget's own drop handling is not called, so it inserts no rows.
    event->acceptProposedAction();
    emit filesDropped(paths);
}

}  // namespace kvr
