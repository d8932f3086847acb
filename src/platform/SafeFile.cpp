#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kvr {
namespace {

qint64 g_failAfterBytes = -1;

QString systemError(const QString& what, const QString& path, int errorNumber)
{
    return QStringLiteral("%1: %2 (%3)").arg(what, QDir::toNativeSeparators(path),
                                             QString::fromLocal8Bit(std::strerror(errorNumber)));
}

// Writes everything or fails with errno set; honours the test fault.
bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qint64 left = data.size();
    qint64 written = 0;
    while (left > 0) {
        qint64 chunk = left;
        if (g_failAfterBytes >= 0) {
            if (written >= g_failAfterBytes) {
                errno = ENOSPC;
                return false;
            }
            chunk = std::min(chunk, g_failAfterBytes - written);
        }
        const ssize_t n = ::write(fd, p, static_cast<size_t>(chunk));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
        written += n;
    }
    return true;
}

void syncDirectory(const QString& directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes backupPath hold what path holds now, without ever removing path:
// a hard link renamed over the old backup, or a copy where links fail.
bool rotateToBackup(const QByteArray& path, const QByteArray& backupPath, int& errorNumber)
{
    const QByteArray staging = backupPath + ".new";
    ::unlink(staging.constData());
    if (::link(path.constData(), staging.constData()) != 0) {
        QFile::remove(QFile::decodeName(staging));
        if (!QFile::copy(QFile::decodeName(path), QFile::decodeName(staging))) {
            errorNumber = errno ? errno : EIO;
            return false;
        }
    }
    if (::rename(staging.constData(), backupPath.constData()) != 0) {
        errorNumber = errno;
        ::unlink(staging.constData());
        return false;
    }
    return true;
}

}  // namespace

void setSafeFileWriteFaultForTesting(qint64 failAfterBytes)
{
    g_failAfterBytes = failAfterBytes;
}

SafeFileResult writeFileSafely(const QString& path, const QByteArray& data, const QString& backupPath)
{
    const QFileInfo info(path);
    const QString directory = info.absolutePath();
    QByteArray tempName = QFile::encodeName(directory + QLatin1Char('/') + QLatin1Char('.')
                                            + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return {false, systemError(QStringLiteral("Cannot create a file in"), directory, errno)};

    auto fail = [&](const QString& what, const QString& where, int errorNumber) {
        ::unlink(tempName.constData());
        return SafeFileResult{false, systemError(what, where, errorNumber)};
    };

    if (!writeAll(fd, data) || ::fsync(fd) != 0) {
        const int errorNumber = errno;
        ::close(fd);
        return fail(QStringLiteral("Cannot write"), path, errorNumber);
    }
    if (::close(fd) != 0)
        return fail(QStringLiteral("Cannot write"), path, errno);
    ::chmod(tempName.constData(), 0644);

    const QByteArray target = QFile::encodeName(path);
    if (!backupPath.isEmpty() && ::access(target.constData(), F_OK) == 0) {
        int errorNumber = 0;
        if (!rotateToBackup(target, QFile::encodeName(backupPath), errorNumber))
            return fail(QStringLiteral("Cannot keep the backup"), backupPath, errorNumber);
    }
    if (::rename(tempName.constData(), target.constData()) != 0)
        return fail(QStringLiteral("Cannot replace"), path, errno);
    syncDirectory(directory);
    return {};
}

}  // namespace kvr
