// The ten functions as the program calls them: counts, find calls, busy and
// version answers, and the overwrite and progress callbacks.

#include "ArchiverTestSupport.h"
#include "container/Report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>

using namespace lzh::test;

namespace {

TEST(MemberRecord, HasTheSingleByteLayout)
{
    // The odd offset 539 holds only if the structure is packed: szFileName starts at 26 and takes
    // the 513 bytes up to dummy1. Padding added anywhere before these fields or at the end would
    // shift a number here and break callers that rely on the layout.
    EXPECT_EQ(offsetof(INDIVIDUALINFO, szFileName), 26u);
    EXPECT_EQ(offsetof(INDIVIDUALINFO, dummy1), 539u);
    EXPECT_EQ(offsetof(INDIVIDUALINFO, szMode), 550u);
    EXPECT_EQ(sizeof(INDIVIDUALINFO), 560u);
}

TEST(LibraryState, VersionBackgroundModeAndIdle)
{
    EXPECT_GE(UnlhaGetVersion(), 66);
    EXPECT_EQ(UnlhaGetRunning(), 0);
    EXPECT_NE(UnlhaSetBackGroundMode(-1), 0);
    EXPECT_NE(UnlhaGetBackGroundMode(), 0);
}

TEST(FileCount, IsMinusOneForWhatIsNotAnArchive)
{
    ScratchDir dir;
    dir.write("empty.lzh", std::string());
    // The text contains the method mark "-lh5-", so finding that mark somewhere in a file must not
    // be enough to call it an archive.
    dir.write("text.lzh", std::string("plain text, no header here -lh5- either\n"));
    dir.write("random.lzh", randomBytes(100000, 3));
    std::filesystem::create_directories(dir / "folder.lzh");
    // The three calls must agree on each name. A file that exists but is no archive gets the same
    // UNLHA_ARCHIVE_NOT_FOUND as one that is missing, and so does a directory with an archive's
    // name.
    for (const char* name : {"missing.lzh", "empty.lzh", "text.lzh", "random.lzh", "folder.lzh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UnlhaGetFileCount((dir / name).c_str()), -1);
        EXPECT_EQ(UnlhaCheckArchive((dir / name).c_str()), 0);
        EXPECT_EQ(runUnlha("t " + quoted(dir / name)).code, UNLHA_ARCHIVE_NOT_FOUND);
    }
    EXPECT_EQ(UnlhaGetFileCount(nullptr), -1);
    EXPECT_EQ(UnlhaCheckArchive(nullptr), 0);
}

TEST(FindCalls, ReportEveryMemberInOrderWithSlashFolders)
{
    ScratchDir dir;
    dir.write("docs/sub/a.txt", std::string("a"));
    dir.write("docs/b.txt", std::string("bb"));
    dir.write("docs/ c.txt", std::string("ccc"));
    const std::string docs = dir / "docs";
    // The path ending in a slash, docs/, is the base directory: the names after it are stored
    // relative to it, so docs/sub/a.txt becomes "sub/a.txt". The files are given out of
    // alphabetical order to show that the archive keeps the order of the command.
    ASSERT_EQ(
        runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(docs + "/") + " " + quoted(docs + "/sub/a.txt")
                 + " " + quoted(docs + "/b.txt") + " " + quoted(docs + "/sub") + " " + quoted(docs + "/ c.txt"))
            .code,
        UNLHA_OK);
    EXPECT_EQ(UnlhaGetFileCount((dir / "arc.lzh").c_str()), 4);
    EXPECT_EQ(UnlhaCheckArchive((dir / "arc.lzh").c_str()), 1);

    HARC handle = UnlhaOpenArchive(nullptr, (dir / "arc.lzh").c_str(), 512);
    ASSERT_NE(handle, nullptr);
    INDIVIDUALINFO record{};
    std::vector<std::string> names;
    // A find call returns 0 while it has filled the record. "*.*" has to match names without a dot
    // as well, here the folder "sub/".
    for (int32_t found = UnlhaFindFirst(handle, "*.*", &record); found == 0; found = UnlhaFindNext(handle, &record))
        names.push_back(record.szFileName);
    EXPECT_EQ(names, (std::vector<std::string>{"sub/a.txt", "b.txt", "sub/", " c.txt"}));
    // Asking again after the end gives -1 once more and does not start over.
    EXPECT_EQ(UnlhaFindNext(handle, &record), -1);
    EXPECT_EQ(UnlhaCloseArchive(handle), 0);
    EXPECT_EQ(UnlhaCloseArchive(handle), -1);  // a closed handle is not taken twice
}

// Answers the overwrite questions from a script and records what was asked.
struct ScriptedAnswers {
    std::vector<UnlhaOverwriteAnswer> answers;
    std::vector<std::string> asked;

    static UnlhaOverwriteAnswer answer(HWND, const char* path, void* context)
    {
        // The callback is a plain function, so the object it works on comes through the context
        // pointer given at registration.
        auto* self = static_cast<ScriptedAnswers*>(context);
        const std::size_t index = self->asked.size();
        self->asked.push_back(std::filesystem::path(path).filename().string());
        // A question beyond the script is answered No but is still recorded, so one question too
        // many shows up as a difference in asked. Just the file name is kept, which makes the
        // scratch directory's path irrelevant.
        return index < self->answers.size() ? self->answers[index] : UNLHA_OVERWRITE_NO;
    }
};

struct OverwriteRow {
    const char* title;
    std::vector<UnlhaOverwriteAnswer> answers;  // empty: no callback registered
    std::vector<std::string> asked;
    std::vector<bool> replaced;  // for a.txt, b.txt, c.txt
};

// GoogleTest uses this to print a row by its title when a test fails, in place of the raw bytes of
// the structure.
void PrintTo(const OverwriteRow& row, std::ostream* out)
{
    *out << row.title;
}

class OverwriteQuestion : public testing::TestWithParam<OverwriteRow> {};

TEST_P(OverwriteQuestion, AnswersDecideWhichFilesAreReplaced)
{
    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        dir.write(std::string("src/") + name, std::string("archived ") + name);
    ASSERT_EQ(runUnlha("a - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "src/") + " "
                       + quoted(dir / "src/a.txt") + " " + quoted(dir / "src/b.txt") + " " + quoted(dir / "src/c.txt"))
                  .code,
              UNLHA_OK);
    // Each file now has two possible contents, such as "archived a.txt" and "existing", so reading
    // it afterwards shows whether it was replaced.
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        dir.write(std::string("out/") + name, std::string("existing"));

    ScriptedAnswers script{GetParam().answers, {}};
    if (!GetParam().answers.empty())
        UnlhaSetOverwriteCallback(&ScriptedAnswers::answer, &script);
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "out/"));
    // The registration outlasts the command, and script is a local object. Left in place, it would
    // give later commands a pointer to an object that is gone.
    UnlhaSetOverwriteCallback(nullptr, nullptr);

    // Keeping existing files is not a failure: the command returns UNLHA_OK for every row,
    // including those where nothing was replaced.
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
    EXPECT_EQ(script.asked, GetParam().asked);
    const char* names[] = {"a.txt", "b.txt", "c.txt"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(readBytes(dir / (std::string("out/") + names[i])),
                  bytesOf(GetParam().replaced[i] ? std::string("archived ") + names[i] : std::string("existing")));
    }
}

// An answer for all ends the questions. In the last row a.txt is replaced after a yes, b.txt gets
// no to all, and c.txt is then kept without being asked about. With no callback registered,
// existing files are kept.
INSTANTIATE_TEST_SUITE_P(
    Answers, OverwriteQuestion,
    testing::Values(OverwriteRow{"no_callback_keeps_everything", {}, {}, {false, false, false}},
                    OverwriteRow{"yes_no_yes",
                                 {UNLHA_OVERWRITE_YES, UNLHA_OVERWRITE_NO, UNLHA_OVERWRITE_YES},
                                 {"a.txt", "b.txt", "c.txt"},
                                 {true, false, true}},
                    OverwriteRow{"yes_to_all_asks_once", {UNLHA_OVERWRITE_YES_TO_ALL}, {"a.txt"}, {true, true, true}},
                    OverwriteRow{"no_then_no_to_all",
                                 {UNLHA_OVERWRITE_YES, UNLHA_OVERWRITE_NO_TO_ALL},
                                 {"a.txt", "b.txt"},
                                 {true, false, false}}),
    [](const auto& row) { return std::string(row.param.title); });

struct ProgressLog {
    std::vector<std::uint64_t> done;
    std::uint64_t total = 0;
    std::vector<std::string> members;
    // These start with values other than the -1 and UNLHA_BUSY the test expects, so it cannot pass
    // unless the callback has run.
    int16_t runningSeen = 0;
    int32_t nestedResult = UNLHA_OK;

    static int32_t record(HWND, const char* member, std::uint64_t done, std::uint64_t total, void* context)
    {
        auto* self = static_cast<ProgressLog*>(context);
        self->done.push_back(done);
        self->total = total;
        // Progress is reported repeatedly for one member, so a name is added only when it differs
        // from the one before.
        if (self->members.empty() || self->members.back() != member)
            self->members.push_back(member);
        self->runningSeen = UnlhaGetRunning();
        char output[100];
        // Starts a second command while the first is still running. It must be refused with
        // UNLHA_BUSY whether or not x.lzh exists, and the outer command must still finish.
        self->nestedResult = Unlha(nullptr, "l x.lzh", output, sizeof output);
        return 0;
    }
};

TEST(ProgressCallback, ReportsBytesAndMembersAndTheBusyState)
{
    ScratchDir dir;
    dir.write("big.bin", randomBytes(3 * 1024 * 1024, 5));
    dir.write("small.txt", std::string("small"));
    ASSERT_EQ(
        runUnlha("a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "big.bin") + " " + quoted(dir / "small.txt"))
            .code,
        UNLHA_OK);

    ProgressLog log;
    UnlhaSetProgressCallback(&ProgressLog::record, &log);
    const RunResult result = runUnlha("t " + quoted(dir / "arc.lzh"));
    UnlhaSetProgressCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, UNLHA_OK);
    // More than four reports for two members shows that progress is also given within the large
    // one and not just once per file.
    ASSERT_GT(log.done.size(), 4u);
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    // The total counts unpacked bytes: 3 * 1024 * 1024 for big.bin plus 5 for "small", or 3145733.
    EXPECT_EQ(log.total, 3u * 1024 * 1024 + 5);
    EXPECT_EQ(log.members, (std::vector<std::string>{"big.bin", "small.txt"}));
    EXPECT_EQ(log.runningSeen, -1);
    EXPECT_EQ(log.nestedResult, UNLHA_BUSY);
    EXPECT_EQ(UnlhaGetRunning(), 0);
}

TEST(OutputBuffer, IsCutAndTerminatedWithinItsSize)
{
    ScratchDir dir;
    dir.write("a.txt", std::string("a"));
    // The buffer has 64 bytes, but the call is told 16. Byte 16 is the first one beyond the limit
    // and must keep its filler, while the terminator has to lie before it.
    std::vector<char> output(64, '\x7F');
    const int32_t code = Unlha(nullptr, ("a - -x0 \"" + (dir / "arc.lzh") + "\" \"" + (dir / "a.txt") + "\"").c_str(),
                               output.data(), 16);
    EXPECT_EQ(code, UNLHA_OK);
    EXPECT_LT(std::strlen(output.data()), 16u);
    EXPECT_EQ(output[16], '\x7F');
}

// The report names files in full, whatever they are called; a buffer too
// small for it ends before a character, never inside one.
TEST(OutputBuffer, HoldsWholeCharactersOnly)
{
    ScratchDir dir;
    dir.write("書類 😀.txt", std::string("a"));
    const std::string line = "a - -x0 " + quoted(dir / "arc.lzh") + " " + quoted(dir / "書類 😀.txt");
    const RunResult refused = runUnlha(line);
    // The refused command is useful here because its report contains the full path, and it can be
    // repeated for each size with the same text.
    ASSERT_EQ(refused.code, UNLHA_REFUSED_MEMBER);
    const std::string full = refused.output;
    ASSERT_NE(full.find(dir / "書類 😀.txt"), std::string::npos) << full;
    // Runs from room for the terminator alone up to room for the whole text and its terminator.
    for (std::uint32_t size = 1; size <= full.size() + 1; ++size) {
        std::vector<char> output(size + 1, '\x7F');
        Unlha(nullptr, line.c_str(), output.data(), size);
        const std::string cut = output.data();
        ASSERT_LT(cut.size(), size);
        ASSERT_EQ(full.compare(0, cut.size(), cut), 0) << size;
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so masking
        // with 0xC0 gives 0x80. If the first byte left out is one of these, the cut went through a
        // character.
        ASSERT_TRUE(cut.size() == full.size() || (static_cast<unsigned char>(full[cut.size()]) & 0xC0) != 0x80)
            << "cut inside a character at size " << size;
        // Keeps the cut from being needlessly short. A size of 10 leaves room for 9 bytes, so at
        // least 5 must be there; a four-byte character that does not fit costs at most 3.
        ASSERT_GE(cut.size() + 4, std::min<std::size_t>(size - 1, full.size())) << size;
    }
}

// However many lines a command writes, its report keeps only what the caller's buffer takes (a listing
// of millions of members would otherwise hold all of them), and the buffer gets what the whole text
// would have given it, cut before a character as ever.
TEST(OutputBuffer, ReportKeepsOnlyWhatTheBufferTakes)
{
    // The first line begins with two three-byte characters, a blank, a digit and a blank, which is
    // 9 bytes before the four-byte 😀. Size 10 holds exactly those and the terminator; size 11 has
    // one byte to spare, which must not receive part of the 😀.
    for (const std::uint32_t size : {1u, 2u, 9u, 10u, 11u, 64u, 4096u}) {
        // Built without a limit, this report keeps the whole text and serves as the reference for
        // the limited one.
        lzh::Report whole;
        lzh::Report kept(size);
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "書類 " + std::to_string(i) + " 😀";
            whole.line(line);
            kept.line(line);
        }
        // The message may no longer fit, but the result code has to be recorded all the same.
        kept.fail(UNLHA_BAD_DATA, "a failure after the text is full");
        EXPECT_LE(kept.text().size(), size);
        EXPECT_EQ(kept.result(), UNLHA_BAD_DATA);
        std::vector<char> fromWhole(size, '\x7F'), fromKept(size, '\x7F');
        whole.copyTo(fromWhole.data(), size);
        kept.copyTo(fromKept.data(), size);
        EXPECT_STREQ(fromKept.data(), fromWhole.data()) << size;
    }
}

}  // namespace
