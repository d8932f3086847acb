#include "ArchiveIndexer.h"

namespace kvr {
namespace {

// The same check of every file is made again at most this often where no
// watch tells what changed: a look at every archive per keystroke would cost
// the typing more than the search.
constexpr auto kCheckInterval = std::chrono::seconds(2);

}  // namespace

ArchiveIndexer::ArchiveIndexer(QObject* parent) : IndexerThread(parent) {}

void ArchiveIndexer::update(const ArchiveCheck& check)
{
    request([&] {
        if (m_pending)
            m_pending->merge(check);
        else
            m_pending = check;
    });
}

void ArchiveIndexer::update(const QVector<ArchiveSource>& archives)
{
    update(ArchiveCheck::of(archives));
}

bool ArchiveIndexer::yield(const ArchiveCheck& check) const
{
    std::lock_guard lock(m_mutex);
    return m_quit || m_progress.stopped || (m_pending && !m_pending->sameList(check));
}

bool ArchiveIndexer::hasRequest() const
{
    return m_pending.has_value();
}

bool ArchiveIndexer::takeRequest(std::unique_lock<std::mutex>& lock)
{
    const auto again = [this] {
        return m_pending->unwatched && m_lastFullCheck && m_pending->sameList(m_lastFullCheck->first);
    };
    if (again()) {
        m_wake.wait_until(lock, m_lastFullCheck->second + kCheckInterval,
                          [&] { return m_quit || !m_pending || m_progress.stopped || !again(); });
        if (m_quit || !m_pending || m_progress.stopped)
            return false;
    }
    m_taken = std::move(*m_pending);
    m_pending.reset();
    return true;
}

void ArchiveIndexer::build()
{
    const bool complete = bringInLine(m_taken);
    std::lock_guard lock(m_mutex);
    if (!complete) {
        // Made again, under whatever came meanwhile.
        ArchiveCheck later = m_pending ? std::move(*m_pending) : m_taken;
        m_pending = std::move(m_taken);
        m_pending->merge(later);
    } else if (m_taken.everyFile) {
        m_lastFullCheck.emplace(std::move(m_taken), std::chrono::steady_clock::now());
    }
}

}  // namespace kvr
