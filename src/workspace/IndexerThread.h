#pragma once
// What the member and content indexers share: a thread of their own that
// sleeps until a request comes, builds from it while the window goes on, and
// tells the window's thread through queued signals. 中止 holds every build
// until resume(); the window's thread never waits for the thread, except in
// waitUntilIdle (tests, the benchmark, a small store's first answer).

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvr {

struct IndexingProgress {
    int done = 0;     // archives read in this build
    int total = 0;    // archives the build found new or changed
    QString current;  // the archive being read, when the indexer says
    bool running = false;
    bool stopped = false;  // 中止 was pressed: nothing is read until resume()
};

class IndexerThread : public QObject {
    Q_OBJECT
public:
    ~IndexerThread() override;

    // 中止: no build goes on past the archive being read, and none starts
    // until resume().
    void stop();
    void resume();
    IndexingProgress progress() const;
    // Waits until the thread has nothing left to do.
    bool waitUntilIdle(int milliseconds);

signals:
    // Queued to the object's thread.
    void progressed();
    void indexed();  // more is searchable

protected:
    explicit IndexerThread(QObject* parent);
    // The derived constructor starts the thread last, and its destructor
    // ends it first: the thread reads the derived object's members.
    void start();
    void finish();

    // Sets the request under the lock and wakes the thread.
    template <typename Set>
    void request(Set&& set)
    {
        {
            std::lock_guard lock(m_mutex);
            set();
        }
        m_wake.notify_all();
    }
    void tell(bool indexedMore);

    // Called with m_mutex held: whether a request waits, and taking it as the
    // one build() works on (false: none to take after all; the thread sleeps
    // again). takeRequest may wait on m_wake through the lock.
    virtual bool hasRequest() const = 0;
    virtual bool takeRequest(std::unique_lock<std::mutex>& lock) = 0;
    // Without the lock.
    virtual void build() = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    IndexingProgress m_progress;  // under m_mutex
    bool m_quit = false;          // under m_mutex
    // stop() or quitting, for a build to look at between members without the lock.
    std::atomic<bool> m_stopRequested{false};

private:
    void run();

    std::condition_variable m_idle;
    bool m_busy = false;
    std::thread m_thread;
};

}  // namespace kvr
