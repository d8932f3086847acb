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

// What puts the new content into the temporary file. The program's writes
// with write(2); tests hand over one that fails part-way, as a full disk does,
// which file permissions cannot show when the tests run as root.
class FileWriter {
public:
    virtual ~FileWriter();
    // Writes all of data to the descriptor; false with errno set when it cannot.
    virtual bool writeAll(int fd, const QByteArray& data);
    // The system's writer, which every caller uses unless told otherwise.
    static FileWriter& system();
};

// Writes data to path. With a backupPath, an existing file at path becomes the
// backup, replacing any older backup.
SafeFileResult writeFileSafely(const QString& path, const QByteArray& data, const QString& backupPath = QString(),
                               FileWriter& writer = FileWriter::system());

}  // namespace kvr
