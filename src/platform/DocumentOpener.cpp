/*
 * Passes a local path to the desktop as a file URL and returns its answer.
 */
#include "DocumentOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kvr {

DocumentOpener::~DocumentOpener() = default;

bool DesktopDocumentOpener::open(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace kvr
