#pragma once
// The archiver the program uses: every call goes to Kavrun's LZH library
// (Unlha.h). While Unlha() runs, the library's overwrite question goes to the
// overwrite prompter and its progress to the progress listener (ArchiverApi).

#include "ArchiverApi.h"

namespace kvr {

class LibraryArchiver : public ArchiverApi {
public:
    explicit LibraryArchiver(Prompter* overwritePrompter = nullptr);

    int16_t UnlhaGetRunning() override;
    int16_t UnlhaGetVersion() override;
    int16_t UnlhaGetBackGroundMode() override;
    int16_t UnlhaSetBackGroundMode(int16_t mode) override;
    int32_t Unlha(const QByteArray& commandLine, ArchiverReport& report) override;
    int32_t UnlhaGetFileCount(const QByteArray& archivePath) override;
    void* UnlhaOpenArchive(const QByteArray& archivePath, uint32_t mode) override;
    int32_t UnlhaFindFirst(void* archive, const QByteArray& pattern, QByteArray& path) override;
    int32_t UnlhaFindNext(void* archive, QByteArray& path) override;
    int32_t UnlhaCloseArchive(void* archive) override;
    int32_t UnlhaCheckArchive(const QByteArray& archivePath) override;
    int16_t UnlhaSetDeferredSync(int16_t on) override;
    int32_t UnlhaSyncArchive(const QByteArray& archivePath) override;
    void UnlhaSetProtectedFiles(const QStringList& paths) override;
    ArchiveMemberList listArchive(const QString& archivePath) override;
    MemberWork extractMembers(const QString& archivePath, const QString& destination,
                              const QList<QByteArray>& storedNames, bool keepFolders) override;

private:
    // The library's callbacks, which reach askOverwrite and reportProgress.
    friend struct LibraryCallbacks;
};

}  // namespace kvr
