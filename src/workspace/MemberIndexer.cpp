#include "MemberIndexer.h"

#include "DocumentSearch.h"

#include <QMetaObject>

namespace kvr {
namespace {

// Archives read per transaction: large enough that a first build does not
// wait for a commit per archive, small enough that a query never waits long
// for the lock and new names show soon.
constexpr qsizetype kArchivesPerBatch = 200;

// The same list is checked again at most this often: a look at every
// archive's file per keystroke would cost the typing more than the search.
constexpr auto kCheckInterval = std::chrono::seconds(2);

}  // namespace

MemberIndexer::MemberIndexer(MemberIndex& index, QObject* parent) : QObject(parent), m_index(index)
{
    m_thread = std::thread([this] { run(); });
}

MemberIndexer::~MemberIndexer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void MemberIndexer::update(const QStringList& archiveKeys, const QString& Kanri_Dir)
{
    enqueue({archiveKeys, Kanri_Dir, {}});
}

void MemberIndexer::update(const QVector<ArchiveSource>& archives)
{
    enqueue({{}, {}, archives});
}

void MemberIndexer::enqueue(Request request)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(request);
    }
    m_wake.notify_all();
}

void MemberIndexer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_progress.stopped = true;
    }
    tell(false);
}

void MemberIndexer::resume()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_progress.stopped)
            return;
        m_progress.stopped = false;
    }
    m_wake.notify_all();
}

NameIndexingProgress MemberIndexer::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

bool MemberIndexer::built() const
{
    std::lock_guard lock(m_mutex);
    return m_built;
}

bool MemberIndexer::waitUntilIdle(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return !m_busy && (!m_pending || m_progress.stopped); });
}

void MemberIndexer::tell(bool namesAdded)
{
    QMetaObject::invokeMethod(
        this, [this] { emit progressed(); }, Qt::QueuedConnection);
    if (namesAdded)
        QMetaObject::invokeMethod(
            this, [this] { emit indexed(); }, Qt::QueuedConnection);
}

void MemberIndexer::run()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || (m_pending && !m_progress.stopped); });
            if (m_quit)
                return;
            if (m_lastChecked && *m_pending == m_lastChecked->first) {
                const Request again = *m_pending;
                m_wake.wait_until(lock, m_lastChecked->second + kCheckInterval,
                                  [&] { return m_quit || !m_pending || !(*m_pending == again) || m_progress.stopped; });
                if (m_quit)
                    return;
                if (!m_pending || m_progress.stopped)
                    continue;
            }
            request = std::move(*m_pending);
            m_pending.reset();
            m_busy = true;
        }
        const bool complete = build(request);
        {
            std::lock_guard lock(m_mutex);
            if (complete)
                m_lastChecked.emplace(request, std::chrono::steady_clock::now());
            m_progress.running = false;
            m_built = m_built || complete;
        }
        tell(false);
    }
}

bool MemberIndexer::build(const Request& request)
{
    const QVector<ArchiveSource> archives =
        request.archives.isEmpty() ? archiveSources(request.keys, request.Kanri_Dir) : request.archives;
    bool forgot = false;
    const QVector<ArchiveSource> changed = m_index.staleArchives(archives, &forgot);
    if (forgot)
        tell(true);
    {
        std::lock_guard lock(m_mutex);
        m_progress = NameIndexingProgress{0, static_cast<int>(changed.size()), !changed.isEmpty(), m_progress.stopped};
    }
    if (changed.isEmpty())
        return true;
    tell(false);
    for (qsizetype at = 0; at < changed.size(); at += kArchivesPerBatch) {
        {
            std::lock_guard lock(m_mutex);
            // Another list (a check-in, another Kanri_Dir) is compared
            // afresh; the same list again waits for this build.
            if (m_quit || m_progress.stopped || (m_pending && !(*m_pending == request)))
                return false;
        }
        m_index.reread(changed.mid(at, kArchivesPerBatch));
        {
            std::lock_guard lock(m_mutex);
            m_progress.done = static_cast<int>(std::min(changed.size(), at + kArchivesPerBatch));
        }
        tell(true);
    }
    return true;
}

}  // namespace kvr
