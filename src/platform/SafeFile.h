#pragma once
// Replacing a file that must not be lost. The new content goes to a temporary
// file beside the old one and is flushed to disk; only then is the old file
// rotated to its backup name (when asked) and the new one renamed into place.
// At every moment a complete file stands under the file's name: a failure at
// any step leaves the previous file and the previous backup as they were.

#include <QByteArray>
#include <QString>

namespace kvr {

struct SafeFileResult {
    bool ok = true;
    QString error;  // the system's description of what failed, for the user
};

// Writes data to path. With a backupPath, an existing file at path becomes the
// backup, replacing any older backup.
SafeFileResult writeFileSafely(const QString& path, const QByteArray& data,
                               const QString& backupPath = QString());

// Test hook: the next writes fail once this many bytes have been written to
// the temporary file (-1 switches the fault off). Lets tests show that a write
// failing half-way loses nothing, also when they run as root.
void setSafeFileWriteFaultForTesting(qint64 failAfterBytes);

}  // namespace kvr
