#pragma once
// The program's view of the archiver library: the ten calls it makes, behind
// an interface so tests can make the library busy, old or failing and see
// which calls were made. LibraryArchiver forwards to the real library.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kvr {

class Prompter;

class ArchiverApi {
public:
    virtual ~ArchiverApi();

    virtual int16_t UnlhaGetRunning() = 0;
    virtual int16_t UnlhaGetVersion() = 0;
    virtual int16_t UnlhaGetBackGroundMode() = 0;
    virtual int16_t UnlhaSetBackGroundMode(int16_t mode) = 0;
    // commandLine is code page 932; output receives the library's report.
    virtual int32_t Unlha(void* window, const QByteArray& commandLine, QByteArray& output) = 0;
    virtual int32_t UnlhaGetFileCount(const QByteArray& archivePath) = 0;
    virtual void* UnlhaOpenArchive(void* window, const QByteArray& archivePath, uint32_t mode) = 0;
    // Fill `path` with the member's path name field (code page 932, up to the
    // 513-byte record's NUL); the results are those of the library.
    virtual int32_t UnlhaFindFirst(void* archive, const QByteArray& pattern, QByteArray& path) = 0;
    virtual int32_t UnlhaFindNext(void* archive, QByteArray& path) = 0;
    virtual int32_t UnlhaCloseArchive(void* archive) = 0;
};

}  // namespace kvr
