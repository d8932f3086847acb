#include "container/File.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lzh {

// Runs fdatasync on its own thread whenever asked; asks while one runs are
// taken as one.
class PosixFile::BackgroundSync {
public:
    explicit BackgroundSync(int fd) : m_fd(fd) {}
    ~BackgroundSync()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();  // before the descriptor is closed
    }
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    void ask()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    return;  // no thread to spare: sync() does it all
                }
            }
            m_asked = true;
        }
        m_wake.notify_one();
    }

    // Waits for a sync under way and drops one asked for (the caller syncs
    // next); false when one of them failed. Linux tells a write error to one
    // sync only, so one seen here must fail the caller's sync too.
    bool settle()
    {
        std::unique_lock lock(m_mutex);
        m_asked = false;
        m_idle.wait(lock, [&] { return !m_running; });
        return !m_failed;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_asked; });
            if (m_stop)
                return;
            m_asked = false;
            m_running = true;
            lock.unlock();
            const bool ok = ::fdatasync(m_fd) == 0;
            lock.lock();
            m_running = false;
            m_failed = m_failed || !ok;
            m_idle.notify_all();
        }
    }

    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_asked = false;
    bool m_running = false;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread;
};

PosixFile::PosixFile(int fd) : m_fd(fd) {}

void PosixFile::syncWhileWriting()
{
    if (!m_background)
        m_background = std::make_unique<BackgroundSync>(m_fd);
}

namespace {

thread_local int t_firstWriteError = 0;

// Keeps the first: a cleanup after the failure may fail again for a lesser reason.
void noteWriteError()
{
    if (t_firstWriteError == 0)
        t_firstWriteError = errno;
}

}  // namespace

int firstWriteError()
{
    return t_firstWriteError;
}

void clearFirstWriteError()
{
    t_firstWriteError = 0;
}

std::unique_ptr<PosixFile> PosixFile::open(const std::string& path, Mode mode, unsigned permissions)
{
    return openAt(AT_FDCWD, path, mode, permissions);
}

std::unique_ptr<PosixFile> PosixFile::openAt(int directory, const std::string& name, Mode mode, unsigned permissions)
{
    int flags = O_CLOEXEC;
    switch (mode) {
        case Mode::Read:
            flags |= O_RDONLY;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR;
            break;
        // O_NOFOLLOW: a temporary name that someone turned into a link is not written through.
        case Mode::CreateExclusive:
            flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
    }
    if (directory != AT_FDCWD)
        flags |= O_NOFOLLOW;
    const int fd = ::openat(directory, name.c_str(), flags, permissions);
    if (fd < 0) {
        if (mode != Mode::Read)
            noteWriteError();
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    return std::unique_ptr<PosixFile>(new PosixFile(fd));
}

std::unique_ptr<PosixFile> PosixFile::openLocked(const std::string& path, std::chrono::milliseconds wait,
                                                 LockOutcome& outcome, bool& created)
{
    using Clock = std::chrono::steady_clock;
    // How often a held lock is tried again: short against the time a member takes to write.
    constexpr auto kRetry = std::chrono::milliseconds(20);
    const auto deadline = Clock::now() + wait;
    outcome = LockOutcome::Failed;
    for (;;) {
        created = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            created = true;
        else if (errno == EEXIST)
            fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // Removed between the two opens: its writer gave it up; try again.
            if (errno == ENOENT && Clock::now() < deadline)
                continue;
            noteWriteError();
            return nullptr;
        }
        struct stat held {};
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return nullptr;
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR)
               && Clock::now() < deadline)
            std::this_thread::sleep_for(kRetry);
        if (locked != 0) {
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK || lockError == EINTR)
                outcome = LockOutcome::Busy;
            errno = lockError;
            return nullptr;
        }
        struct stat atPath {};
        if (::stat(path.c_str(), &atPath) == 0 && atPath.st_dev == held.st_dev && atPath.st_ino == held.st_ino) {
            outcome = LockOutcome::Locked;
            return std::unique_ptr<PosixFile>(new PosixFile(fd));
        }
        // Replaced or removed while we waited: the lock is on a file nobody reads.
        ::close(fd);
        if (Clock::now() >= deadline) {
            outcome = LockOutcome::Busy;
            return nullptr;
        }
    }
}

PosixFile::~PosixFile()
{
    m_background.reset();
    ::close(m_fd);
}

bool PosixFile::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(m_fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixFile::writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            noteWriteError();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Starts the disk writes of what is written so far without waiting for
    // them, so that the sync at the end of a command finds little left to
    // do and the disk works while the encoder does.
    m_unstarted += size;
    if (m_unstarted >= kWritebackBytes) {
        m_unstarted = 0;
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (m_background)
            m_background->ask();
    }
    return true;
}

bool PosixFile::sync()
{
    const bool earlierOk = !m_background || m_background->settle();
    const bool synced = ::fsync(m_fd) == 0;
    if (!synced)
        noteWriteError();
    else if (!earlierOk && t_firstWriteError == 0)
        t_firstWriteError = EIO;
    return synced && earlierOk;
}

bool PosixFile::truncate(std::uint64_t size)
{
    return ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
}

std::optional<std::uint64_t> PosixFile::size()
{
    struct stat info {};
    if (fstat(m_fd, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool readExactly(RandomAccessFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size)
{
    std::size_t got = 0;
    return file.readAt(offset, buffer, size, got) && got == size;
}

bool syncDirectory(const std::string& directory)
{
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

std::string randomSuffix()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".kvtmp";
    std::uint64_t value = generator();
    for (int i = 0; i < 8; ++i, value /= 36)
        suffix += digits[value % 36];
    return suffix;
}

}  // namespace

std::string temporaryPathBeside(const std::string& path)
{
    return path + randomSuffix();
}

std::string temporaryName()
{
    return randomSuffix();
}

std::string parentDirectory(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isDirectoryPath(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace lzh
