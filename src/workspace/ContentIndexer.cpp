#include "ContentIndexer.h"

#include "ContentIndex.h"
#include "SqliteStatement.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kvr {

ContentIndexer::ContentIndexer(QString databasePath, QString workerProgram, QObject* parent)
    : IndexerThread(parent), m_databasePath(std::move(databasePath)), m_workerProgram(std::move(workerProgram))
{
    start();
}

ContentIndexer::~ContentIndexer()
{
    finish();
}

void ContentIndexer::update(const QVector<ArchiveSource>& archives)
{
    request([&] { m_pending = Request{archives}; });
}

void ContentIndexer::reopen()
{
    m_reopen = true;
}

bool ContentIndexer::hasRequest() const
{
    return m_pending.has_value();
}

bool ContentIndexer::takeRequest(std::unique_lock<std::mutex>&)
{
    m_taken = std::move(*m_pending);
    m_pending.reset();
    return true;
}

void ContentIndexer::build()
{
    try {
        if (m_reopen.exchange(false))
            m_index.reset();
        if (!m_index)
            m_index = std::make_unique<ContentIndex>(m_databasePath);
        buildFrom(*m_index, m_taken);
    } catch (const sqlite::DatabaseError&) {
        // The file went bad under us: the next update starts on a new connection.
        m_index.reset();
    }
}

void ContentIndexer::buildFrom(ContentIndex& index, const Request& request)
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
