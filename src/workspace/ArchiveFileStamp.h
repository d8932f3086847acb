#pragma once
// What an index remembers of an archive file to tell whether it changed
// since it was read: its size and modification time.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace kvr {

struct ArchiveFileStamp {
    qint64 size = -1;  // -1: no regular file at the path
    qint64 mtime = 0;  // nanoseconds since 1970

    bool exists() const { return size >= 0; }
    bool operator==(const ArchiveFileStamp&) const = default;
};

// An archive as an index read it: the file and its stamp then.
struct IndexedArchive {
    QString path;
    ArchiveFileStamp stamp;
};

inline ArchiveFileStamp archiveFileStamp(const QString& path)
{
    ArchiveFileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.size = static_cast<qint64>(info.st_size);
    stamp.mtime = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace kvr
