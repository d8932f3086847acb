#pragma once
// Check-out without the windows: the refusal, the extraction options, the
// destination, the boxes, and the clear words for a run that failed. A failed
// extraction never ends with "フォルダ展開が終了しました": the user would take the
// files for extracted.

#include "LhaCommandRunner.h"
#include "NodeTree.h"
#include "Prompter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kvr {

// "/" appended when the last character is not "/"; an empty text becomes "/".
QString withTrailingSeparator(const QString& directory);

// " -x1r0" (stored folders kept) when Tenkai_Option is 1, " -x0" otherwise.
QString extractionOptions(quint8 Tenkai_Option);

// Where check-out extracts to: Text1's directory when it shows one (Text1 itself keeps its text),
// else Tenkai_Dir, which is completed in place.
QString checkOutDestination(const QString& text1, QString& Tenkai_Dir);

namespace checkoutbox {
MessageBoxRequest refused();
MessageBoxRequest confirm();
MessageBoxRequest finished();
MessageBoxRequest cancelled();
MessageBoxRequest archiveMissing(const QString& archivePath);
MessageBoxRequest destinationNotWritable(const QString& destination);
MessageBoxRequest notAnArchive(const QString& archivePath);
MessageBoxRequest archiveDamaged(const QString& archivePath);
MessageBoxRequest membersRefused(const QString& archivePath);
MessageBoxRequest filesNotWritten(const QString& destination);
// Members whose names are longer than the destination's file system takes, named.
MessageBoxRequest namesTooLong(const QString& destination, const QStringList& storedNames);
// Members that memory ran out for while they unpacked, named.
MessageBoxRequest outOfMemory(const QString& destination, const QStringList& storedNames);
// Members that would have replaced Kavrun's own files in the program directory, skipped.
MessageBoxRequest programFilesKept(const QString& destination, const QStringList& storedNames);
MessageBoxRequest failed(const QString& archivePath);
// The user stopped the check-out: what was extracted stays.
MessageBoxRequest stopped(int extracted, int members, const QString& destination);
}  // namespace checkoutbox

// Check-out refuses a root or a folder: only an archive node can be extracted.
std::optional<MessageBoxRequest> checkOutRefusal(const Node& selected);

// After the extraction command failed: the box that says why, which ends the
// check-out in place of "finished": the archive is gone, or what the library's
// result tells (the archive unreadable or damaged, a member refused, the
// destination or a file in it not writable). None when the runner's own box
// already named the cause (the library was not ready, or a path was refused
// before the command line was built). Members the library found too long
// for the destination's file system are named.
std::optional<MessageBoxRequest> checkOutFailureCause(const CommandOutcome& outcome, const QString& archivePath,
                                                      const QString& destination);

}  // namespace kvr
