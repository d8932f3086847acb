/*
 * Answers each archiver call with a constant and keeps no state, so calls may come in any order:
 * counting, finding, packing and syncing give -1, and opening gives a null handle.
 */
#pragma once
// An archiver that holds nothing and does nothing: for windows whose tests
// never get as far as packing or listing an archive.

#include "ArchiverApi.h"

namespace kvr::test {

class IdleArchiver : public ArchiverApi {
public:
    int16_t UnlhaGetRunning() override { return 0; }
    int16_t UnlhaGetVersion() override { return 0; }
    int16_t UnlhaGetBackGroundMode() override { return 0; }
    int16_t UnlhaSetBackGroundMode(int16_t) override { return 0; }
    // The report stays as the caller passed it; only the return value tells that nothing was done.
    int32_t Unlha(const QByteArray&, ArchiverReport&) override { return -1; }
    int32_t UnlhaGetFileCount(const QByteArray&) override { return -1; }
    void* UnlhaOpenArchive(const QByteArray&, uint32_t) override { return nullptr; }
    // The output buffer is not filled, so a caller has to look at the -1 before it reads a name.
    int32_t UnlhaFindFirst(void*, const QByteArray&, QByteArray&) override { return -1; }
    int32_t UnlhaFindNext(void*, QByteArray&) override { return -1; }
    int32_t UnlhaCloseArchive(void*) override { return 0; }
    int32_t UnlhaCheckArchive(const QByteArray&) override { return 0; }
    int16_t UnlhaSetDeferredSync(int16_t) override { return 0; }
    int32_t UnlhaSyncArchive(const QByteArray&) override { return -1; }
    void UnlhaSetProtectedFiles(const QStringList&) override {}
    ArchiveMemberList listArchive(const QString&) override { return {2, {}}; }
    MemberWork extractMembers(const QString&, const QString&, const QList<QByteArray>&, bool) override
    {
        return {7, {}, {}};  // UNLHA_BUSY
    }
};

}  // namespace kvr::test
