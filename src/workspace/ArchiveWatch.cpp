#include "ArchiveWatch.h"

#include <QFile>

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvr {
namespace {

// File systems whose files other machines write without an event here.
bool remoteFileSystem(const QString& directory)
{
    struct statfs info {};
    if (::statfs(QFile::encodeName(directory).constData(), &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs and the like)
        case 0x01021997UL:  // 9P
        case 0x00C36400UL:  // Ceph
        case 0x5346414FUL:  // AFS
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
        case 0x01161970UL:  // GFS2
        case 0x7461636FUL:  // OCFS2
        case 0x0BD00BD0UL:  // Lustre
            return true;
        default:
            return false;
    }
}

// A file written is told when it is closed: each write of the index files
// beside the archives would be an event of its own.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

ArchiveWatch::ArchiveWatch(QString directory)
    : m_directory(std::move(directory)), m_remote(remoteFileSystem(m_directory))
{
    open();
}

ArchiveWatch::~ArchiveWatch()
{
    close();
}

void ArchiveWatch::open()
{
    if (m_remote)
        return;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    if (inotify_add_watch(m_fd, QFile::encodeName(m_directory).constData(), kEvents) < 0) {
        close();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { read(); });
}

void ArchiveWatch::close()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ArchiveWatch::read()
{
    alignas(inotify_event) char buffer[16384];
    while (m_fd >= 0) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;  // EAGAIN: nothing more
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                m_lost = true;
                continue;
            }
            if (event.len == 0 || m_lost)
                continue;
            const QString file =
                QFile::decodeName(QByteArray(name, static_cast<qsizetype>(strnlen(name, event.len)))).toLower();
            if (file.endsWith(QLatin1String(".lzh")))
                m_changed.insert(file);
        }
    }
}

ArchiveWatch::Changes ArchiveWatch::take()
{
    Changes changes;
    if (m_fd < 0) {
        // No watch yet (the directory was missing, or no watch was to be
        // had): every file, until one can be set.
        open();
        m_first = true;
    }
    read();
    changes.everyFile = std::exchange(m_first, false);
    if (std::exchange(m_lost, false)) {
        // The directory went, or events were dropped: a new watch, and every file.
        close();
        open();
        changes.everyFile = true;
    }
    changes.files = std::exchange(m_changed, {});
    if (changes.everyFile)
        changes.files.clear();
    return changes;
}

}  // namespace kvr
