#pragma once
// Dir_Select, the directory picker's last result, as the settings dialog and
// the one-off extraction directory both read it.

#include "Prompter.h"

#include <QString>

namespace kvr {

// What Dir_Select holds after キャンセル: a single blank.
inline const QString kDirSelectCancelled = QStringLiteral(" ");

// Updates Dir_Select from the picker's outcome and returns it: the text exactly
// as chosen or typed after OK, a single blank after キャンセル. Closing the picker
// through its frame leaves Dir_Select as it was, which is empty before the
// picker was ever left with one of its buttons.
const QString& applyDirectoryChoice(QString& Dir_Select, const DirectoryChoice& choice);

// True when Dir_Select says the picker was cancelled; callers then keep what
// their text box shows. Any other value, the empty one included, replaces it.
bool isDirSelectCancelled(const QString& Dir_Select);

}  // namespace kvr
