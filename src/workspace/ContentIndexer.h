#pragma once
// Keeps the content index in line with the store's archives, on a thread of
// its own: each update() names the archives the tree holds now; the thread
// compares their file stamps with what the index read, reads every archive
// that is new or changed through the text worker (one transaction each),
// and forgets the archives no longer listed. The caller never waits: a
// search answers from what is indexed so far, and `indexed` tells when more
// is there. The newest archives are read first: a check-in's archive is
// searchable as soon as it is read, even while a first build goes on.

#include "DocumentSearch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kvr {

struct IndexingProgress {
    int done = 0;   // archives read in this build
    int total = 0;  // archives the build found new or changed
    QString current;
    bool running = false;
    bool stopped = false;  // 中止 was pressed: nothing is read until resume()
};

class ContentIndexer : public QObject {
    Q_OBJECT
public:
    ContentIndexer(QString databasePath, QString workerProgram, QObject* parent = nullptr);
    ~ContentIndexer() override;

    // Returns at once; the latest archive list wins over one not yet started.
    void update(const QVector<ArchiveSource>& archives);
    // 中止: the archive being read is dropped (it is read again later) and no
    // other is started until resume().
    void stop();
    void resume();
    // The file was built afresh under the thread: its connection goes, and
    // the next update reads every archive into the new file.
    void reopen();
    IndexingProgress progress() const;
    // Waits until the thread has nothing left to do (tests, the benchmark).
    bool waitUntilIdle(int milliseconds);

signals:
    // Queued to the object's thread.
    void progressed();
    void indexed();  // an archive's texts are searchable

private:
    struct Request {
        QVector<ArchiveSource> archives;
    };
    void run();
    void build(class ContentIndex& index, const Request& request);
    void tell(bool archiveDone);

    QString m_databasePath;
    QString m_workerProgram;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Request> m_pending;
    bool m_busy = false;
    bool m_quit = false;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_reopen{false};
    IndexingProgress m_progress;
    std::thread m_thread;
};

}  // namespace kvr
