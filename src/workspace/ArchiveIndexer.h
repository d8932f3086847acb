#pragma once
// An indexer thread kept in line with the store's archives by checks
// (ArchiveCheck.h): the member and the content indexers. A check not yet
// started takes a later one's list and every file either looks at; one being
// made gives way when the list differs, and is made again after it, so no
// change is lost. Where no watch sees what changes, the same check of every
// file is made at most every two seconds.

#include "ArchiveCheck.h"
#include "IndexerThread.h"

#include <chrono>
#include <optional>
#include <utility>

namespace kvr {

class ArchiveIndexer : public IndexerThread {
    Q_OBJECT
public:
    // Returns at once.
    void update(const ArchiveCheck& check);
    void update(const QVector<ArchiveSource>& archives);  // every file of these

protected:
    explicit ArchiveIndexer(QObject* parent);

    // On the thread, without the lock: brings the index in line with the
    // check; false when it gave up part-way (yield()).
    virtual bool bringInLine(const ArchiveCheck& check) = 0;
    // Whether a build is to give up now: 中止, quitting, or another list waiting.
    bool yield(const ArchiveCheck& check) const;

private:
    bool hasRequest() const override;
    bool takeRequest(std::unique_lock<std::mutex>& lock) override;
    void build() override;

    std::optional<ArchiveCheck> m_pending;  // under m_mutex
    ArchiveCheck m_taken;                   // the thread's own
    // The last check of every file made in full, and when: the same one
    // again, for want of a watch, waits until kCheckInterval after it.
    std::optional<std::pair<ArchiveCheck, std::chrono::steady_clock::time_point>> m_lastFullCheck;
};

}  // namespace kvr
