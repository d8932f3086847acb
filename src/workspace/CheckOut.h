#pragma once
// Check-out without the windows: the refusal, the extraction options, the
// destination, the boxes, and the clear words for a run that failed because
// of the archive or the destination.

#include "NodeTree.h"
#include "Prompter.h"

#include <QString>

#include <optional>

namespace kvr {

// "/" appended when the last character is not "/"; an empty text becomes "/".
QString withTrailingSeparator(const QString& directory);

// " -x1r0" (stored folders kept) when Tenkai_Option is 1, " -x0" otherwise.
QString extractionOptions(quint8 Tenkai_Option);

// Step 5: Text1's directory when it shows one (Text1 itself keeps its text),
// else Tenkai_Dir, which is completed in place.
QString checkOutDestination(const QString& text1, QString& Tenkai_Dir);

namespace checkoutbox {
MessageBoxRequest refused();
MessageBoxRequest confirm();
MessageBoxRequest finished();
MessageBoxRequest cancelled();
MessageBoxRequest archiveMissing(const QString& archivePath);
MessageBoxRequest destinationNotWritable(const QString& destination);
}  // namespace checkoutbox

// Step 1: the refusal for a root or a folder.
std::optional<MessageBoxRequest> checkOutRefusal(const Node& selected);

// After the archiver reported a failure: what the user can mend, if anything
// of it can be seen from outside (the archive is gone, or the destination is
// not a directory that can be written).
std::optional<MessageBoxRequest> checkOutFailureCause(const QString& archivePath, const QString& destination);

}  // namespace kvr
