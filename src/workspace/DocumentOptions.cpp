/*
 * Runs the options dialog modally, blocking until the user closes it.
 */
#include "Document.h"

#include "Options.h"

namespace kvr {

void Document::showOptions()
{
    Options dialog(m_settings, m_prompter, m_state.Dir_Select, this);
    dialog.exec();
}

}  // namespace kvr
