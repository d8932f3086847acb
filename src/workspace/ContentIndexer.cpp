/*
 * Brings the content index up to date with one ArchiveCheck at a time, through an index connection
 * opened on demand. bringInLine opens or replaces that connection and turns database errors into a
 * retry, while buildFrom does the comparing, forgetting and reading. Each changed archive gets a
 * transaction of its own, so an interrupted build keeps the archives already committed. Settings
 * and progress shared with other threads are touched under m_mutex or through atomics.
 */
#include "ContentIndexer.h"

#include "ContentIndex.h"
#include "SqliteStatement.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kvr {

ContentIndexer::ContentIndexer(QString databasePath, QString workerProgram, QObject* parent)
    : ArchiveIndexer(parent), m_databasePath(std::move(databasePath)), m_workerProgram(std::move(workerProgram))
{
    // Started last, when the path and the worker program are in place for bringInLine to use.
    start();
}

ContentIndexer::~ContentIndexer()
{
    // Must happen here and not in the base destructor: by then m_index and this class's
    // bringInLine would already be gone.
    finish();
}

void ContentIndexer::reopen(const QString& databasePath)
{
    {
        std::lock_guard lock(m_mutex);
        m_databasePath = databasePath;
    }
    // Raised after the path is stored, so a build that sees the flag also finds the new path.
    m_reopen = true;
}

bool ContentIndexer::bringInLine(const ArchiveCheck& check)
{
    try {
        // Reading and clearing in one step keeps a reopen() that arrives later pending for the
        // next call.
        if (m_reopen.exchange(false))
            m_index.reset();
        if (!m_index) {
            QString databasePath;
            {
                std::lock_guard lock(m_mutex);
                databasePath = m_databasePath;
            }
            m_index = std::make_unique<ContentIndex>(databasePath);
        }
        const bool complete = buildFrom(*m_index, check);
        m_failedBuilds = 0;
        return complete;
    } catch (const sqlite::DatabaseError&) {
        // The file went bad under us: the check is made again at once on a
        // new connection, and after a second failure at the next check.
        m_index.reset();
        // The first failure returns false (1 > 1), the second true (2 > 1). The count goes back to
        // zero only after a build that did not throw.
        return ++m_failedBuilds > 1;
    }
}

bool ContentIndexer::buildFrom(ContentIndex& index, const ArchiveCheck& check)
{
    ArchiveComparison comparison = compareArchives(check, index.archives());
    QVector<ArchiveSource>& changed = comparison.changed;
    const QHash<QString, ArchiveFileStamp>& stamps = comparison.stamps;
    const QStringList& gone = comparison.gone;
    index.forget(gone);
    if (!gone.isEmpty())
        tell(true);
    // Newest file first; archives with equal times keep the order of the comparison.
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
        // Another list (a check-in, another Kanri_Dir) is compared afresh;
        // what this build read stays read.
        if (yield(check))
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_progress.current = source.key;
        }
        tell(false);
        const ArchiveFileStamp stamp = stamps.value(source.key);
        index.beginArchive(source.key);
        bool stopped = false;
        try {
            if (stamp.exists()) {
                const text::ArchiveReading reading = worker.read(source.path, [&](text::MemberText&& member) {
                    // Returning false ends the reading, which then reports Stopped and leads to
                    // the rollback below.
                    if (m_stopRequested)
                        return false;
                    index.addMember(source.key, member);
                    return true;
                });
                stopped = reading == text::ArchiveReading::Stopped;
            }
        } catch (...) {
            // The transaction must not stay open when the error travels on to bringInLine.
            index.rollbackArchive();
            throw;
        }
        if (stopped) {
            index.rollbackArchive();
            return false;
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
    if (!changed.isEmpty() || !gone.isEmpty())
        index.compact();
    return true;
}

}  // namespace kvr
