#include "ContentIndexer.h"

#include "ContentIndex.h"
#include "SqliteStatement.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>

#include <algorithm>

namespace kvr {

ContentIndexer::ContentIndexer(QString databasePath, QString workerProgram, QObject* parent)
    : QObject(parent), m_databasePath(std::move(databasePath)), m_workerProgram(std::move(workerProgram))
{
    m_thread = std::thread([this] { run(); });
}

ContentIndexer::~ContentIndexer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_stopRequested = true;
    m_wake.notify_all();
    m_thread.join();
}

void ContentIndexer::update(const QVector<ArchiveSource>& archives)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = Request{archives};
    }
    m_wake.notify_all();
}

void ContentIndexer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_progress.stopped = true;
    }
    m_stopRequested = true;
    tell(false);
}

void ContentIndexer::resume()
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

IndexingProgress ContentIndexer::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

bool ContentIndexer::waitUntilIdle(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return !m_busy && (!m_pending || m_progress.stopped); });
}

void ContentIndexer::tell(bool archiveDone)
{
    QMetaObject::invokeMethod(
        this, [this] { emit progressed(); }, Qt::QueuedConnection);
    if (archiveDone)
        QMetaObject::invokeMethod(
            this, [this] { emit indexed(); }, Qt::QueuedConnection);
}

void ContentIndexer::reopen()
{
    m_reopen = true;
}

void ContentIndexer::run()
{
    std::unique_ptr<ContentIndex> index;
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || (m_pending && !m_progress.stopped); });
            if (m_quit)
                return;
            request = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
        }
        try {
            if (m_reopen.exchange(false))
                index.reset();
            if (!index)
                index = std::make_unique<ContentIndex>(m_databasePath);
            build(*index, request);
        } catch (const sqlite::DatabaseError&) {
            // The file went bad under us: the next update starts on a new connection.
            index.reset();
        }
        {
            std::lock_guard lock(m_mutex);
            m_progress.running = false;
            m_progress.current.clear();
        }
        tell(false);
    }
}

void ContentIndexer::build(ContentIndex& index, const Request& request)
{
    const QHash<QString, IndexedArchive> known = index.archives();
    QSet<QString> listed;
    QVector<ArchiveSource> changed;
    QHash<QString, ArchiveFileStamp> stamps;
    for (const ArchiveSource& source : request.archives) {
        listed.insert(source.key);
        const ArchiveFileStamp stamp = archiveFileStamp(source.path);
        const auto found = known.constFind(source.key);
        if (found == known.constEnd() || found->stamp != stamp || found->path != source.path) {
            changed.append(source);
            stamps.insert(source.key, stamp);
        }
    }
    QStringList gone;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!listed.contains(it.key()))
            gone.append(it.key());
    index.forget(gone);
    if (!gone.isEmpty())
        tell(true);
    std::stable_sort(changed.begin(), changed.end(), [&](const ArchiveSource& a, const ArchiveSource& b) {
        return stamps.value(a.key).mtime > stamps.value(b.key).mtime;
    });
    {
        std::lock_guard lock(m_mutex);
        m_progress = IndexingProgress{0, static_cast<int>(changed.size()), {}, !changed.isEmpty(), m_progress.stopped};
    }
    tell(false);

    const text::TextWorkerClient worker(m_workerProgram);
    for (const ArchiveSource& source : changed) {
        {
            std::lock_guard lock(m_mutex);
            // A newer list (a check-in, an archive changed meanwhile) is
            // compared afresh; what this build read stays read.
            if (m_pending || m_quit || m_progress.stopped)
                return;
            m_progress.current = source.key;
        }
        tell(false);
        const ArchiveFileStamp stamp = stamps.value(source.key);
        index.beginArchive(source.key);
        bool stopped = false;
        try {
            if (stamp.exists()) {
                const text::ArchiveReading reading = worker.read(source.path, [&](text::MemberText&& member) {
                    if (m_stopRequested)
                        return false;
                    index.addMember(source.key, member);
                    return true;
                });
                stopped = reading == text::ArchiveReading::Stopped;
            }
        } catch (...) {
            index.rollbackArchive();
            throw;
        }
        if (stopped) {
            index.rollbackArchive();
            return;
        }
        // A missing or damaged archive is remembered with its stamp, so it
        // is not read again until its file changes.
        index.commitArchive(source.key, {source.path, stamp});
        {
            std::lock_guard lock(m_mutex);
            ++m_progress.done;
        }
        tell(true);
    }
}

}  // namespace kvr
