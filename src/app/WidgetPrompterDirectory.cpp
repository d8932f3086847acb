#include "WidgetPrompter.h"

#include "Directory.h"

namespace kvr {

DirectoryChoice WidgetPrompter::pickDirectory()
{
    // No parent: the picker opens where the window system puts new windows.
    Directory picker;
    picker.exec();
    return picker.choice();
}

}  // namespace kvr
