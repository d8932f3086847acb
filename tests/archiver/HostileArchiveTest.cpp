// Archives built to break out of the destination, or simply broken: members
// that would leave the destination are refused, damage is "bad data", and
// nothing crashes or writes outside.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Test names after the fixture file: "absolute-path.lzh" gives absolute_path_lzh.
template <typename Case>
std::string fixtureName(const testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.fixture;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

FixtureMember stored(std::string name, const std::string& contents, int level = 0)
{
    FixtureMember member;
    member.level = level;
    member.name = std::move(name);
    member.data = bytesOf(contents);
    return member;
}

FixtureMember unixLink(const std::string& name, const std::string& target)
{
    FixtureMember member;
    member.level = 2;
    member.method = "-lhd-";
    member.name = name + "|" + target;
    member.osId = 'U';
    return member;
}

struct EscapeCase {
    const char* fixture;  // named after the fault it shows
    std::vector<FixtureMember> members;
};

void PrintTo(const EscapeCase& row, std::ostream* out)
{
    *out << row.fixture;
}

class EscapingMember : public testing::TestWithParam<EscapeCase> {};

// Each archive holds a hostile member and then a harmless "good.txt".
TEST_P(EscapingMember, IsRefusedAndNothingLandsOutside)
{
    ScratchDir dir;
    std::vector<FixtureMember> members = GetParam().members;
    members.push_back(stored("good.txt", "harmless"));
    dir.write(std::string(GetParam().fixture), buildArchive(members));
    fs::create_directories(dir / "box/out");

    for (const char* switches : {"-x1r0", "-x0"}) {
        SCOPED_TRACE(switches);
        const RunResult result = runUnlha(std::string("e - ") + switches + " " + quoted(dir / GetParam().fixture) +
                                          " " + quoted(dir / "box/out/"));
        EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
        EXPECT_NE(result.output.find("refused"), std::string::npos) << result.output;
        EXPECT_EQ(readBytes(dir / "box/out/good.txt"), bytesOf("harmless"));
        EXPECT_FALSE(exists(dir / "box/evil.txt"));
        EXPECT_FALSE(exists(dir / "evil.txt"));
        EXPECT_FALSE(exists("/tmp/kavrun-evil.txt"));
    }
}

FixtureMember withDirectory(FixtureMember member, std::string directory)
{
    member.directory = std::move(directory);
    return member;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, EscapingMember,
    testing::Values(
        EscapeCase{"absolute-path.lzh", {stored("/tmp/kavrun-evil.txt", "x")}},
        EscapeCase{"absolute-backslash-path.lzh", {stored("\\tmp\\kavrun-evil.txt", "x")}},
        EscapeCase{"parent-reference.lzh", {stored("..\\evil.txt", "x")}},
        EscapeCase{"parent-reference-deep.lzh", {stored("a/../../evil.txt", "x", 1)}},
        EscapeCase{"parent-reference-in-directory-extension.lzh",
                   {withDirectory(stored("evil.txt", "x", 2), "..\xFF")}},
        EscapeCase{"drive-letter.lzh", {stored("C:\\evil.txt", "x")}},
        EscapeCase{"link-to-absolute-path.lzh", {unixLink("evil.txt", "/etc/passwd")}},
        EscapeCase{"link-up-and-out.lzh", {unixLink("evil.txt", "inner/../../outside")}}),
    fixtureName<EscapeCase>);

TEST(EscapeThroughLink, FileBehindALinkMadeByAnEarlierMemberIsRefused)
{
    ScratchDir dir;
    fs::create_directories(dir / "outside");
    // "door" points inside the destination, so the link itself is allowed; a
    // later member then tries to write through it.
    dir.write("link-then-write-through.lzh",
              buildArchive({unixLink("door", "."), stored("door/evil.txt", "x", 1), stored("good.txt", "harmless")}));
    const RunResult result =
        runUnlha("e - -x1r0 " + quoted(dir / "link-then-write-through.lzh") + " " + quoted(dir / "out/"));
    EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
    EXPECT_FALSE(exists(dir / "out/evil.txt"));
    EXPECT_EQ(readBytes(dir / "out/good.txt"), bytesOf("harmless"));
}

TEST(EscapeThroughLink, ExistingLinkInTheDestinationIsNotFollowed)
{
    ScratchDir dir;
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "outside", dir / "out/door");
    dir.write("write-through-existing-link.lzh", buildArchive({stored("door/evil.txt", "x")}));
    const RunResult result =
        runUnlha("e - -x1r0 " + quoted(dir / "write-through-existing-link.lzh") + " " + quoted(dir / "out/"));
    EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
    EXPECT_FALSE(exists(dir / "outside/evil.txt"));
}

TEST(SafeLink, LinkInsideTheDestinationIsCreated)
{
    ScratchDir dir;
    dir.write("inner-link.lzh", buildArchive({stored("target.txt", "t"), unixLink("alias", "target.txt")}));
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / "inner-link.lzh") + " " + quoted(dir / "out/"));
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
    ASSERT_TRUE(fs::is_symlink(dir / "out/alias"));
    EXPECT_EQ(fs::read_symlink(dir / "out/alias"), "target.txt");
}

// A corrupt member must not replace a good file, even when overwriting is allowed.
TEST(CorruptMember, CrcMismatchKeepsTheExistingFile)
{
    ScratchDir dir;
    FixtureMember member = stored("doc.txt", "new but damaged");
    member.crc = crcOf(bytesOf("new but damaged")) ^ 0x0100;
    dir.write("crc-mismatch.lzh", buildArchive({member}));
    dir.write("out/doc.txt", std::string("good old file"));
    UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES; }, nullptr);
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / "crc-mismatch.lzh") + " " + quoted(dir / "out/"));
    UnlhaSetOverwriteCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, UNLHA_BAD_DATA) << result.output;
    EXPECT_EQ(readBytes(dir / "out/doc.txt"), bytesOf("good old file"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out"))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
    EXPECT_EQ(runUnlha("t " + quoted(dir / "crc-mismatch.lzh")).code, UNLHA_BAD_DATA);
}

struct DamageCase {
    const char* fixture;
    lzh::test::Bytes bytes;
    int32_t fileCount;  // what UnlhaGetFileCount reports
};

void PrintTo(const DamageCase& row, std::ostream* out)
{
    *out << row.fixture;
}

class DamagedArchive : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchive, IsBadDataWithoutCrashing)
{
    ScratchDir dir;
    dir.write(GetParam().fixture, GetParam().bytes);
    EXPECT_EQ(UnlhaGetFileCount((dir / GetParam().fixture).c_str()), GetParam().fileCount);
    // Where both members are counted the headers are sound and only the data is damaged.
    EXPECT_EQ(UnlhaCheckArchive((dir / GetParam().fixture).c_str()), GetParam().fileCount == 2 ? 1 : 0);
    const RunResult test = runUnlha("t " + quoted(dir / GetParam().fixture));
    EXPECT_EQ(test.code, GetParam().fileCount < 0 ? UNLHA_ARCHIVE_NOT_FOUND : UNLHA_BAD_DATA) << test.output;
    const RunResult extract = runUnlha("e - -x1r0 " + quoted(dir / GetParam().fixture) + " " + quoted(dir / "out/"));
    EXPECT_NE(extract.code, UNLHA_OK) << extract.output;
}

Bytes twoMembers()
{
    return buildArchive({stored("first.txt", "first member data"), stored("second.txt", "second member data")});
}

Bytes truncatedInSecondMember()
{
    Bytes bytes = twoMembers();
    bytes.resize(bytes.size() - 6);
    return bytes;
}

Bytes badChecksumInSecondHeader()
{
    Bytes bytes = twoMembers();
    const std::size_t second = buildMember(stored("first.txt", "first member data")).size();
    bytes[second + 1] ^= 0x55;
    return bytes;
}

Bytes packedSizeBeyondTheFile()
{
    FixtureMember member = stored("huge.bin", "tiny");
    member.method = "-lh5-";
    member.originalSize = 0xFFFFFFFF;
    Bytes bytes = buildArchive({stored("ok.txt", "ok"), member});
    const std::size_t second = buildMember(stored("ok.txt", "ok")).size();
    bytes[second + 7] = bytes[second + 8] = bytes[second + 9] = bytes[second + 10] = 0xFF;  // packed size
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < bytes[second] + 2u; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[second + i]);
    bytes[second + 1] = sum;
    return bytes;
}

Bytes garbledLh5Stream()
{
    FixtureMember member;
    member.level = 2;
    member.method = "-lh5-";
    member.name = "noise.bin";
    member.data = randomBytes(2000, 11);
    member.originalSize = 50000;
    return buildArchive({stored("ok.txt", "ok"), member});
}

Bytes level2ExtensionOutsideHeader()
{
    Bytes bytes = buildArchive({stored("ok.txt", "ok"), stored("bad.txt", "bad", 2)});
    const std::size_t second = buildMember(stored("ok.txt", "ok")).size();
    bytes[second + 24] = 0xF0;  // first extension size far beyond the header
    bytes[second + 25] = 0x0F;
    return bytes;
}

Bytes level2ExtensionOfSizeTwo()
{
    Bytes bytes = buildArchive({stored("ok.txt", "ok"), stored("bad.txt", "bad", 2)});
    const std::size_t second = buildMember(stored("ok.txt", "ok")).size();
    bytes[second + 24] = 2;  // smaller than type and next-size field: would never advance
    bytes[second + 25] = 0;
    return bytes;
}

Bytes unknownHeaderLevel()
{
    Bytes bytes = twoMembers();
    const std::size_t second = buildMember(stored("first.txt", "first member data")).size();
    bytes[second + 20] = 9;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedArchive,
    testing::Values(DamageCase{"truncated-in-second-member.lzh", truncatedInSecondMember(), 1},
                    DamageCase{"bad-checksum-in-second-header.lzh", badChecksumInSecondHeader(), 1},
                    DamageCase{"packed-size-beyond-the-file.lzh", packedSizeBeyondTheFile(), 1},
                    DamageCase{"garbled-lh5-stream.lzh", garbledLh5Stream(), 2},
                    DamageCase{"level2-extension-outside-header.lzh", level2ExtensionOutsideHeader(), 1},
                    DamageCase{"level2-extension-of-size-two.lzh", level2ExtensionOfSizeTwo(), 1},
                    DamageCase{"unknown-header-level.lzh", unknownHeaderLevel(), 1}),
    fixtureName<DamageCase>);

TEST(DosEndOfFile, AfterTheLastMemberEndsTheArchive)
{
    ScratchDir dir;
    Bytes bytes = buildArchive({stored("only.txt", "only member")});
    bytes.back() = 0x1A;  // instead of the end marker
    dir.write("dos-eof-after-last-member.lzh", bytes);
    EXPECT_EQ(UnlhaGetFileCount((dir / "dos-eof-after-last-member.lzh").c_str()), 1);
    EXPECT_EQ(runUnlha("t " + quoted(dir / "dos-eof-after-last-member.lzh")).code, UNLHA_OK);
}

// Every prefix of a valid archive is read without crashing. A prefix that
// ends between members is an archive of the members before the cut (the end
// marker is optional); any other cut fails.
TEST(TruncatedArchive, EveryPrefixFailsCleanly)
{
    ScratchDir dir;
    const FixtureMember first = stored("first.txt", "first member data", 1);
    FixtureMember second = stored("second.txt", "second member data", 2);
    second.directory = std::string("folder\xFF");
    const Bytes full = buildArchive({first, second});
    const std::size_t boundary = buildMember(first).size();
    for (std::size_t length = 1; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        dir.write("cut.lzh", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        const int32_t code = runUnlha("t " + quoted(dir / "cut.lzh")).code;
        if (length == boundary || length == full.size() - 1) {
            EXPECT_EQ(code, UNLHA_OK);
            EXPECT_EQ(UnlhaGetFileCount((dir / "cut.lzh").c_str()), length == boundary ? 1 : 2);
        } else {
            EXPECT_NE(code, UNLHA_OK);
        }
    }
}

}  // namespace
