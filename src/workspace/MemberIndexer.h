#pragma once
// Keeps the member index in line with the store's archives, on a thread of
// its own, so no keystroke waits for the file stamps of every archive nor for
// a first build: each check (ArchiveCheck.h) names the archive nodes the tree
// holds now and which of their files to look at; the thread reads the new or
// changed archives in node order (a batch per transaction) and forgets the
// archives no longer listed. A search answers meanwhile from what is
// indexed; `indexed` tells when more is there.

#include "ArchiveIndexer.h"
#include "MemberIndex.h"

namespace kvr {

class MemberIndexer : public ArchiveIndexer {
    Q_OBJECT
public:
    // The index outlives the indexer.
    explicit MemberIndexer(MemberIndex& index, QObject* parent = nullptr);
    ~MemberIndexer() override;

    // True once a build has gone through every archive listed to it.
    bool built() const;

private:
    bool bringInLine(const ArchiveCheck& check) override;

    MemberIndex& m_index;
    bool m_built = false;  // under m_mutex
};

}  // namespace kvr
