#include "Document.h"

namespace kvr {

void Document::showOptions()
{
}

}  // namespace kvr
