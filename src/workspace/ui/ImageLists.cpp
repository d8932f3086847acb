/*
 * Builds each icon from an SVG in the compiled-in resource by its bare name; the lists count from
 * 0, so the header's picture 4, the books, is value(3).
 */
#include "ImageLists.h"

#include <QString>

namespace kvr {

namespace {

QIcon picture(const char* name)
{
    return QIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(name)));
}

}  // namespace

QList<QIcon> ImageList1()
{
    return {picture("folder-closed"), picture("folder-open"), picture("paper-into-tray"), picture("books-on-shelf"),
            picture("open-folder-sheet-hand")};
}

QList<QIcon> ImageList2()
{
    return {picture("folder-closed"), picture("folder-open")};
}

QIcon programIcon()
{
    return picture("kavrun");
}

QPixmap listDragIcon()
{
    return picture("drag-hand-sheet").pixmap(32, 32);
}

}  // namespace kvr
