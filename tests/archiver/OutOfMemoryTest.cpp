// Memory running out while a worker thread packs a chunk of a long file: the
// command fails naming the file and the cause, the archive stays as it was
// before the command, and the library takes the next command; while a member
// unpacks, that member fails alone and nothing of it is left in the destination. The allocations fail through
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

// Memory running out while a member unpacks (the decoder's buffers): that member fails, told with the cause, its
// half-written temporary file does not stay behind in the destination, and the members after it are still worked
// on (small stored members need no buffer that large). Not "bad data": the archive is sound, and a caller would
// call it damaged.
TEST(OutOfMemoryWhileUnpacking, FailsThatMemberAloneAndLeavesNothingOfIt)
{
    ScratchDir dir;
    const std::string archive = dir / "arc.lzh";
    const Bytes contents = compressibleBytes(300000, 5);
    dir.write("a.txt", std::string("a"));
    dir.write("doc.txt", contents);
    dir.write("z.txt", std::string("z"));
    ASSERT_EQ(runUnlha("a " + quoted(archive) + " " + quoted(dir / "a.txt") + " " + quoted(dir / "doc.txt") + " "
                       + quoted(dir / "z.txt"))
                  .code,
              UNLHA_OK);
    fs::create_directories(dir / "out");

    std::vector<std::string> told;
    UnlhaSetMemberFailureCallback(
        [](HWND, const char* member, int32_t result, int32_t cause, const char* text, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(
                std::string(member) + " " + std::to_string(result) + " " + std::to_string(cause) + " " + text);
        },
        &told);
    RunResult extracted, tested;
    {
        // The decoder's input buffer (32 KiB); the read-ahead over the headers and the write buffer are larger.
        LargeAllocationsFail armed(16 * 1024, 48 * 1024);
        extracted = runUnlha("e " + quoted(archive) + " " + quoted(dir / "out/"));
        tested = runUnlha("t " + quoted(archive));
    }
    UnlhaSetMemberFailureCallback(nullptr, nullptr);

    const std::string cause =
        " " + std::to_string(UNLHA_CANNOT_WRITE) + " " + std::to_string(UNLHA_CAUSE_OUT_OF_MEMORY) + " ";
    EXPECT_EQ(told,
              (std::vector<std::string>{"doc.txt" + cause + "doc.txt: out of memory, not extracted",
                                        "doc.txt" + cause + "doc.txt: out of memory, not tested"}));
    EXPECT_EQ(extracted.code, UNLHA_CANNOT_WRITE) << extracted.output;
    EXPECT_EQ(tested.code, UNLHA_CANNOT_WRITE) << tested.output;
    EXPECT_NE(tested.output.find("ok z.txt"), std::string::npos) << tested.output;
    EXPECT_EQ(filesIn(dir / "out"), (std::vector<std::string>{"a.txt", "z.txt"}));
    const RunResult again = runUnlha("e " + quoted(archive) + " " + quoted(dir / "out/") + " doc.txt");
    EXPECT_EQ(again.code, UNLHA_OK) << again.output;
    EXPECT_EQ(readBytes(dir / "out/doc.txt"), contents);
}

INSTANTIATE_TEST_SUITE_P(Archives, OutOfMemory,
                         testing::Values(MemoryCase{"NewArchive", "none", "-o5"},
                                         MemoryCase{"AppendedToAnArchive", "other", "-o5"},
                                         MemoryCase{"ReplacingAMember", "same", "-o7"}),
                         [](const testing::TestParamInfo<MemoryCase>& row) { return std::string(row.param.name); });

}  // namespace
