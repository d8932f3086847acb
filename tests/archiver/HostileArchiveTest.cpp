// Archives built to break out of the destination, or simply broken: members
// that would leave the destination are refused, damage is "bad data", and
// nothing crashes or writes outside.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Test names after the fixture file: "crc-mismatch.lzh" gives crc_mismatch_lzh.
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

FixtureMember withDirectory(FixtureMember member, std::string directory)
{
    member.directory = std::move(directory);
    return member;
}

FixtureMember folderEntry(const std::string& directory)
{
    FixtureMember member;
    member.level = 2;
    member.method = "-lhd-";
    member.directory = directory;
    return member;
}

// What a destination holds after a command: a file with its contents, or a
// link with its target.
struct Entry {
    std::string path;
    std::string contents;
    bool link = false;
    bool operator==(const Entry&) const = default;
    bool operator<(const Entry& other) const { return path < other.path; }
};

Entry file(std::string path, std::string contents)
{
    return {std::move(path), std::move(contents), false};
}

Entry link(std::string path, std::string target)
{
    return {std::move(path), std::move(target), true};
}

void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.path << (entry.link ? " -> " : ": ") << entry.contents;
}

// Every file and link below `root` (folders only by what they hold), leaving out `skip`.
std::vector<Entry> entriesBelow(const fs::path& root, const fs::path& skip = {})
{
    std::vector<Entry> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string relative = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            entries.push_back(link(relative, fs::read_symlink(it->path()).string()));
        else if (it->is_regular_file()) {
            const Bytes bytes = readBytes(it->path().string());
            entries.push_back(file(relative, std::string(bytes.begin(), bytes.end())));
        }
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct HostileCase {
    const char* fixture;  // named after the trick it plays
    std::vector<FixtureMember> members;
    const char* command;
    int32_t code;
    std::vector<Entry> inside;  // besides good.txt, which every archive ends with
    bool overwrite = false;
};

void PrintTo(const HostileCase& row, std::ostream* out)
{
    *out << row.fixture << " " << row.command;
}

std::string caseName(const testing::TestParamInfo<HostileCase>& info)
{
    std::string name = std::string(info.param.fixture) + "_" + info.param.command + (info.param.overwrite ? "_overwrite" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class HostileArchive : public testing::TestWithParam<HostileCase> {};

// The destination lies five folders down a sandbox that holds decoys a
// hostile member would replace; whatever the archive does, the sandbox
// outside the destination stays as it was and the destination holds exactly
// what the row says.
TEST_P(HostileArchive, WritesOnlyWhatTheRowSaysInsideTheDestination)
{
    const HostileCase& row = GetParam();
    ScratchDir dir;
    std::vector<FixtureMember> members = row.members;
    members.push_back(stored("good.txt", "harmless"));
    dir.write(row.fixture, buildArchive(members));
    const std::string destination = dir / "1/2/3/4/out";
    fs::create_directories(destination);
    for (const char* decoy : {"PWNED", "1/PWNED", "1/2/3/PWNED", "1/2/3/4/PWNED", "1/2/3/4/evil.txt"})
        dir.write(decoy, std::string("decoy"));
    const std::vector<Entry> outside = entriesBelow(dir.path(), destination);

    if (row.overwrite)
        UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES_TO_ALL; }, nullptr);
    const RunResult result =
        runUnlha(std::string(row.command) + " " + quoted(dir / row.fixture) + " " + quoted(destination + "/"));
    UnlhaSetOverwriteCallback(nullptr, nullptr);

    EXPECT_EQ(result.code, row.code) << result.output;
    if (row.code == UNLHA_REFUSED_MEMBER) {
        EXPECT_NE(result.output.find("refused"), std::string::npos) << result.output;
    }
    std::vector<Entry> inside = row.inside;
    inside.push_back(file("good.txt", "harmless"));
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(entriesBelow(destination), inside) << result.output;
    EXPECT_EQ(entriesBelow(dir.path(), destination), outside) << result.output;
    EXPECT_FALSE(exists("/tmp/kavrun-evil.txt"));
}

FixtureMember linkIn(const std::string& directory, const std::string& name, const std::string& target)
{
    return withDirectory(unixLink(name, target), directory);
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD, what a byte that is no character decodes to

INSTANTIATE_TEST_SUITE_P(
    Fixtures, HostileArchive,
    testing::Values(
        // A lead byte before "/" is a byte of its own, so "R\x81" is a folder and ".." a component of its own.
        HostileCase{"lead-byte-before-slash.lzh",
                    {unixLink("R\x80", "."), stored("R\x81/../PWNED", "pwned")},
                    "x",
                    UNLHA_REFUSED_MEMBER,
                    {link(std::string("R") + kReplacement, ".")}},
        HostileCase{"lead-byte-before-slash.lzh",
                    {unixLink("R\x80", "."), stored("R\x81/../PWNED", "pwned")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {link(std::string("R") + kReplacement, ".")},
                    true},
        HostileCase{"lead-byte-before-slash.lzh",
                    {unixLink("R\x80", "."), stored("R\x81/../PWNED", "pwned")},
                    "e - -x0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"lead-byte-before-ff-separator.lzh",
                    {unixLink("R\x80", "."), withDirectory(stored("PWNED", "pwned", 2), "R\x81\xFF..\xFF")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {link(std::string("R") + kReplacement, ".")}},
        // 0x5C is a valid second byte: 81 5C is one character (U+2015), not a separator.
        HostileCase{"lead-byte-before-backslash.lzh",
                    {stored("R\x81\\..\\PWNED", "inside")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("R\xE2\x80\x95../PWNED", "inside")}},
        // 85 5C is a pair no character has; it must not decode into a "\" inside a name.
        HostileCase{"unassigned-pair-before-backslash.lzh",
                    {stored("\x85\\..\\PWNED", "x")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"parent-reference.lzh", {stored("..\\evil.txt", "x")}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        HostileCase{"parent-reference.lzh", {stored("..\\evil.txt", "x")}, "e - -x0", UNLHA_REFUSED_MEMBER, {}},
        HostileCase{"parent-reference-deep.lzh",
                    {stored("a/../../evil.txt", "x", 1)},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"parent-reference-in-directory-extension.lzh",
                    {withDirectory(stored("evil.txt", "x", 2), "..\xFF")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"rooted-parent-reference.lzh",
                    {stored("/../evil.txt", "x")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"control-characters-in-name.lzh",
                    {stored("a\nb\x1B[31m.txt", "x")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        // Paths written from a root extract below the destination, as other LHA readers extract them.
        HostileCase{"rooted-path.lzh",
                    {stored("/tmp/kavrun-evil.txt", "x")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("tmp/kavrun-evil.txt", "x")}},
        HostileCase{"rooted-backslash-path.lzh",
                    {stored("\\tmp\\kavrun-evil.txt", "x")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("tmp/kavrun-evil.txt", "x")}},
        HostileCase{"drive-letter.lzh", {stored("C:\\evil.txt", "x")}, "e - -x1r0", UNLHA_OK, {file("evil.txt", "x")}},
        HostileCase{"folder-headers-with-leading-separator.lzh",
                    {folderEntry("\xFFsub\xFF" "dir\xFF"), withDirectory(stored("file.txt", "f", 2), "\xFFsub\xFF" "dir\xFF")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("sub/dir/file.txt", "f")}},
        HostileCase{"mac-full-path.lzh",
                    {stored("/Untitled/sub/file", "m", 1)},
                    "x",
                    UNLHA_OK,
                    {file("Untitled/sub/file", "m")}},
        HostileCase{"name-of-250-bytes.lzh",
                    {stored(std::string(250, 'n'), "long", 2)},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file(std::string(250, 'n'), "long")}},
        // Links: made after every file, and only when they resolve inside with every link followed.
        HostileCase{"link-to-absolute-path.lzh",
                    {unixLink("evil.txt", "/etc/passwd")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"link-to-absolute-path.lzh", {unixLink("evil.txt", "/etc/passwd")}, "e - -x0",
                    UNLHA_REFUSED_MEMBER, {}},
        HostileCase{"link-up-and-out.lzh",
                    {unixLink("evil.txt", "inner/../../outside")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"link-chain-climbs-out.lzh",
                    {unixLink("a", "."), unixLink("b", "a/a/a/a/../../..")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {link("a", ".")}},
        HostileCase{"link-target-with-nul.lzh",
                    {unixLink("c", std::string("..\0", 3))},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        // "L" resolves inside while "y" is missing; a later link named "y" would turn it outwards.
        HostileCase{"link-made-where-an-earlier-link-passed.lzh",
                    {folderEntry("a\xFF" "b\xFF"), linkIn("a\xFF" "b\xFF", "L", "y/../../.."),
                     linkIn("a\xFF" "b\xFF", "y", "../..")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {link("a/b/L", "y/../../..")}},
        // The file goes into a real folder "door"; the link made afterwards cannot replace it.
        HostileCase{"link-then-write-through.lzh",
                    {unixLink("door", "."), stored("door/evil.txt", "x", 1)},
                    "e - -x1r0",
                    UNLHA_CANNOT_WRITE,
                    {file("door/evil.txt", "x")}},
        HostileCase{"dangling-link.lzh",
                    {unixLink("symlink", "path/to/target")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {link("symlink", "path/to/target")}}),
    caseName);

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
