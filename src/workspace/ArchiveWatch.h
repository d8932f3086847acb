#pragma once
// Which archive files in Kanri_Dir changed between two queries, so that a
// keystroke looks at those alone rather than at every archive's stamp: an
// inotify watch on the directory, read without waiting at each query. Where
// a watch cannot see every change (a network file system, where another
// machine's writes raise no event; no watch to be had; events lost to an
// overflow) the answer is "every file", which the indexers look at on their
// threads, the same list at most every two seconds.

#include <QSet>
#include <QSocketNotifier>
#include <QString>

#include <memory>

namespace kvr {

class ArchiveWatch {
public:
    // Kanri_Dir completed (with its closing "/").
    explicit ArchiveWatch(QString directory);
    ~ArchiveWatch();
    ArchiveWatch(const ArchiveWatch&) = delete;
    ArchiveWatch& operator=(const ArchiveWatch&) = delete;

    const QString& directory() const { return m_directory; }
    // False when the watch cannot see every change: each take() is every file.
    bool watching() const { return m_fd >= 0; }

    struct Changes {
        bool everyFile = false;
        QSet<QString> files;  // archive file names (".lzh", lower case)
        bool any() const { return everyFile || !files.isEmpty(); }
    };
    // What changed since the last take; the first is every file.
    Changes take();

private:
    void open();
    void close();
    void read();

    QString m_directory;
    bool m_remote = false;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_first = true;
    bool m_lost = false;  // events dropped, or the directory gone
    QSet<QString> m_changed;
};

}  // namespace kvr
