#pragma once
// A file layer that runs out of room: every file written through it fails
// with ENOSPC once this many of its bytes are written, as a full disk does.

#include "SafeFile.h"

#include <cerrno>

namespace kvr::test {

class FailingFileWriter : public FileWriter {
public:
    // -1 writes everything.
    qint64 failAfterBytes = -1;

    bool writeAll(int fd, const QByteArray& data) override
    {
        if (failAfterBytes < 0 || data.size() <= failAfterBytes)
            return FileWriter::writeAll(fd, data);
        if (!FileWriter::writeAll(fd, data.left(failAfterBytes)))
            return false;
        errno = ENOSPC;
        return false;
    }
};

}  // namespace kvr::test
