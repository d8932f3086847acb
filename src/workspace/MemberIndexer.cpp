#include "MemberIndexer.h"

#include <algorithm>

namespace kvr {
namespace {

// Archives read per transaction: large enough that a first build does not
// wait for a commit per archive, small enough that a query never waits long
// for the lock and new names show soon.
constexpr qsizetype kArchivesPerBatch = 200;

}  // namespace

MemberIndexer::MemberIndexer(MemberIndex& index, QObject* parent) : ArchiveIndexer(parent), m_index(index)
{
    start();
}

MemberIndexer::~MemberIndexer()
{
    finish();
}

bool MemberIndexer::built() const
{
    std::lock_guard lock(m_mutex);
    return m_built;
}

bool MemberIndexer::bringInLine(const ArchiveCheck& check)
{
    // A file of an earlier session: checked, then its names go into memory
    // first, for the short queries.
    m_index.verify();
    m_index.loadNames();
    bool forgot = false;
    const QVector<ArchiveSource> changed = m_index.staleArchives(check, &forgot);
    if (forgot)
        tell(true);
    {
        std::lock_guard lock(m_mutex);
        m_progress = IndexingProgress{0, static_cast<int>(changed.size()), {}, !changed.isEmpty(), m_progress.stopped};
    }
    if (changed.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_built = true;
        return true;
    }
    tell(false);
    for (qsizetype at = 0; at < changed.size(); at += kArchivesPerBatch) {
        // Another list (a check-in, another Kanri_Dir) is compared afresh;
        // the same list again waits for this build.
        if (yield(check))
            return false;
        m_index.reread(changed.mid(at, kArchivesPerBatch));
        {
            std::lock_guard lock(m_mutex);
            m_progress.done = static_cast<int>(std::min(changed.size(), at + kArchivesPerBatch));
        }
        tell(true);
    }
    std::lock_guard lock(m_mutex);
    m_built = true;
    return true;
}

}  // namespace kvr
