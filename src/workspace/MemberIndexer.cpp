#include "MemberIndexer.h"

#include "DocumentSearch.h"

#include <algorithm>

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

MemberIndexer::MemberIndexer(MemberIndex& index, QObject* parent) : IndexerThread(parent), m_index(index)
{
    start();
}

MemberIndexer::~MemberIndexer()
{
    finish();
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
    IndexerThread::request([&] { m_pending = std::move(request); });
}

bool MemberIndexer::built() const
{
    std::lock_guard lock(m_mutex);
    return m_built;
}

bool MemberIndexer::hasRequest() const
{
    return m_pending.has_value();
}

bool MemberIndexer::takeRequest(std::unique_lock<std::mutex>& lock)
{
    if (m_lastChecked && *m_pending == m_lastChecked->first) {
        const Request again = *m_pending;
        m_wake.wait_until(lock, m_lastChecked->second + kCheckInterval,
                          [&] { return m_quit || !m_pending || !(*m_pending == again) || m_progress.stopped; });
        if (m_quit || !m_pending || m_progress.stopped)
            return false;
    }
    m_taken = std::move(*m_pending);
    m_pending.reset();
    return true;
}

void MemberIndexer::build()
{
    const bool complete = buildAll(m_taken);
    std::lock_guard lock(m_mutex);
    if (complete)
        m_lastChecked.emplace(m_taken, std::chrono::steady_clock::now());
    m_built = m_built || complete;
}

bool MemberIndexer::buildAll(const Request& request)
{
    const QVector<ArchiveSource> archives =
        request.archives.isEmpty() ? archiveSources(request.keys, request.Kanri_Dir) : request.archives;
    bool forgot = false;
    const QVector<ArchiveSource> changed = m_index.staleArchives(archives, &forgot);
    if (forgot)
        tell(true);
    {
        std::lock_guard lock(m_mutex);
        m_progress = IndexingProgress{0, static_cast<int>(changed.size()), {}, !changed.isEmpty(), m_progress.stopped};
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
