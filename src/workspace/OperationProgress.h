#pragma once

#include <QString>

namespace kvr {

// How far a check-in, a check-out, the store check or the index build has got. The window shows it; every report
// also lets the windows paint, since the archiver runs on the program's one
// thread.
class OperationProgress {
public:
    virtual ~OperationProgress() = default;
    virtual void begin(int totalFiles, quint64 totalBytes) = 0;
    // Grows the totals when they are learnt late (a check-out learns the bytes
    // from the archiver's first report).
    virtual void setTotalBytes(quint64 totalBytes) = 0;
    // fileNumber counts from 1; name is what is being worked on now.
    virtual void setCurrentFile(int fileNumber, const QString& name) = 0;
    virtual void setBytesDone(quint64 bytesDone) = 0;
    // The operation has ended.
    virtual void finish() = 0;
    // True once the user asked to stop (中止, or Escape). The operation looks
    // between files, and the archiver inside a large file at its next report.
    virtual bool stopRequested() const = 0;
};

}  // namespace kvr
