#pragma once
// Keeps the content index in line with the store's archives, on a thread of
// its own: each check (ArchiveCheck.h) names the archives the tree holds now
// and which of their files to look at; the thread reads every archive that
// is new or changed through the text worker (one transaction each), and
// forgets the archives no longer listed. The caller never waits: a
// search answers from what is indexed so far, and `indexed` tells when more
// is there. The newest archives are read first: a check-in's archive is
// searchable as soon as it is read, even while a first build goes on. 中止
// drops the archive being read; it is read again after resume().

#include "DocumentSearch.h"
#include "ArchiveIndexer.h"

#include <QString>

#include <atomic>
#include <memory>

namespace kvr {

class ContentIndex;

class ContentIndexer : public ArchiveIndexer {
    Q_OBJECT
public:
    ContentIndexer(QString databasePath, QString workerProgram, QObject* parent = nullptr);
    ~ContentIndexer() override;

    // The file was built afresh under the thread (here, or elsewhere when it
    // could not be made there again): its connection goes, and the next
    // update reads every archive into the new file.
    void reopen(const QString& databasePath);

private:
    bool bringInLine(const ArchiveCheck& check) override;
    bool buildFrom(ContentIndex& index, const ArchiveCheck& check);

    QString m_databasePath;  // under m_mutex
    QString m_workerProgram;
    std::unique_ptr<ContentIndex> m_index;  // the thread's own
    std::atomic<bool> m_reopen{false};
    int m_failedBuilds = 0;  // the thread's own
};

}  // namespace kvr
