#pragma once
// Reads archives of 共有文書庫 into the shared store's content index, on a
// thread of its own: the archives this client checked in, and those no
// client has read, newest first (SharedContent.h says who reads which). The
// texts come from the same text worker as the personal index's.

#include "IndexerThread.h"

#include <QString>

#include <memory>
#include <optional>

namespace kvr {

class SharedContentWriter;

class SharedContentIndexer : public IndexerThread {
    Q_OBJECT
public:
    // clientId: SharedStore::clientId of this Kavrun.
    SharedContentIndexer(QString connection, QString clientId, QString workerProgram, QObject* parent = nullptr);
    ~SharedContentIndexer() override;

    // Looks for archives to read in the shared directory (Kanri_Dir,
    // completed); returns at once.
    void update(const QString& sharedDirectory);

private:
    bool hasRequest() const override;
    bool takeRequest(std::unique_lock<std::mutex>& lock) override;
    void build() override;

    QString m_connection;
    QString m_clientId;
    QString m_workerProgram;
    std::optional<QString> m_pending;               // under m_mutex
    QString m_directory;                            // the thread's own
    std::unique_ptr<SharedContentWriter> m_writer;  // the thread's own
};

}  // namespace kvr
