#pragma once
// The program's side of the text worker: starts it for an archive, reads its
// records, and when a member takes it down (a crash, the memory limit) or
// stalls past the time limit, notes that member as failed with the reason and
// starts a new worker past it. Blocking; the content index calls it from its
// own thread.

#include <QString>

#include <chrono>
#include <functional>

namespace kvr::text {

struct MemberText {
    enum class State { Text, NotText, Failed };
    QString name;
    State state = State::NotText;
    QString text;
    QString reason;  // Failed: why, as the user reads it
};

enum class ArchiveReading {
    Read,     // to its end, every header sound
    Damaged,  // read up to damage, or not an archive
    Stopped,  // the visitor asked to stop
};

// How long the worker may take over one member (from the record before):
// processor time, which a loaded machine does not stretch, and, for a worker
// that waits and never ends, time on the clock.
struct WorkerLimits {
    std::chrono::milliseconds processor{30000};
    std::chrono::milliseconds clock{300000};
};

class TextWorkerClient {
public:
    // program: the worker's executable.
    explicit TextWorkerClient(QString program, WorkerLimits limits = {});

    // The worker beside the running program, or where the package installs it.
    static QString installedProgram();

    // Each member's text in turn; visit returns false to stop.
    ArchiveReading read(const QString& archivePath, const std::function<bool(MemberText&&)>& visit) const;

private:
    QString m_program;
    WorkerLimits m_limits;
};

}  // namespace kvr::text
