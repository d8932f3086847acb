#pragma once
// The pictures of the workspace window, drawn for Kavrun and compiled into the
// "images" resource (resources/images). Indexes are 1-based, as the tree's
// nodes, the file list's items and the toolbar refer to them.
//   ImageList1: 1 closed folder, 2 open folder, 3 paper into a tray (archive
//               node, file to check in), 4 books on a shelf (root), 5 open
//               folder with a sheet and a hand (archive member)
//   ImageList2: 1 closed folder, 2 open folder (toolbar buttons 2 and 3)

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace kvr {

QList<QIcon> ImageList1();
QList<QIcon> ImageList2();
QIcon programIcon();
// The pointer picture while List_File is dragged: a hand holding a sheet.
QPixmap listDragIcon();

}  // namespace kvr
