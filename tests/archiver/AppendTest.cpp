// Adding to an existing archive: in place and crash-safe; replacing members
// of the same name goes through one new file renamed into place; an empty file
// becomes a new archive; two writers of one archive take turns.

#include "ArchiverTestSupport.h"

#include "container/Appender.h"
#include "container/ArchiveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lzh;
using namespace lzh::test;

namespace {

// A file layer that "crashes" at its crashAt-th changing operation: that one
// and every later write, truncate or sync are lost, as when the process dies.
class CrashingFile final : public RandomAccessFile {
public:
    struct Operation {
        enum Kind { Write, Truncate, Sync } kind;
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };

    CrashingFile(RandomAccessFile& inner, std::size_t crashAt) : m_inner(inner), m_crashAt(crashAt) {}

    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) override
    {
        return m_inner.readAt(offset, buffer, size, got);
    }
    bool writeAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) override
    {
        return happen({Operation::Write, offset, size}) && m_inner.writeAt(offset, data, size);
    }
    bool sync() override { return happen({Operation::Sync}) && m_inner.sync(); }
    bool truncate(std::uint64_t size) override { return happen({Operation::Truncate, size}) && m_inner.truncate(size); }
    std::optional<std::uint64_t> size() override { return m_inner.size(); }

    bool crashed() const { return m_log.size() > m_crashAt; }
    const std::vector<Operation>& done() const { return m_done; }

private:
    bool happen(const Operation& operation)
    {
        m_log.push_back(operation);
        if (m_log.size() > m_crashAt)
            return false;
        m_done.push_back(operation);
        return true;
    }

    RandomAccessFile& m_inner;
    std::size_t m_crashAt;
    std::vector<Operation> m_log;
    std::vector<Operation> m_done;
};

std::vector<std::string> memberNames(const std::string& archive)
{
    std::vector<std::string> names;
    for (const ListedMember& member : listThroughApi(archive))
        names.push_back(member.name);
    return names;
}

SourceItem sourceItem(const std::string& path, const std::string& storedName)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    SourceItem item;
    item.path = path;
    item.components = {storedName};
    item.storedName = storedName;
    item.modified = info.st_mtime;
    item.size = static_cast<std::uint64_t>(info.st_size);
    return item;
}

class CrashDuringAppend : public testing::TestWithParam<MemberMethod> {};

TEST_P(CrashDuringAppend, ArchiveStaysValidAtEveryStep)
{
    ScratchDir dir;
    dir.write("one.txt", compressibleBytes(3000, 1));
    dir.write("two.bin", randomBytes(500, 2));
    dir.write("new.txt", compressibleBytes(70000, 3));
    dir.write("newer.bin", randomBytes(40000, 6));
    ASSERT_EQ(
        runUnlha("a - -x0 " + quoted(dir / "old.lzh") + " " + quoted(dir / "one.txt") + " " + quoted(dir / "two.bin"))
            .code,
        UNLHA_OK);
    const Bytes original = readBytes(dir / "old.lzh");
    const std::vector<std::string> before = {"one.txt", "two.bin"};
    const std::vector<std::string> after = {"one.txt", "two.bin", "new.txt", "newer.bin"};

    bool completed = false;
    for (std::size_t crashAt = 0; !completed && crashAt < 200; ++crashAt) {
        SCOPED_TRACE("crash at operation " + std::to_string(crashAt));
        dir.write("work.lzh", original);
        WriteOutcome outcome;
        std::vector<CrashingFile::Operation> done;
        std::uint64_t oldEnd = 0;
        {
            auto file = PosixFile::open(dir / "work.lzh", PosixFile::Mode::ReadWrite);
            ASSERT_TRUE(file);
            const ArchiveScan scan = scanArchive(*file);
            ASSERT_EQ(scan.status, ScanStatus::Ok);
            oldEnd = scan.end;
            CrashingFile crashing(*file, crashAt);
            Progress progress(nullptr, nullptr, nullptr);
            // Two members at once: both land, or neither does.
            MemberAppender appender(crashing, scan.end, AddOptions{GetParam(), Effort::Normal, true});
            WrittenMember written;
            outcome = appender.add(sourceItem(dir / "new.txt", "new.txt"), progress, written);
            if (outcome == WriteOutcome::Ok)
                outcome = appender.add(sourceItem(dir / "newer.bin", "newer.bin"), progress, written);
            if (outcome == WriteOutcome::Ok && !appender.commit())
                outcome = WriteOutcome::WriteError;
            if (outcome != WriteOutcome::Ok)
                appender.abandon();
            completed = !crashing.crashed();
            done = crashing.done();
        }
        const auto names = memberNames(dir / "work.lzh");
        if (completed) {
            EXPECT_EQ(outcome, WriteOutcome::Ok);
            EXPECT_EQ(names, after);
            // The old end marker is the last byte written, after a flush, and is flushed itself.
            ASSERT_GE(done.size(), 3u);
            const auto& last = done[done.size() - 2];
            EXPECT_EQ(last.kind, CrashingFile::Operation::Write);
            EXPECT_EQ(last.offset, oldEnd);
            EXPECT_EQ(last.size, 1u);
            EXPECT_EQ(done[done.size() - 3].kind, CrashingFile::Operation::Sync);
            EXPECT_EQ(done.back().kind, CrashingFile::Operation::Sync);
            // Everything before it lands beyond the old end marker, so no order
            // in which the disk keeps unflushed writes can spoil the old archive.
            for (std::size_t i = 0; i + 2 < done.size(); ++i) {
                if (done[i].kind == CrashingFile::Operation::Write) {
                    EXPECT_GT(done[i].offset, oldEnd) << "write " << i;
                }
            }
        } else {
            EXPECT_NE(outcome, WriteOutcome::Ok);
            // Either nothing changed for a reader, or the members landed whole.
            EXPECT_TRUE(names == before || names == after) << names.size();
        }
        EXPECT_EQ(runUnlha("t " + quoted(dir / "work.lzh")).code, UNLHA_OK);
    }
    EXPECT_TRUE(completed);
}

INSTANTIATE_TEST_SUITE_P(Methods, CrashDuringAppend, testing::Values(MemberMethod::Lh0, MemberMethod::Lh5),
                         [](const auto& row) { return row.param == MemberMethod::Lh0 ? "stored" : "lh5"; });

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

FileIdentity identity(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {info.st_dev, info.st_ino};
}

TEST(Append, NewMemberGoesInPlaceWithoutRewriting)
{
    ScratchDir dir;
    dir.write("a.txt", compressibleBytes(20000, 4));
    dir.write("b.txt", compressibleBytes(9000, 5));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);
    const Bytes before = readBytes(dir / "arc.lzh");
    const FileIdentity first = identity(dir / "arc.lzh");

    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "b.txt")).code, UNLHA_OK);
    const Bytes after = readBytes(dir / "arc.lzh");
    EXPECT_EQ(identity(dir / "arc.lzh").inode, first.inode);
    ASSERT_GT(after.size(), before.size());
    // Everything before the old end marker is untouched.
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 1, after.begin()));
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Append, ArchiveWithoutEndMarkerGainsOne)
{
    ScratchDir dir;
    dir.write("a.txt", std::string("first member"));
    dir.write("b.txt", std::string("second member"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);
    Bytes bytes = readBytes(dir / "arc.lzh");
    ASSERT_EQ(bytes.back(), 0);
    bytes.pop_back();
    dir.write("arc.lzh", bytes);
    ASSERT_EQ(UnlhaGetFileCount((dir / "arc.lzh").c_str()), 1);

    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "b.txt")).code, UNLHA_OK);
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readBytes(dir / "arc.lzh").back(), 0);
    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh")).code, UNLHA_OK);
}

TEST(Replace, SameNameIsReplacedThroughANewFile)
{
    ScratchDir dir;
    dir.write("src/a.txt", std::string("old contents of a"));
    dir.write("src/b.txt", std::string("b stays"));
    dir.write("src/c.txt", std::string("c stays too"));
    const std::string add = "a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "src/") + " ";
    ASSERT_EQ(
        runUnlha(add + quoted(dir / "src/a.txt") + " " + quoted(dir / "src/b.txt") + " " + quoted(dir / "src/c.txt"))
            .code,
        UNLHA_OK);
    const FileIdentity before = identity(dir / "arc.lzh");

    const Bytes newContents = compressibleBytes(12345, 9);
    dir.write("src/b.txt", newContents);
    ASSERT_EQ(runUnlha(add + quoted(dir / "src/b.txt")).code, UNLHA_OK);
    EXPECT_NE(identity(dir / "arc.lzh").inode, before.inode);
    // Same members, same order; the replaced one holds the new bytes.
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    ASSERT_EQ(runUnlha("e - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(dir / "out/b.txt"), newContents);
    EXPECT_EQ(readBytes(dir / "out/a.txt"), bytesOf("old contents of a"));
    EXPECT_EQ(readBytes(dir / "out/c.txt"), bytesOf("c stays too"));
    // No temporary file is left beside the archive.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3u);  // src, arc.lzh, out
}

// Bytes this process has handed to write() and its kind so far, whatever the
// file system does with them.
std::uint64_t bytesWritten()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

// A folder of `count` small text files in folders of 25, src/dN/fN.txt,
// each different with every `round`.
void writeFolder(const ScratchDir& dir, int count, std::uint32_t round, const std::string& prefix = "f")
{
    for (int i = 0; i < count; ++i)
        dir.write("src/d" + std::to_string(i / 25) + "/" + prefix + std::to_string(i) + ".txt",
                  compressibleBytes(1500 + static_cast<std::size_t>(i % 7) * 300,
                                    round * 1000 + static_cast<std::uint32_t>(i)));
}

// Every file below src/ is in the extracted folder `out` with the same bytes.
void expectSameTree(const ScratchDir& dir, const std::string& out)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "src")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string relative = std::filesystem::relative(entry.path(), dir / "src").string();
        EXPECT_EQ(readBytes(out + "/" + relative), readBytes(entry.path().string())) << relative;
    }
    EXPECT_GT(files, 0u);
}

// One "a" that replaces many members and adds some writes the archive once:
// each replaced member where it stood, the new ones after the old, every
// name once, and every member reads back right through the library and lhasa.
TEST(Update, ManyMembersAreReplacedInOnePass)
{
    constexpr int kOld = 300;
    constexpr int kAdded = 20;
    ScratchDir dir;
    writeFolder(dir, kOld, 1);
    const std::string add = "a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "src/");
    ASSERT_EQ(runUnlha(add).code, UNLHA_OK);
    const std::vector<std::string> before = memberNames(dir / "arc.lzh");
    ASSERT_GE(before.size(), static_cast<std::size_t>(kOld));

    writeFolder(dir, kOld, 2);
    writeFolder(dir, kAdded, 3, "new");
    const std::uint64_t writtenBefore = bytesWritten();
    const RunResult result = runUnlha(add);
    const std::uint64_t written = bytesWritten() - writtenBefore;
    ASSERT_EQ(result.code, UNLHA_OK) << result.output;
    const std::uint64_t archiveSize = std::filesystem::file_size(dir / "arc.lzh");
    // Once: a rewrite per replaced member would write it some 150 times.
    EXPECT_LE(written, archiveSize + archiveSize / 4);

    const std::vector<std::string> after = memberNames(dir / "arc.lzh");
    ASSERT_EQ(after.size(), before.size() + kAdded);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    std::vector<std::string> sorted = after;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (std::size_t i = before.size(); i < after.size(); ++i)
        EXPECT_NE(after[i].find("/new"), std::string::npos) << after[i];

    EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh")).code, UNLHA_OK);
    ASSERT_EQ(runUnlha("e - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    expectSameTree(dir, dir / "out");
    if (havePeer("lhasa")) {
        std::string output;
        std::filesystem::create_directories(dir / "lhasa");
        EXPECT_EQ(
            runShell("cd " + quoted(dir / "lhasa") + " && lhasa xq " + quoted(dir / "arc.lzh") + " 2>&1", &output), 0)
            << output;
        expectSameTree(dir, dir / "lhasa");
    }
}

// The new file cannot grow past half the old archive's size, as on a disk
// that fills up: the update fails, the archive stays as it was, nothing is
// left beside it, and the same update succeeds once there is room.
TEST(Update, FailureMidwayLeavesTheOldArchive)
{
    ScratchDir dir;
    writeFolder(dir, 100, 1);
    const std::string add = "a - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "src/");
    ASSERT_EQ(runUnlha(add).code, UNLHA_OK);
    const Bytes before = readBytes(dir / "arc.lzh");
    writeFolder(dir, 100, 2);

    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit unlimited = limit;
    limit.rlim_cur = before.size() / 2;
    // Past the limit a write fails with EFBIG instead of ending the process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const RunResult failed = runUnlha(add);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(failed.code, UNLHA_CANNOT_WRITE) << failed.output;
    EXPECT_EQ(readBytes(dir / "arc.lzh"), before);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"arc.lzh", "src"}));

    ASSERT_EQ(runUnlha(add).code, UNLHA_OK);
    ASSERT_EQ(runUnlha("e - -x1r1 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    expectSameTree(dir, dir / "out");
}

// Sets the CPUs this thread (and the threads it starts) may run on for its
// lifetime: the library sizes its workers by them.
class PinnedCpus {
public:
    explicit PinnedCpus(int count)
    {
        ::sched_getaffinity(0, sizeof m_before, &m_before);
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        ::sched_setaffinity(0, sizeof pinned, &pinned);
    }
    ~PinnedCpus() { ::sched_setaffinity(0, sizeof m_before, &m_before); }
    PinnedCpus(const PinnedCpus&) = delete;
    PinnedCpus& operator=(const PinnedCpus&) = delete;

private:
    cpu_set_t m_before{};
};

// A folder's members are packed on several cores at once, written in order:
// the archive is the one a single core writes, byte for byte, whatever mix
// of small, long (shared out by the codec), stored and empty files it holds.
TEST(FolderAdd, SameArchiveOnOneCoreAndOnAll)
{
    ScratchDir dir;
    writeFolder(dir, 120, 1);
    dir.write("src/d1/long.txt", compressibleBytes(3 * 1024 * 1024 + 5, 77));
    dir.write("src/d2/noise.bin", randomBytes(70000, 78));
    dir.write("src/d2/empty.txt", std::string());
    dir.write("src/d3/one.txt", std::string("1"));
    for (const char* method : {"-x1r1o5", "-x1r1o7z"}) {
        SCOPED_TRACE(method);
        const auto add = [&](const std::string& archive) {
            return runUnlha(std::string("a - ") + method + " " + quoted(dir / archive) + " " + quoted(dir / "src/"));
        };
        {
            const PinnedCpus one(1);
            ASSERT_EQ(add("one.lzh").code, UNLHA_OK);
        }
        const RunResult all = add("all.lzh");
        ASSERT_EQ(all.code, UNLHA_OK) << all.output;
        EXPECT_EQ(readBytes(dir / "all.lzh"), readBytes(dir / "one.lzh"));
        std::filesystem::remove_all(dir / "out");
        ASSERT_EQ(runUnlha("e - -x1r1 " + quoted(dir / "all.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
        expectSameTree(dir, dir / "out");
        std::filesystem::remove(dir / "one.lzh");
        std::filesystem::remove(dir / "all.lzh");
    }
}

// Of two files under one stored name the later one lands; one that cannot be
// read by its turn leaves the file before it, or the member it would have
// replaced, in its place.
TEST(Update, UnreadableFileLeavesTheOneBeforeIt)
{
    ScratchDir dir;
    dir.write("old/x.txt", std::string("old x"));
    dir.write("old/b.txt", std::string("old b"));
    dir.write("new/x.txt", std::string("new x"));
    dir.write("new/b.txt", std::string("new b"));
    dir.write("one/a.txt", std::string("a from one"));
    dir.write("two/a.txt", std::string("a from two"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "old/x.txt") + " "
                       + quoted(dir / "old/b.txt"))
                  .code,
              UNLHA_OK);

    // Once x.txt is begun, new/b.txt and two/a.txt are gone. One core: the
    // files are packed in turn, none before x.txt.
    struct Vanishing {
        std::vector<std::string> paths;
    } vanishing{{dir / "new/b.txt", dir / "two/a.txt"}};
    UnlhaSetProgressCallback(
        [](HWND, const char* member, uint64_t, uint64_t, void* context) -> int32_t {
            if (std::string(member).ends_with("new/x.txt"))
                for (const std::string& path : static_cast<Vanishing*>(context)->paths)
                    ::unlink(path.c_str());
            return 0;
        },
        &vanishing);
    RunResult result;
    {
        const PinnedCpus one(1);
        result =
            runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "new/x.txt") + " "
                     + quoted(dir / "new/b.txt") + " " + quoted(dir / "one/a.txt") + " " + quoted(dir / "two/a.txt"));
    }
    UnlhaSetProgressCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, UNLHA_CANNOT_READ_SOURCE) << result.output;

    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"x.txt", "b.txt", "a.txt"}));
    ASSERT_EQ(runUnlha("e - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(dir / "out/x.txt"), bytesOf("new x"));
    EXPECT_EQ(readBytes(dir / "out/b.txt"), bytesOf("old b"));
    EXPECT_EQ(readBytes(dir / "out/a.txt"), bytesOf("a from one"));
}

// A durable archive is synced on a second thread while members longer than
// a few MiB are written; the archive must come out whole each way it is written.
TEST(Append, LongMembersAreWrittenWhileTheArchiveSyncs)
{
    constexpr std::size_t kLong = 9u << 20;  // past the step between background syncs twice
    struct Case {
        const char* name;
        bool existing;   // the archive holds a.bin (the short one) first
        bool replacing;  // the long file goes in under the name a member has
    };
    for (const Case& row :
         {Case{"new archive", false, false}, Case{"appended", true, false}, Case{"replacing a member", true, true}}) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        dir.write("src/a.bin", std::string("short first"));
        const std::string add = "a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "src/") + " ";
        if (row.existing) {
            ASSERT_EQ(runUnlha(add + quoted(dir / "src/a.bin")).code, UNLHA_OK);
        }
        // Random bytes are stored, so the copy is quick even in a sanitizer build.
        const Bytes contents = randomBytes(kLong, 21);
        const std::string name = row.replacing ? "a.bin" : "b.bin";
        dir.write("src/" + name, contents);
        ASSERT_EQ(runUnlha(add + quoted(dir / ("src/" + name))).code, UNLHA_OK);
        EXPECT_EQ(runUnlha("t " + quoted(dir / "arc.lzh")).code, UNLHA_OK);
        ASSERT_EQ(runUnlha("e - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
        EXPECT_EQ(readBytes(dir / ("out/" + name)), contents);
        if (row.existing && !row.replacing) {
            EXPECT_EQ(readBytes(dir / "out/a.bin"), bytesOf("short first"));
        }
    }
}

TEST(Append, NonArchiveIsNotTouched)
{
    ScratchDir dir;
    dir.write("notes.lzh", std::string("this is a text file, not an archive"));
    dir.write("a.txt", std::string("a"));
    const RunResult result = runUnlha("a - -x0 " + quoted(dir / "notes.lzh") + " " + quoted(dir / "a.txt"));
    EXPECT_EQ(result.code, UNLHA_ARCHIVE_NOT_FOUND);
    EXPECT_EQ(readBytes(dir / "notes.lzh"), bytesOf("this is a text file, not an archive"));
}

// Check-in claims an archive's name by creating the file, empty, before its
// first "a": that file becomes the archive, and stays when nothing could be added.
TEST(Append, EmptyFileBecomesANewArchive)
{
    ScratchDir dir;
    dir.write("claimed.lzh", std::string());
    dir.write("a.txt", compressibleBytes(40000, 6));
    EXPECT_EQ(runUnlha("a - -x0 " + quoted(dir / "claimed.lzh") + " " + quoted(dir / "missing.txt")).code,
              UNLHA_CANNOT_READ_SOURCE);
    EXPECT_TRUE(exists(dir / "claimed.lzh"));
    const FileIdentity claimed = identity(dir / "claimed.lzh");

    const RunResult result = runUnlha("a - -x0 " + quoted(dir / "claimed.lzh") + " " + quoted(dir / "a.txt"));
    ASSERT_EQ(result.code, UNLHA_OK) << result.output;
    EXPECT_EQ(identity(dir / "claimed.lzh").inode, claimed.inode);
    EXPECT_EQ(memberNames(dir / "claimed.lzh"), std::vector<std::string>{"a.txt"});
    ASSERT_EQ(runUnlha("e - -x0 " + quoted(dir / "claimed.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    EXPECT_EQ(readBytes(dir / "out/a.txt"), readBytes(dir / "a.txt"));
}

// Another program's writer, as the library sees it: an exclusive flock on the
// archive through a descriptor of its own.
class OtherWriter {
public:
    explicit OtherWriter(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC))
    {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + path);
    }
    ~OtherWriter() { ::close(m_fd); }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    void release() { ::flock(m_fd, LOCK_UN); }

private:
    int m_fd;
};

TEST(WriterLock, SecondWriterWaitsForTheFirst)
{
    ScratchDir dir;
    dir.write("a.txt", std::string("first"));
    dir.write("b.txt", std::string("second"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);

    OtherWriter other(dir / "arc.lzh");
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.release();
    });
    const RunResult result = runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "b.txt"));
    releaser.join();
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(WriterLock, WriterHeldTooLongMakesTheCommandBusy)
{
    ScratchDir dir;
    dir.write("a.txt", std::string("first"));
    dir.write("b.txt", std::string("second"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);
    const Bytes before = readBytes(dir / "arc.lzh");

    OtherWriter other(dir / "arc.lzh");
    const RunResult result = runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "b.txt"));
    EXPECT_EQ(result.code, UNLHA_BUSY);
    EXPECT_NE(result.output.find("being written by another program"), std::string::npos) << result.output;
    EXPECT_EQ(readBytes(dir / "arc.lzh"), before);
}

// A writer that waited while the first one replaced the archive by a new file
// must write into that new file, not into the old one nobody reads.
TEST(WriterLock, LockIsOnTheFileAtThePathOnceHeld)
{
    ScratchDir dir;
    dir.write("arc.lzh", std::string());
    OtherWriter other(dir / "arc.lzh");
    std::thread replacer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dir.write("arc.lzh.new", std::string());
        std::filesystem::rename(dir / "arc.lzh.new", dir / "arc.lzh");
        other.release();
    });
    PosixFile::LockOutcome outcome;
    bool created = true;
    auto file = PosixFile::openLocked(dir / "arc.lzh", std::chrono::seconds(5), outcome, created);
    replacer.join();
    ASSERT_TRUE(file);
    EXPECT_EQ(outcome, PosixFile::LockOutcome::Locked);
    EXPECT_FALSE(created);
    struct stat held {};
    ASSERT_EQ(::fstat(file->descriptor(), &held), 0);
    EXPECT_EQ(held.st_ino, identity(dir / "arc.lzh").inode);
}

// Two programs adding to one archive at once (and one replacing a member
// meanwhile): every member lands whole.
TEST(WriterLock, ConcurrentWritersKeepEveryMember)
{
    ScratchDir dir;
    dir.write("seed.txt", std::string("old seed"));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "seed.txt")).code, UNLHA_OK);
    dir.write("seed.txt", compressibleBytes(1024 * 1024, 10));
    for (int i = 0; i < 3; ++i)
        dir.write("big" + std::to_string(i) + ".txt",
                  compressibleBytes(3 * 512 * 1024, static_cast<std::uint32_t>(11 + i)));
    // Stored members (-o0): each writer holds the lock only for a copy, so the
    // four stay far inside the writer wait even in a sanitizer build on a busy
    // machine, and a writer that still gave up says so instead of leaving a
    // member out unexplained.
    std::string script = "cd " + quoted(dir.path()) + " && {";
    for (const char* file : {"big0.txt", "seed.txt", "big1.txt", "big2.txt"})
        script += " { " + quoted(KAVRUN_LHA_TOOL) + " a -x0 -o0 arc.lzh " + file + " >/dev/null || echo " + file
            + " >>failed-writers; } &";
    script += " wait; }";
    ASSERT_EQ(runShell(script), 0);
    const Bytes failed = readBytes(dir / "failed-writers");
    EXPECT_TRUE(failed.empty()) << "writers that gave up: " << std::string(failed.begin(), failed.end());

    std::vector<std::string> names = memberNames(dir / "arc.lzh");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big0.txt", "big1.txt", "big2.txt", "seed.txt"}));
    ASSERT_EQ(runUnlha("e - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/")).code, UNLHA_OK);
    for (const char* file : {"big0.txt", "seed.txt", "big1.txt", "big2.txt"})
        EXPECT_EQ(readBytes(dir / (std::string("out/") + file)), readBytes(dir / file)) << file;
}

}  // namespace

TEST(Append, DeferredSyncKeepsTheOrderWithoutFlushes)
{
    ScratchDir dir;
    dir.write("a.txt", compressibleBytes(20000, 7));
    dir.write("b.txt", compressibleBytes(9000, 8));
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);
    auto file = PosixFile::open(dir / "arc.lzh", PosixFile::Mode::ReadWrite);
    ASSERT_TRUE(file);
    const ArchiveScan scan = scanArchive(*file);
    CrashingFile recording(*file, SIZE_MAX);
    Progress progress(nullptr, nullptr, nullptr);
    MemberAppender appender(recording, scan.end, AddOptions{MemberMethod::Lh5, Effort::Normal, false});
    WrittenMember written;
    ASSERT_EQ(appender.add(sourceItem(dir / "b.txt", "b.txt"), progress, written), WriteOutcome::Ok);
    ASSERT_TRUE(appender.commit());
    file.reset();

    const auto& done = recording.done();
    EXPECT_TRUE(std::none_of(done.begin(), done.end(),
                             [](const auto& operation) { return operation.kind == CrashingFile::Operation::Sync; }));
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().offset, scan.end);  // the old end marker still goes last
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(Append, SyncArchiveNeedsAnArchiveFile)
{
    ScratchDir dir;
    dir.write("a.txt", std::string("first member"));
    const int16_t previous = UnlhaSetDeferredSync(1);
    EXPECT_EQ(UnlhaSetDeferredSync(1), 1);
    ASSERT_EQ(runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "a.txt")).code, UNLHA_OK);
    UnlhaSetDeferredSync(previous);
    EXPECT_EQ(UnlhaSyncArchive((dir / "arc.lzh").c_str()), UNLHA_OK);
    EXPECT_EQ(UnlhaSyncArchive((dir / "missing.lzh").c_str()), UNLHA_ARCHIVE_NOT_FOUND);
    EXPECT_EQ(memberNames(dir / "arc.lzh"), (std::vector<std::string>{"a.txt"}));
}
