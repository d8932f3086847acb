#pragma once
// One Kavrun per program directory: two instances over one tree file would
// overwrite each other's saves. The lock is an flock() on a file in the
// program directory, which the kernel drops when the process ends, so a
// crashed run never leaves it stuck.

#include <QString>

namespace kvr {

class SingleInstance {
public:
    explicit SingleInstance(const QString& programDirectory);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another instance holds the lock. A directory where no lock
    // file can be made does not stop the program: nothing could be shared there.
    bool acquire();
    bool isHeld() const { return m_fd >= 0; }
    QString lockFilePath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

}  // namespace kvr
