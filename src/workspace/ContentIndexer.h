#pragma once
// Keeps the content index in line with the store's archives, on a thread of
// its own: each update() names the archives the tree holds now; the thread
// compares their file stamps with what the index read, reads every archive
// that is new or changed through the text worker (one transaction each),
// and forgets the archives no longer listed. The caller never waits: a
// search answers from what is indexed so far, and `indexed` tells when more
// is there. The newest archives are read first: a check-in's archive is
// searchable as soon as it is read, even while a first build goes on.

#include "DocumentSearch.h"
#include "IndexerThread.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace kvr {

class ContentIndex;

class ContentIndexer : public IndexerThread {
    Q_OBJECT
public:
    ContentIndexer(QString databasePath, QString workerProgram, QObject* parent = nullptr);
    ~ContentIndexer() override;

    // Returns at once; the latest archive list wins over one not yet started.
    void update(const QVector<ArchiveSource>& archives);
    // (stop() drops the archive being read; it is read again later.)

    // The file was built afresh under the thread: its connection goes, and
    // the next update reads every archive into the new file.
    void reopen();

private:
    struct Request {
        QVector<ArchiveSource> archives;
    };
    bool hasRequest() const override;
    bool takeRequest(std::unique_lock<std::mutex>& lock) override;
    void build() override;
    void buildFrom(ContentIndex& index, const Request& request);

    QString m_databasePath;
    QString m_workerProgram;
    std::optional<Request> m_pending;       // under m_mutex
    Request m_taken;                        // the thread's own
    std::unique_ptr<ContentIndex> m_index;  // the thread's own
    std::atomic<bool> m_reopen{false};
};

}  // namespace kvr
