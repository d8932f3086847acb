// Memory running out while a worker thread packs a chunk of a long file: the
// command fails naming the file and the cause, the archive stays as it was
// before the command, and the library takes the next command; while a member
// unpacks, nothing is left in the destination. The allocations fail through
// FailingAllocations: this program runs alone.

#include "ArchiverTestSupport.h"
#include "FailingAllocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace lzh::test;

// Over two chunks of input: packed by the worker threads.
constexpr std::size_t kLongFileBytes = 5u << 20;

using kvr::test::AllocationsOffTheMainThreadFail;
using kvr::test::LargeAllocationsFail;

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

    // The file's own failure, told as a member's, so a caller may go on with its next file.
    std::vector<std::string> told;
    UnlhaSetMemberFailureCallback(
        [](HWND, const char* member, int32_t result, int32_t cause, const char*, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(
                std::string(member) + " " + std::to_string(result) + " " + std::to_string(cause));
        },
        &told);
    RunResult failed;
    {
        AllocationsOffTheMainThreadFail armed;
        failed = runUnlha(std::string("a ") + row.method + " " + quoted(archive) + " " + quoted(dir / "long.txt"));
    }
    UnlhaSetMemberFailureCallback(nullptr, nullptr);

    EXPECT_EQ(failed.code, UNLHA_CANNOT_WRITE) << failed.output;
    EXPECT_NE(failed.output.find("long.txt not added: out of memory"), std::string::npos) << failed.output;
    EXPECT_EQ(told,
              std::vector<std::string>{"long.txt " + std::to_string(UNLHA_CANNOT_WRITE) + " "
                                       + std::to_string(UNLHA_CAUSE_OUT_OF_MEMORY)});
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
