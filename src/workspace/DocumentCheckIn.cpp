#include "Document.h"

namespace kvr {

void Document::List_File_CHECKIN()
{
}

}  // namespace kvr
