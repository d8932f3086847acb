// Memory running out while a worker thread packs a chunk of a long file: the
// command fails naming the file and the cause, the archive stays as it was
// before the command, and the library takes the next command; while a member
// unpacks, nothing is left in the destination. This program
// replaces operator new (every form but the aligned ones, which no encoder
// uses) so that, while armed, every allocation off the main thread fails, as
// it would on a machine out of memory (or every allocation from a size on);
// it runs alone, as its own executable, so no other test meets that.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

namespace {

std::atomic<bool> g_failOffTheMainThread{false};
// While below SIZE_MAX, every allocation of at least this many bytes fails, on any thread.
std::atomic<std::size_t> g_failFrom{SIZE_MAX};
// Static initialisation runs on the main thread, which also runs the tests.
const std::thread::id g_mainThread = std::this_thread::get_id();

void* allocate(std::size_t size)
{
    if (g_failOffTheMainThread.load(std::memory_order_relaxed) && std::this_thread::get_id() != g_mainThread)
        throw std::bad_alloc();
    if (size >= g_failFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept
{
    return operator new(size, nothrow);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

namespace fs = std::filesystem;
using namespace lzh::test;

// Over two chunks of input: packed by the worker threads.
constexpr std::size_t kLongFileBytes = 5u << 20;

class Armed {
public:
    Armed() { g_failOffTheMainThread = true; }
    ~Armed() { g_failOffTheMainThread = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(std::size_t from) { g_failFrom = from; }
    ~LargeAllocationsFail() { g_failFrom = SIZE_MAX; }
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

std::vector<std::string> filesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct MemoryCase {
    const char* name;
    const char* before;  // the archive before the command: "none", "other" (a.txt) or "same" (long.txt, short)
    const char* method;  // the command's switches
};

void PrintTo(const MemoryCase& row, std::ostream* out)
{
    *out << row.name;
}

class OutOfMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(OutOfMemory, InAWorkerFailsTheFileAndLeavesTheArchiveAsItWas)
{
    const MemoryCase& row = GetParam();
    ScratchDir dir;
    const std::string archive = dir / "arc.lzh";
    const std::string before = row.before;
    dir.write("a.txt", std::string("a small file"));
    dir.write("long.txt", before == "same" ? bytesOf("short first") : Bytes());
    if (before != "none") {
        const std::string first = before == "same" ? "long.txt" : "a.txt";
        ASSERT_EQ(runUnlha("a " + quoted(archive) + " " + quoted(dir / first)).code, UNLHA_OK);
    }
    const Bytes archiveBefore = before == "none" ? Bytes() : readBytes(archive);
    const std::vector<std::string> filesBefore = filesIn(dir.path());
    dir.write("long.txt", compressibleBytes(kLongFileBytes, 11));

    RunResult failed;
    {
        Armed armed;
        failed = runUnlha(std::string("a ") + row.method + " " + quoted(archive) + " " + quoted(dir / "long.txt"));
    }

    EXPECT_EQ(failed.code, UNLHA_CANNOT_WRITE) << failed.output;
    EXPECT_NE(failed.output.find("long.txt not added: out of memory"), std::string::npos) << failed.output;
    if (before == "none") {
        EXPECT_FALSE(exists(archive)) << "the archive this command made goes with its only file";
    } else {
        EXPECT_EQ(readBytes(archive), archiveBefore);
    }
    EXPECT_EQ(filesIn(dir.path()), filesBefore) << "no temporary file left";
    // The library is free again, and the same file goes in once memory is there.
    const RunResult again =
        runUnlha(std::string("a ") + row.method + " " + quoted(archive) + " " + quoted(dir / "long.txt"));
    EXPECT_EQ(again.code, UNLHA_OK) << again.output;
    const std::vector<ListedMember> members = listThroughApi(archive);
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members.back().name, "long.txt");
    EXPECT_EQ(members.back().originalSize, kLongFileBytes);
    EXPECT_EQ(runUnlha("t " + quoted(archive)).code, UNLHA_OK);
}

// Memory running out while a member unpacks (the decoder's buffers): the command fails, and the member's
// half-written temporary file does not stay behind in the destination.
TEST(OutOfMemoryWhileExtracting, LeavesNothingInTheDestination)
{
    ScratchDir dir;
    const std::string archive = dir / "arc.lzh";
    const Bytes contents = compressibleBytes(300000, 5);
    dir.write("doc.txt", contents);
    ASSERT_EQ(runUnlha("a " + quoted(archive) + " " + quoted(dir / "doc.txt")).code, UNLHA_OK);
    fs::create_directories(dir / "out");

    RunResult failed;
    {
        LargeAllocationsFail armed(16 * 1024);
        failed = runUnlha("e " + quoted(archive) + " " + quoted(dir / "out/"));
    }

    // Not "bad data": the archive is sound, and a caller would call it damaged.
    EXPECT_EQ(failed.code, UNLHA_CANNOT_WRITE) << failed.output;
    EXPECT_NE(failed.output.find("out of memory"), std::string::npos) << failed.output;
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>());
    const RunResult again = runUnlha("e " + quoted(archive) + " " + quoted(dir / "out/"));
    EXPECT_EQ(again.code, UNLHA_OK) << again.output;
    EXPECT_EQ(readBytes(dir / "out/doc.txt"), contents);
}

INSTANTIATE_TEST_SUITE_P(Archives, OutOfMemory,
                         testing::Values(MemoryCase{"NewArchive", "none", "-o5"},
                                         MemoryCase{"AppendedToAnArchive", "other", "-o5"},
                                         MemoryCase{"ReplacingAMember", "same", "-o7"}),
                         [](const testing::TestParamInfo<MemoryCase>& row) { return std::string(row.param.name); });

}  // namespace
