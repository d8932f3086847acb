#include "Document.h"

namespace kvr {

void Document::List_File_OPEN()
{
}

void Document::List_File_ADD(const QString&)
{
}

void Document::addDroppedFiles(const QStringList&)
{
}

}  // namespace kvr
