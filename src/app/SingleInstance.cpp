/*
 * Holds the instance lock as an open descriptor: acquire() opens the lock file and flocks it, and
 * the destructor closes it, which lets the lock go.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvr {

SingleInstance::SingleInstance(const QString& programDirectory)
    : m_path(QDir(programDirectory).filePath(QStringLiteral("Kavrun.lock")))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::acquire()
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close(), which may change it; only EWOULDBLOCK means another
        // holder.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    m_fd = fd;
    return true;
}

}  // namespace kvr
