/*
 * Runs a derived indexer's builds one after another on a separate thread. run() sleeps until a
 * request waits and no stop holds it, has takeRequest() claim the work, then calls build() without
 * the lock. Callers steer it through m_quit and m_progress under m_mutex, and through
 * m_stopRequested, which a running build can read without locking.
 */
#include "IndexerThread.h"

#include <QMetaObject>

namespace kvr {

IndexerThread::IndexerThread(QObject* parent) : QObject(parent) {}

IndexerThread::~IndexerThread()
{
    finish();
}

void IndexerThread::start()
{
    m_thread = std::thread([this] { run(); });
}

// Returns at once when the thread was never started or is already joined, so the base destructor
// can call it again after a derived one.
void IndexerThread::finish()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_stopRequested = true;
    m_wake.notify_all();
    m_thread.join();
}

void IndexerThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_progress.stopped = true;
    }
    m_stopRequested = true;
    tell(false);
}

void IndexerThread::resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_progress.stopped)
            return;
        m_progress.stopped = false;
    }
    m_stopRequested = false;
    m_wake.notify_all();
}

IndexingProgress IndexerThread::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

// A stopped indexer counts as idle once build() has returned, even with a request still waiting;
// false means the time ran out first.
bool IndexerThread::waitUntilIdle(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return !m_busy && (!hasRequest() || m_progress.stopped); });
}

void IndexerThread::tell(bool indexedMore)
{
    // With this as context, the signal is emitted in the object's thread, and dropped if the
    // object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { emit progressed(); }, Qt::QueuedConnection);
    if (indexedMore)
        QMetaObject::invokeMethod(
            this, [this] { emit indexed(); }, Qt::QueuedConnection);
}

void IndexerThread::run()
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || (hasRequest() && !m_progress.stopped); });
            if (m_quit)
                return;
            if (!takeRequest(lock)) {
                // takeRequest() may have released the lock while waiting, so m_quit can have
                // changed since the check above.
                if (m_quit)
                    return;
                continue;
            }
            m_busy = true;
        }
        build();
        {
            std::lock_guard lock(m_mutex);
            m_progress.running = false;
            m_progress.current.clear();
        }
        tell(false);
    }
}

}  // namespace kvr
