#include "Document.h"

namespace kvr {

void Document::showAbout()
{
}

void Document::showHelpTopics()
{
}

}  // namespace kvr
