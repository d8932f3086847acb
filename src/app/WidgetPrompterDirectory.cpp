#include "WidgetPrompter.h"

#include "Directory.h"

#include <QApplication>
#include <QWindow>

namespace kvr {

DirectoryChoice WidgetPrompter::pickDirectory()
{
    // The picker opens where the window system puts new windows, but transient
    // for the window it was asked from (a modal dialog, else the frame), so it
    // stays above that window and goes with it.
    Directory picker;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = m_parentWindow;
    if (owner && owner->window()->windowHandle()) {
        picker.winId();
        picker.windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
    picker.exec();
    return picker.choice();
}

}  // namespace kvr
