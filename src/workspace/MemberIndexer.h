#pragma once
// Keeps the member index in line with the store's archives, on a thread of
// its own, so no keystroke waits for the file stamps of every archive nor for
// a first build: each update() names the archive nodes the tree holds now;
// the thread finds their files, compares their stamps with what the index
// read, reads the new or changed ones in node order (a batch per
// transaction), and forgets the archives no longer listed. The same list is
// checked again at most every two seconds. A search answers
// meanwhile from what is indexed; `indexed` tells when more is there.

#include "MemberIndex.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kvr {

struct NameIndexingProgress {
    int done = 0;   // archives read in this build
    int total = 0;  // archives the build found new or changed
    bool running = false;
    bool stopped = false;  // 中止 was pressed: nothing is read until resume()
};

class MemberIndexer : public QObject {
    Q_OBJECT
public:
    // The index outlives the indexer.
    explicit MemberIndexer(MemberIndex& index, QObject* parent = nullptr);
    ~MemberIndexer() override;

    // Returns at once. The archive nodes' keys in node order; their files are
    // looked for in Kanri_Dir on the thread. A list like the one being built
    // waits for that build; another one wins over it.
    void update(const QStringList& archiveKeys, const QString& Kanri_Dir);
    void update(const QVector<ArchiveSource>& archives);
    void stop();
    void resume();
    NameIndexingProgress progress() const;
    // True once a build has gone through every archive listed to it.
    bool built() const;
    // Waits until the thread has nothing left to do (tests, the benchmark).
    bool waitUntilIdle(int milliseconds);

signals:
    // Queued to the object's thread.
    void progressed();
    void indexed();  // more names are searchable

private:
    struct Request {
        QStringList keys;
        QString Kanri_Dir;
        QVector<ArchiveSource> archives;  // when given, instead of keys
        bool operator==(const Request&) const = default;
    };
    void enqueue(Request request);
    void run();
    bool build(const Request& request);
    void tell(bool namesAdded);

    MemberIndex& m_index;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Request> m_pending;
    std::optional<std::pair<Request, std::chrono::steady_clock::time_point>> m_lastChecked;
    bool m_busy = false;
    bool m_quit = false;
    bool m_built = false;
    NameIndexingProgress m_progress;
    std::thread m_thread;
};

}  // namespace kvr
