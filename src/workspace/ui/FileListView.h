#pragma once
// List_File: the files to check in, or the members of an archive. A list view
// in the Windows sense: a list view (names only) and a report view (rows with
// the columns "ﾌｧｲﾙ名" and "File Path"), optional sorting by name, items with
// a text, sub-item 1 and an ImageList1 picture.
//
// Dragging it with the left button starts a drag that only signals the
// gesture (the tree ends it); files dropped on it from a file manager are
// announced by filesDropped().

#include "FileSelection.h"

#include <QIcon>
#include <QList>
#include <QTreeWidget>

namespace kvr {

// Small icon (ImageList1) of a file listed for check-in and of an archive member.
constexpr int fileToCheckInIcon = 3;
constexpr int archiveMemberIcon = 5;

// An item of List_File as drawn.
struct FileListItem {
    QString text;       // first column
    QString subItem1;   // second column
    int smallIcon = 0;  // ImageList1 index of its picture

    bool operator==(const FileListItem&) const = default;
};

class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    enum class View { List, Report };

    explicit FileListView(QWidget* parent = nullptr);

    // The MIME format of the drag this list starts.
    static QString dragFormat();
    // True while the list's own drag runs.
    bool isDragging() const { return m_dragging; }

    // Column headers, with their widths in twips.
    void addColumnHeader(const QString& text, double widthTwips);
    double columnWidthTwips(int column) const;

    View view() const { return m_view; }
    void setView(View view);

    bool isSorted() const { return isSortingEnabled(); }
    // Sorted mode orders by the first column, ascending, ignoring case.
    void setSorted(bool sorted);

    void setImageList(const QList<QIcon>& images);

    int count() const { return topLevelItemCount(); }
    // The item shown at this row (0-based, in display order).
    FileListItem item(int row) const;
    QList<FileListItem> items() const;
    void appendItem(const FileListItem& item);
    // Inserts at a 1-based position, as ListItems.Add(index) does: position
    // count() + 1 appends. In sorted mode the item goes to its sorted place.
    void insertItem(int position, const FileListItem& item);
    void removeAll();

signals:
    // The left button was dragged over the list; the drag is running.
    void dragStarted();
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTreeWidgetItem* makeItem(const FileListItem& item) const;
    void startListDrag();
    static QStringList localFiles(const QMimeData* mime);

    View m_view = View::Report;
    QList<QIcon> m_images;
    QList<double> m_columnWidthsTwips;
    QPoint m_pressPos;
    bool m_dragging = false;
};

}  // namespace kvr
