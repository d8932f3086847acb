#pragma once
// Keeps the member index in line with the store's archives, on a thread of
// its own, so no keystroke waits for the file stamps of every archive nor for
// a first build: each update() names the archive nodes the tree holds now;
// the thread finds their files, compares their stamps with what the index
// read, reads the new or changed ones in node order (a batch per
// transaction), and forgets the archives no longer listed. The same list is
// checked again at most every two seconds. A search answers
// meanwhile from what is indexed; `indexed` tells when more is there.

#include "IndexerThread.h"
#include "MemberIndex.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kvr {

class MemberIndexer : public IndexerThread {
    Q_OBJECT
public:
    // The index outlives the indexer.
    explicit MemberIndexer(MemberIndex& index, QObject* parent = nullptr);
    ~MemberIndexer() override;

    // Returns at once. The archive nodes' keys in node order; their files are
    // looked for in Kanri_Dir on the thread. A list like the one being built
    // waits for that build; another one wins over it.
    void update(const QStringList& archiveKeys, const QString& Kanri_Dir);
    void update(const QVector<ArchiveSource>& archives);
    // True once a build has gone through every archive listed to it.
    bool built() const;

private:
    struct Request {
        QStringList keys;
        QString Kanri_Dir;
        QVector<ArchiveSource> archives;  // when given, instead of keys
        bool operator==(const Request&) const = default;
    };
    void enqueue(Request request);
    bool hasRequest() const override;
    bool takeRequest(std::unique_lock<std::mutex>& lock) override;
    void build() override;
    bool buildAll(const Request& request);

    MemberIndex& m_index;
    std::optional<Request> m_pending;  // under m_mutex
    Request m_taken;                   // the thread's own
    std::optional<std::pair<Request, std::chrono::steady_clock::time_point>> m_lastChecked;
    bool m_built = false;
};

}  // namespace kvr
