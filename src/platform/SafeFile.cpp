/*
 * Replaces a file by way of a temporary file in the same directory, with an optional backup.
 * writeFileSafely first writes, syncs and closes the temporary file, then has rotateToBackup put
 * the old file under the backup name, and last renames the new one over the target. The order
 * matters: until that final rename the target still holds its old content.
 */
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr {
namespace {

QString systemError(const QString& what, const QString& path, int errorNumber)
{
    return QStringLiteral("%1: %2 (%3)")
        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errorNumber)));
}

void syncDirectory(const QString& directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes backupPath hold what path holds now, without ever removing path: a
// hard link renamed over the old backup, or a copy where links fail. The old
// backup is kept as a link at keptBackup (when there was one), so a later
// failure can put it back.
bool rotateToBackup(const QByteArray& path, const QByteArray& backupPath, const QByteArray& keptBackup,
                    int& errorNumber)
{
    // link() refuses an existing destination while rename() replaces it in one step, so the link
    // is first made under this name.
    const QByteArray staging = backupPath + ".new";
    ::unlink(staging.constData());
    ::unlink(keptBackup.constData());
    if (::link(path.constData(), staging.constData()) != 0) {
        QFile::remove(QFile::decodeName(staging));
        // QFile::copy may fail without setting errno, so it is cleared first and EIO stands in
        // when nothing was recorded.
        errno = 0;
        if (!QFile::copy(QFile::decodeName(path), QFile::decodeName(staging))) {
            errorNumber = errno ? errno : EIO;
            QFile::remove(QFile::decodeName(staging));
            return false;
        }
    }
    // The rename below takes the backup name away from the old backup, which stays reachable
    // through this second link.
    if (::access(backupPath.constData(), F_OK) == 0 && ::link(backupPath.constData(), keptBackup.constData()) != 0) {
        errorNumber = errno;
        ::unlink(staging.constData());
        return false;
    }
    if (::rename(staging.constData(), backupPath.constData()) != 0) {
        errorNumber = errno;
        ::unlink(staging.constData());
        ::unlink(keptBackup.constData());
        return false;
    }
    return true;
}

// The permissions a replaced file keeps; a new file gets what open() would
// give it under the current umask.
mode_t modeFor(const QByteArray& target)
{
    struct stat status {};
    if (::stat(target.constData(), &status) == 0)
        return status.st_mode & 07777;
    // umask() reports the mask only by setting a new one, so the old value is put back at once.
    // With 022 a new file gets 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

FileWriter::~FileWriter() = default;

bool FileWriter::writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qint64 left = data.size();
    // write() may take fewer bytes than asked: if 4 of 10 are written, the loop goes on at offset
    // 4 with 6 left.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

FileWriter& FileWriter::system()
{
    static FileWriter writer;
    return writer;
}

SafeFileResult writeFileSafely(const QString& path, const QByteArray& data, const QString& backupPath,
                               FileWriter& writer)
{
    const QFileInfo info(path);
    const QString directory = info.absolutePath();
    // Sharing the target's directory keeps both names on one file system, which rename() needs.
    // mkstemp fills in the X's in place, so tempName then holds the real name.
    QByteArray tempName = QFile::encodeName(directory + QLatin1Char('/') + QLatin1Char('.') + info.fileName()
                                            + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return {false, systemError(QStringLiteral("Cannot create a file in"), directory, errno)};

    auto fail = [&](const QString& what, const QString& where, int errorNumber) {
        ::unlink(tempName.constData());
        return SafeFileResult{false, systemError(what, where, errorNumber)};
    };

    // mkstemp gives access to the owner alone, so the mode is set before the file takes the
    // target's name.
    const QByteArray target = QFile::encodeName(path);
    ::fchmod(fd, modeFor(target));
    if (!writer.writeAll(fd, data) || ::fsync(fd) != 0) {
        // Saved first because close() and unlink() may change errno.
        const int errorNumber = errno;
        ::close(fd);
        return fail(QStringLiteral("Cannot write"), path, errorNumber);
    }
    if (::close(fd) != 0)
        return fail(QStringLiteral("Cannot write"), path, errno);

    const QByteArray backup = QFile::encodeName(backupPath);
    const QByteArray keptBackup = backup + ".old";
    bool rotated = false;
    bool hadBackup = false;
    struct stat targetStatus {};
    const bool targetIsFile = ::stat(target.constData(), &targetStatus) == 0 && S_ISREG(targetStatus.st_mode);
    if (!backupPath.isEmpty() && targetIsFile) {
        hadBackup = ::access(backup.constData(), F_OK) == 0;
        int errorNumber = 0;
        if (!rotateToBackup(target, backup, keptBackup, errorNumber))
            return fail(QStringLiteral("Cannot keep the backup"), backupPath, errorNumber);
        rotated = true;
    }
    if (::rename(tempName.constData(), target.constData()) != 0) {
        const int errorNumber = errno;
        // With an earlier backup, its kept link is renamed back. Without one, the backup name did
        // not exist before, so it is removed.
        if (rotated && hadBackup)
            ::rename(keptBackup.constData(), backup.constData());
        else if (rotated)
            ::unlink(backup.constData());
        return fail(QStringLiteral("Cannot replace"), path, errorNumber);
    }
    if (rotated)
        ::unlink(keptBackup.constData());
    // The rename is a change to the directory, which needs its own flush to last through a power
    // loss.
    syncDirectory(directory);
    return {};
}

}  // namespace kvr
