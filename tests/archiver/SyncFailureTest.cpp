// A write error the disk reports to the sync that runs on a durable archive's
// own thread while members are written. Linux tells such an error to one sync
// only, so the sync that ends the command succeeds: the command must still
// fail, and the archive stay as it was. This program replaces fdatasync, which
// only that thread calls, so it runs alone.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace lzh::test;

// While set, the next fdatasync fails as a disk that lost the pages it wrote.
std::atomic<bool> g_failNextSync{false};

}  // namespace

extern "C" int fdatasync(int fd)
{
    if (g_failNextSync.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

TEST(BackgroundSync, WriteErrorItHearsFailsTheCommandAndLeavesTheArchive)
{
    // Random bytes are stored, so the copy is quick even in a sanitizer build;
    // 20 MiB ask the thread for a sync five times.
    constexpr std::size_t kLong = 20u << 20;
    struct Case {
        const char* name;
        bool existing;   // the archive holds a.bin (the short one) first
        bool replacing;  // the long file goes in under the name a member has: through a new file
    };
    for (const Case& row :
         {Case{"new archive", false, false}, Case{"appended", true, false}, Case{"replacing a member", true, true}}) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        const std::string archive = dir / "arc.lzh";
        dir.write("src/a.bin", std::string("short first"));
        const std::string add = "a - -x1r0 " + quoted(archive) + " " + quoted(dir / "src/") + " ";
        if (row.existing) {
            ASSERT_EQ(runUnlha(add + quoted(dir / "src/a.bin")).code, UNLHA_OK);
        }
        const Bytes before = row.existing ? readBytes(archive) : Bytes();
        const std::string name = row.replacing ? "a.bin" : "b.bin";
        dir.write("src/" + name, randomBytes(kLong, 33));

        g_failNextSync = true;
        const RunResult run = runUnlha(add + quoted(dir / ("src/" + name)));
        const bool heard = !g_failNextSync.exchange(false);
        ASSERT_TRUE(heard) << "no sync ran on the archive's thread";
        EXPECT_EQ(run.code, UNLHA_CANNOT_WRITE) << run.output;
        if (row.existing) {
            EXPECT_EQ(readBytes(archive), before);
        } else {
            EXPECT_FALSE(exists(archive));
        }
    }
}

}  // namespace
