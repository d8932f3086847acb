#pragma once
// The file layer the container reads and writes archives through. Appending
// works on this interface so tests can put a layer in between that fails after
// a number of operations and shows what a crash at that moment leaves on disk.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lzh {

class RandomAccessFile {
public:
    virtual ~RandomAccessFile() = default;
    // Reads up to size bytes at offset; `got` is smaller than size only at the end of the file.
    virtual bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) = 0;
    virtual bool writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) = 0;
    virtual bool sync() = 0;
    virtual bool truncate(std::uint64_t size) = 0;
    virtual std::optional<std::uint64_t> size() = 0;
};

class PosixFile final : public RandomAccessFile {
public:
    enum class Mode { Read, ReadWrite, CreateExclusive };
    // Empty when the file cannot be opened; errno tells why.
    static std::unique_ptr<PosixFile> open(const std::string& path, Mode mode, unsigned permissions = 0644);
    // The same for a name in the directory open as `directory`; the name is
    // never followed when it is a symbolic link.
    static std::unique_ptr<PosixFile> openAt(int directory, const std::string& name, Mode mode,
                                             unsigned permissions = 0644);

    enum class LockOutcome { Locked, Busy, Failed };
    // Opens the archive at path for writing, creating it empty when it is
    // missing (`created` tells), and holds an exclusive flock on it until the
    // file is closed, so two writers (two programs on one shared folder) never
    // write it at once. Waits up to `wait` for another writer, then gives Busy.
    // The file returned is the one at path once the lock is held: the writer
    // before may have renamed a new file into place meanwhile.
    static std::unique_ptr<PosixFile> openLocked(const std::string& path, std::chrono::milliseconds wait,
                                                 LockOutcome& outcome, bool& created);
    ~PosixFile() override;

    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) override;
    bool writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override;
    bool sync() override;
    bool truncate(std::uint64_t size) override;
    std::optional<std::uint64_t> size() override;
    int descriptor() const { return m_fd; }

    // For a file that is synced before the command ends: from here on, a
    // thread of its own syncs what is written every kWritebackBytes, so the
    // disk's flushes overlap the writing. A flush takes time in proportion to
    // the bytes written since the one before (50 ms for 40 MB on a virtual
    // disk), and sync() would otherwise wait for all of it at the end.
    void syncWhileWriting();

private:
    static constexpr std::uint64_t kWritebackBytes = 4u << 20;
    class BackgroundSync;

    explicit PosixFile(int fd);
    int m_fd;
    std::uint64_t m_unstarted = 0;  // bytes written since the disk writes were last started
    std::unique_ptr<BackgroundSync> m_background;
};

// Reads exactly size bytes at offset; false on an error or a short file.
// The first errno a write, a sync or the creation of a file met on this
// thread since clearFirstWriteError(): what Unlha() hands its caller as the
// system's reason for UNLHA_CANNOT_WRITE (no space left, no permission).
int firstWriteError();
void clearFirstWriteError();

bool readExactly(RandomAccessFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size);

// Makes a rename or a new file in `directory` durable.
bool syncDirectory(const std::string& directory);

// A name for a temporary file beside `path` ("<path>.kvtmp<random>").
std::string temporaryPathBeside(const std::string& path);
// A short name for a temporary file (".kvtmp<random>"), so that it fits a
// folder whatever the length of the name it will be renamed to.
std::string temporaryName();

std::string parentDirectory(const std::string& path);

// True when path names a directory, following symbolic links.
bool isDirectoryPath(const std::string& path);

}  // namespace lzh
