#include "WidgetPrompter.h"

namespace kvr {

DirectoryChoice WidgetPrompter::pickDirectory()
{
    return {};
}

}  // namespace kvr
