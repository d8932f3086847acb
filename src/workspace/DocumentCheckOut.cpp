#include "Document.h"

namespace kvr {

void Document::Tree_Folder_CHECKOUT()
{
}

void Document::Tenkai_Dir_SELECT()
{
}

}  // namespace kvr
