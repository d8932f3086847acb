/*
 * Turns the picker's outcome into the text of Dir_Select, with a single blank as the mark for a
 * cancelled choice, which isDirSelectCancelled later recognises by exact comparison.
 */
#include "DirectorySelect.h"

namespace kvr {

const QString& applyDirectoryChoice(QString& Dir_Select, const DirectoryChoice& choice)
{
    switch (choice.outcome) {
        case DirectoryChoice::Outcome::Chosen:
            Dir_Select = choice.path;
            break;
        case DirectoryChoice::Outcome::Cancelled:
            Dir_Select = kDirSelectCancelled;
            break;
        case DirectoryChoice::Outcome::ClosedByFrame:
            break;
    }
    return Dir_Select;
}

bool isDirSelectCancelled(const QString& Dir_Select)
{
    return Dir_Select == kDirSelectCancelled;
}

}  // namespace kvr
