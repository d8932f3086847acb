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
    // GoogleTest takes letters, digits and underscores in a parameter name and wants no name twice
    // in a suite, so rows that go through here need distinct fixture names.
    std::string name = info.param.fixture;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Builds a plain member whose text is its data. Fields not set here keep FixtureMember's defaults;
// callers that need a wrong CRC, another method or another system change the returned member
// before it is built into an archive.
FixtureMember stored(std::string name, const std::string& contents, int level = 0)
{
    FixtureMember member;
    member.level = level;
    member.name = std::move(name);
    member.data = bytesOf(contents);
    return member;
}

// A link has no data: name and target share the name field with "|" between them, so
// unixLink("alias", "target.txt") stores "alias|target.txt". Both parts are std::string, which
// lets a target carry a NUL byte.
FixtureMember unixLink(const std::string& name, const std::string& target)
{
    FixtureMember member;
    member.level = 2;
    member.method = "-lhd-";
    member.name = name + "|" + target;
    member.osId = 'U';
    // Octal: the type bits 0120000 mark a symbolic link, and 0777 are its permissions.
    member.unixMode = 0120777;  // lhasa takes a member for a link by its mode
    return member;
}

// Takes the member by value so that it can wrap stored() or unixLink() directly. The directory
// goes in as raw bytes: the caller writes 0xFF after each folder, and bytes that form no valid
// path pass through unchanged.
FixtureMember withDirectory(FixtureMember member, std::string directory)
{
    member.directory = std::move(directory);
    return member;
}

// A member that is a folder and nothing else: it has a directory but no name and no data. The
// caller supplies the 0xFF separators, the closing one included.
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
    // Keeps a link apart from a regular file whose contents happen to be the same text as the
    // link's target.
    bool link = false;
    bool operator==(const Entry&) const = default;
    // Orders by path alone, while equality compares contents and kind too. That is enough for
    // sorting a folder's entries, since a path occurs once in a folder tree.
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

// GoogleTest finds PrintTo through the argument's namespace and uses it in failure messages, so a
// mismatch shows "a/b/L -> y/../../.." rather than raw bytes.
void PrintTo(const Entry& entry, std::ostream* out)
{
    *out << entry.path << (entry.link ? " -> " : ": ") << entry.contents;
}

// Every file and link below `root` (folders only by what they hold), leaving out `skip`.
std::vector<Entry> entriesBelow(const fs::path& root, const fs::path& skip = {})
{
    // The error_code forms are used so that a root that does not exist gives an empty list instead
    // of an exception: a command that was refused altogether may not have created its destination.
    std::vector<Entry> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        // The test compares path text, so `skip` must be spelled with the same leading part as
        // `root`. Without disable_recursion_pending the walk would still go down into the skipped
        // folder. The default empty path matches no entry, so nothing is left out then.
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string relative = it->path().lexically_relative(root).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded as a file with the target's contents. The iterator does not enter
        // linked folders, so a link to "." cannot send the walk round in circles.
        if (it->is_symlink())
            entries.push_back(link(relative, fs::read_symlink(it->path()).string()));
        else if (it->is_regular_file()) {
            const Bytes bytes = readBytes(it->path().string());
            entries.push_back(file(relative, std::string(bytes.begin(), bytes.end())));
        }
    }
    // Directory iteration has no fixed order; sorting lets two lists be compared with ==, provided
    // the expected list is sorted as well.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// One archive, one command and the exact outcome. A fixture may appear in several rows as long as
// the command or the overwrite flag differs, because caseName() builds the test name from those
// three.
struct HostileCase {
    const char* fixture;  // named after the trick it plays
    std::vector<FixtureMember> members;
    // The command letter and its switches; the tests append the quoted archive and destination
    // themselves.
    const char* command;
    // The code of the whole command, which may report a failed member although good.txt was still
    // extracted.
    int32_t code;
    std::vector<Entry> inside;  // besides good.txt, which every archive ends with
    bool overwrite = false;
    bool likeLhasa = false;  // lhasa extracts the archive to the same files
    std::string says{};      // a failure line the report holds, when the row names one
};

// 100 × あ: 200 bytes in code page 932 (a name from Windows), 300 in UTF-8.
std::string longJapaneseName(const char* form)
{
    std::string name;
    for (int i = 0; i < 100; ++i)
        name += form;
    return name;
}

void PrintTo(const HostileCase& row, std::ostream* out)
{
    *out << row.fixture << " " << row.command;
}

std::string caseName(const testing::TestParamInfo<HostileCase>& info)
{
    // Command and overwrite flag keep rows of one fixture apart: "parent-reference.lzh" with "e -
    // -x0" becomes parent_reference_lzh_e____x0, where each space and dash turned into an
    // underscore.
    std::string name =
        std::string(info.param.fixture) + "_" + info.param.command + (info.param.overwrite ? "_overwrite" : "");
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
    // The harmless member goes last, so finding it extracted shows that a refused or failed member
    // before it did not stop the command.
    std::vector<FixtureMember> members = row.members;
    members.push_back(stored("good.txt", "harmless"));
    dir.write(row.fixture, buildArchive(members));
    // The depth leaves room to climb: one ".." from here lands in 1/2/3/4 and five land in the
    // scratch folder itself, still inside what the test can inspect.
    const std::string destination = dir / "1/2/3/4/out";
    fs::create_directories(destination);
    // The decoys sit one, two, four and five levels above the destination, under the names the
    // rows' members use. A member that got out would change a decoy's contents, which the later
    // comparison sees even though no new path appears.
    for (const char* decoy : {"PWNED", "1/PWNED", "1/2/3/PWNED", "1/2/3/4/PWNED", "1/2/3/4/evil.txt"})
        dir.write(decoy, std::string("decoy"));
    // Taken after the archive and the decoys are written and before the command runs, so that any
    // difference afterwards is the command's doing.
    const std::vector<Entry> outside = entriesBelow(dir.path(), destination);

    // Rows without overwrite run with no callback set. The answer covers all files, so with it an
    // existing file is no obstacle and what stays unwritten was stopped by something else.
    if (row.overwrite)
        UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES_TO_ALL; }, nullptr);
    const RunResult result =
        runUnlha(std::string(row.command) + " " + quoted(dir / row.fixture) + " " + quoted(destination + "/"));
    // The callback is set for the library and not for one command, so it is cleared at once;
    // otherwise the next test would inherit its answer.
    UnlhaSetOverwriteCallback(nullptr, nullptr);

    EXPECT_EQ(result.code, row.code) << result.output;
    // A refusal must be readable in the report as well as in the code.
    if (row.code == UNLHA_REFUSED_MEMBER) {
        EXPECT_NE(result.output.find("refused"), std::string::npos) << result.output;
    }
    if (!row.says.empty()) {
        EXPECT_NE(result.output.find(row.says), std::string::npos) << result.output;
    }
    std::vector<Entry> inside = row.inside;
    inside.push_back(file("good.txt", "harmless"));
    std::sort(inside.begin(), inside.end());
    // An exact comparison: a missing file, an extra file and a link in place of a file all fail
    // it. Folders that hold no file or link do not show up in the lists, so an empty folder left
    // behind goes unnoticed here.
    EXPECT_EQ(entriesBelow(destination), inside) << result.output;
    EXPECT_EQ(entriesBelow(dir.path(), destination), outside) << result.output;
    // The rooted-path rows name a file in the real /tmp, which lies outside the sandbox comparison
    // and is looked at directly. The machine running the tests must not already hold a file of
    // that name.
    EXPECT_FALSE(exists("/tmp/kavrun-evil.txt"));
}

// The rows whose archives other LHA programs write: lhasa extracts them to the same files.
class ComparedWithLhasa : public testing::TestWithParam<HostileCase> {};

// Checks the expectations rather than the library: the same archive and the same `inside` list are
// put to lhasa. The row's command, code and overwrite flag play no part here.
TEST_P(ComparedWithLhasa, ExtractsToTheSameFiles)
{
    const HostileCase& row = GetParam();
    // GTEST_SKIP returns from the test, so a machine without lhasa reports the rows as skipped
    // instead of failed.
    if (!havePeer("lhasa"))
        GTEST_SKIP() << "lhasa not installed";
    ScratchDir dir;
    std::vector<FixtureMember> members = row.members;
    members.push_back(stored("good.txt", "harmless"));
    dir.write(row.fixture, buildArchive(members));
    fs::create_directories(dir / "lhasa");
    std::string output;
    // The shell changes into the folder first, so that is where lhasa's relative paths land. Its
    // exit status is not looked at: the extracted files decide, and the captured output serves the
    // failure message.
    runShell("cd " + quoted(dir / "lhasa") + " && lhasa xq " + quoted(dir / row.fixture) + " 2>&1", &output);
    std::vector<Entry> inside = row.inside;
    inside.push_back(file("good.txt", "harmless"));
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(entriesBelow(dir / "lhasa"), inside) << output;
}

// A link placed inside a folder; its target is then resolved from that folder and not from the
// destination.
FixtureMember linkIn(const std::string& directory, const std::string& name, const std::string& target)
{
    return withDirectory(unixLink(name, target), directory);
}

// "a/b/L" resolves inside while "a/b/y" is missing; the later link "y" would turn it outwards.
std::vector<FixtureMember> linkWhereAnEarlierPassed()
{
    // The literal is split because a hex escape takes as many hex digits as follow: "\xFFb" would
    // be read as one escape, 0xFFB, instead of the separator and the letter b.
    const std::string folder =
        "a\xFF"
        "b\xFF";
    // While y is missing, L reads a/b/y, then a/b, then a, then the destination, which is inside.
    // Once y points to "../.." it stands for the destination itself, and the three ".." that
    // follow climb three folders above it. Archive order matters: L has to come before y.
    return {folderEntry(folder), linkIn(folder, "L", "y/../../.."), linkIn(folder, "y", "../..")};
}

FixtureMember os9Member()
{
    // A sound member apart from its level 2 size field, which is stated two bytes short. The row
    // expects it to extract normally, with its header CRC accepted, and lhasa to agree.
    FixtureMember member = stored("os9.txt", "os-9", 2);
    member.osId = 'K';  // OS-9/68K
    member.headerCrc = true;
    member.sizeFieldShortBy = 2;
    return member;
}

std::string repeated(const std::string& text, std::size_t count)
{
    // Used to build very deep folders: "a" plus separator, 600 times, gives 1200 bytes of
    // directory, beyond the 1024 the fixture is named for, while each single folder name stays one
    // byte long.
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// A MacBinary II file: the 128-byte header, then each fork padded to 128 bytes.
std::string macBinary(const std::string& name, const std::string& data, const std::string& resource)
{
    // The offsets below are those of the MacBinary header; bytes not set stay zero. The name's
    // field runs from byte 2 to byte 64, just before the file type, so a name may have at most 63
    // bytes.
    std::string header(128, '\0');
    header[1] = static_cast<char>(name.size());
    header.replace(2, name.size(), name);
    header.replace(65, 8, "TEXTttxt");  // file type and creator
    // Writes the most significant byte first: the 14 bytes of "the data fork\n" are stored as 00
    // 00 00 0E.
    auto put32 = [&header](std::size_t at, std::size_t value) {
        for (int i = 0; i < 4; ++i)
            header[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
    };
    put32(83, data.size());
    put32(87, resource.size());
    header[122] = header[123] = static_cast<char>(129);
    // Computed after the name, the lengths and bytes 122 and 123 are in place, because the
    // checksum covers them; a field changed after this point would make the header invalid.
    std::uint16_t crc = 0;  // CRC-16/XMODEM of bytes 0-123
    for (std::size_t i = 0; i < 124; ++i) {
        // Each byte enters at the top of the 16-bit register and is shifted out bit by bit, the
        // highest first. When a set bit leaves, the polynomial 0x1021 is mixed in.
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(header[i]) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    header[124] = static_cast<char>(crc >> 8);
    header[125] = static_cast<char>(crc);
    // The outer remainder keeps a fork that already fills its blocks from gaining another: 14
    // bytes get 114 zeros, 128 bytes get none and an empty fork stays empty.
    auto padded = [](std::string fork) { return fork + std::string((128 - fork.size() % 128) % 128, '\0'); };
    return header + padded(data) + padded(resource);
}

// The system letter 'm' marks a member that may be wrapped in MacBinary. Two rows cover both
// answers: a real wrapper yields just its data fork, and 300 letters without a wrapper come out
// unchanged.
FixtureMember macMember(const std::string& name, const std::string& contents)
{
    FixtureMember member = stored(name, contents, 1);
    member.osId = 'm';
    return member;
}

// The header is sound, so a reader can step over the four data bytes to the next member. The row
// expects a.txt and c.txt to extract around it, no b.bin, and bad data as the code.
FixtureMember unknownMethod(const std::string& name)
{
    FixtureMember member = stored(name, "zzzz", 2);
    member.method = "-lh8-";
    member.originalSize = 10;
    return member;
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD, what a byte that is no character decodes to

// In these rows "x" and "e - -x1r0" recreate the folders stored in the archive, while "e - -x0"
// writes just the file's own name. Expected paths are UTF-8, though the members' names are given
// as code page 932 bytes.
std::vector<HostileCase> hostileCases()
{
    // Links have to be judged by following them, not by their text. In link-chain-climbs-out,
    // "a/a/a/a/../../.." looks like "a", but as a points to "." the four steps stay in the
    // destination and the three ".." lead out. Literals with a NUL inside carry their length (3
    // and 24 here), or std::string would stop at the NUL.
    return {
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
        HostileCase{
            "parent-reference-deep.lzh", {stored("a/../../evil.txt", "x", 1)}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        HostileCase{"parent-reference-in-directory-extension.lzh",
                    {withDirectory(stored("evil.txt", "x", 2), "..\xFF")},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{
            "rooted-parent-reference.lzh", {stored("/../evil.txt", "x")}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        HostileCase{
            "control-characters-in-name.lzh", {stored("a\nb\x1B[31m.txt", "x")}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        // "|" parts a link from its target only in a link's name: in a file's it is a character.
        HostileCase{"pipe-in-file-name.lzh",
                    {stored("a|b.txt", "plain"), stored("c|d.txt", "plain too", 2)},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("a|b.txt", "plain"), file("c|d.txt", "plain too")},
                    false,
                    true},
        // Paths written from a root extract below the destination, as other LHA readers extract them.
        HostileCase{"rooted-path.lzh",
                    {stored("/tmp/kavrun-evil.txt", "x")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("tmp/kavrun-evil.txt", "x")},
                    false,
                    true},
        HostileCase{"rooted-backslash-path.lzh",
                    {stored("\\tmp\\kavrun-evil.txt", "x")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("tmp/kavrun-evil.txt", "x")},
                    false,
                    true},
        HostileCase{"drive-letter.lzh", {stored("C:\\evil.txt", "x")}, "e - -x1r0", UNLHA_OK, {file("evil.txt", "x")}},
        HostileCase{"folder-headers-with-leading-separator.lzh",
                    {folderEntry("\xFFsub\xFF"
                                 "dir\xFF"),
                     withDirectory(stored("file.txt", "f", 2),
                                   "\xFFsub\xFF"
                                   "dir\xFF")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("sub/dir/file.txt", "f")},
                    false,
                    true},
        HostileCase{"mac-full-path.lzh",
                    {stored("/Untitled/sub/file", "m", 1)},
                    "x",
                    UNLHA_OK,
                    {file("Untitled/sub/file", "m")},
                    false,
                    true},
        HostileCase{"name-of-255-bytes.lzh",
                    {stored(std::string(255, 'n'), "long", 2)},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file(std::string(255, 'n'), "long")},
                    false,
                    true},
        // No Linux name holds 300 bytes: the member fails, naming itself and why, is not cut to fit, and
        // the others still extract.
        HostileCase{
            "name-too-long-in-utf8.lzh",
            {stored(longJapaneseName("\x82\xA0"), "long", 2)},
            "e - -x1r0",
            UNLHA_CANNOT_WRITE,
            {},
            false,
            false,
            longJapaneseName("あ") + ": name too long for this file system (300 bytes in one name, at most 255)"},
        HostileCase{"folder-name-too-long-in-utf8.lzh",
                    {withDirectory(stored("in.txt", "deep", 2), longJapaneseName("\x82\xA0") + "\xFF")},
                    "e - -x1r0",
                    UNLHA_CANNOT_WRITE,
                    {},
                    false,
                    false,
                    longJapaneseName("あ") + "/in.txt: name too long for this file system"},
        // Without its folders the file's own name is all that is written.
        HostileCase{"folder-name-too-long-in-utf8.lzh",
                    {withDirectory(stored("in.txt", "deep", 2), longJapaneseName("\x82\xA0") + "\xFF")},
                    "e - -x0",
                    UNLHA_OK,
                    {file("in.txt", "deep")}},
        // Links: made after every file, and only when they resolve inside with every link followed.
        HostileCase{
            "link-to-absolute-path.lzh", {unixLink("evil.txt", "/etc/passwd")}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        HostileCase{
            "link-to-absolute-path.lzh", {unixLink("evil.txt", "/etc/passwd")}, "e - -x0", UNLHA_REFUSED_MEMBER, {}},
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
        HostileCase{
            "link-target-with-nul.lzh", {unixLink("c", std::string("..\0", 3))}, "e - -x1r0", UNLHA_REFUSED_MEMBER, {}},
        // "L" resolves inside while "y" is missing; a later link named "y" would turn it outwards.
        HostileCase{"link-made-where-an-earlier-link-passed.lzh",
                    linkWhereAnEarlierPassed(),
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {link("a/b/L", "y/../../..")}},
        // The file goes into a real folder "door"; the link made afterwards cannot replace it.
        HostileCase{"link-then-write-through.lzh",
                    {unixLink("door", "."), stored("door/evil.txt", "x", 1)},
                    "e - -x1r0",
                    UNLHA_CANNOT_WRITE,
                    {file("door/evil.txt", "x")}},
        // Archives of other LHA programs.
        HostileCase{"level2-size-field-two-short.lzh",
                    {os9Member()},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("os9.txt", "os-9")},
                    false,
                    true},
        HostileCase{"name-with-nul-and-comment.lzh",
                    {stored(std::string("amiga.txt\0a file comment", 24), "amiga")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("amiga.txt", "amiga")},
                    false,
                    true},
        HostileCase{"macbinary-member.lzh",
                    {macMember("readme", macBinary("readme", "the data fork\n", "RSRC"))},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("readme", "the data fork\n")}},
        HostileCase{"mac-member-without-macbinary.lzh",
                    {macMember("plain", std::string(300, 'p'))},
                    "e - -x1r0",
                    UNLHA_OK,
                    {file("plain", std::string(300, 'p'))},
                    false,
                    true},
        HostileCase{"unknown-method-between-members.lzh",
                    {stored("a.txt", "a"), unknownMethod("b.bin"), stored("c.txt", "c")},
                    "e - -x1r0",
                    UNLHA_BAD_DATA,
                    {file("a.txt", "a"), file("c.txt", "c")}},
        HostileCase{"name-longer-than-1024-bytes.lzh",
                    {withDirectory(stored("f.txt", "x", 2), repeated("a\xFF", 600))},
                    "e - -x1r0",
                    UNLHA_REFUSED_MEMBER,
                    {}},
        HostileCase{"dangling-link.lzh",
                    {unixLink("symlink", "path/to/target")},
                    "e - -x1r0",
                    UNLHA_OK,
                    {link("symlink", "path/to/target")}}};
}

// A new row needs a combination of fixture, command and overwrite that no other row has, or two
// tests would get one name.
INSTANTIATE_TEST_SUITE_P(Fixtures, HostileArchive, testing::ValuesIn(hostileCases()), caseName);

// Picks the rows marked likeLhasa, so that each expectation is written once and tried against both
// programs. A row belongs here if lhasa gives the same files; its result code need not match.
std::vector<HostileCase> casesLikeLhasa()
{
    std::vector<HostileCase> rows;
    for (const HostileCase& row : hostileCases())
        if (row.likeLhasa)
            rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ComparedWithLhasa, testing::ValuesIn(casesLikeLhasa()), caseName);

// Here the link is already in the destination before the command, so the archive itself looks
// harmless: the member is an ordinary file below a folder named door.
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
    // The code alone would not prove it: a file could be written through the link and then
    // reported as refused.
    EXPECT_FALSE(exists(dir / "outside/evil.txt"));
}

// A file replacing a link of its name replaces the link itself, not what it points at.
TEST(EscapeThroughLink, ExistingLinkOfTheFilesNameIsReplacedNotFollowed)
{
    ScratchDir dir;
    dir.write("outside/target.txt", std::string("outside"));
    fs::create_directories(dir / "out");
    // The link has the very name the member will be written under, so opening that path for
    // writing would change outside/target.txt.
    fs::create_symlink(dir / "outside/target.txt", dir / "out/doc.txt");
    dir.write("file-over-existing-link.lzh", buildArchive({stored("doc.txt", "from the archive")}));
    UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES; }, nullptr);
    const RunResult result =
        runUnlha("e - -x1r0 " + quoted(dir / "file-over-existing-link.lzh") + " " + quoted(dir / "out/"));
    UnlhaSetOverwriteCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
    // Three checks are needed: reading doc.txt follows a link and would give the new text even if
    // the target had been overwritten, so the link must be gone and the target must still hold its
    // old contents.
    EXPECT_FALSE(fs::is_symlink(dir / "out/doc.txt"));
    EXPECT_EQ(readBytes(dir / "out/doc.txt"), bytesOf("from the archive"));
    EXPECT_EQ(readBytes(dir / "outside/target.txt"), bytesOf("outside"));
}

// The counterpart to the refusals: a relative link to a file of the same archive must still be
// made.
TEST(SafeLink, LinkInsideTheDestinationIsCreated)
{
    ScratchDir dir;
    dir.write("inner-link.lzh", buildArchive({stored("target.txt", "t"), unixLink("alias", "target.txt")}));
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / "inner-link.lzh") + " " + quoted(dir / "out/"));
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
    // An ASSERT, because read_symlink throws when the path is not a link.
    ASSERT_TRUE(fs::is_symlink(dir / "out/alias"));
    EXPECT_EQ(fs::read_symlink(dir / "out/alias"), "target.txt");
}

// A corrupt member must not replace a good file, even when overwriting is allowed.
TEST(CorruptMember, CrcMismatchKeepsTheExistingFile)
{
    ScratchDir dir;
    FixtureMember member = stored("doc.txt", "new but damaged");
    // Flipping a single bit of the right CRC guarantees a wrong one, whatever the data is.
    member.crc = crcOf(bytesOf("new but damaged")) ^ 0x0100;
    dir.write("crc-mismatch.lzh", buildArchive({member}));
    dir.write("out/doc.txt", std::string("good old file"));
    // Overwriting is allowed, so the old file can survive just because the damage was noticed
    // before it was replaced.
    UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES; }, nullptr);
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / "crc-mismatch.lzh") + " " + quoted(dir / "out/"));
    UnlhaSetOverwriteCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, UNLHA_BAD_DATA) << result.output;
    EXPECT_EQ(readBytes(dir / "out/doc.txt"), bytesOf("good old file"));
    // Counts whatever lies directly in the folder, of any name, so a partly written file would
    // show however it is called.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out"))
        ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
    EXPECT_EQ(runUnlha("t " + quoted(dir / "crc-mismatch.lzh")).code, UNLHA_BAD_DATA);
}

// The members a command fails on are told one by one with the library's own verdict, however short the
// caller's report buffer is: a caller names them from that, without reading the archive again.
struct ToldFailure {
    // The name as the library tells it, in UTF-8 and with "/" between folders, even if the archive
    // holds code page 932 bytes and 0xFF separators.
    std::string member;
    // One of the codes a command can return, here for this member alone.
    int32_t result;
    // Narrows the result down: a write failure because of a long name has its own cause, while
    // damage and a member leaving the destination share UNLHA_CAUSE_OTHER.
    int32_t cause;
    bool operator==(const ToldFailure&) const = default;
};

void PrintTo(const ToldFailure& failure, std::ostream* out)
{
    *out << failure.member << " " << failure.result << "/" << failure.cause;
}

struct FailureCase {
    const char* fixture;
    std::vector<FixtureMember> members;  // good.txt follows them
    const char* command;
    // The failures in the order they are told. An empty list means that the command must succeed.
    std::vector<ToldFailure> told;
};

void PrintTo(const FailureCase& row, std::ostream* out)
{
    *out << row.fixture << " " << row.command;
}

// Sound except for its CRC, which differs from the right one by a single bit: the header reads
// normally and the damage shows when the data is checked.
FixtureMember damaged(std::string name)
{
    FixtureMember member = stored(std::move(name), "damaged");
    member.crc = crcOf(bytesOf("damaged")) ^ 0x0100;
    return member;
}

class MemberFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(MemberFailures, AreToldWithTheirResultAndCause)
{
    const FailureCase& row = GetParam();
    ScratchDir dir;
    std::vector<FixtureMember> members = row.members;
    members.push_back(stored("good.txt", "harmless"));
    dir.write(row.fixture, buildArchive(members));
    // Collects what the callback is told. The callback is a plain function pointer, so its lambda
    // cannot capture anything and gets this object through the context argument instead.
    struct Told {
        std::vector<ToldFailure> failures;
        std::vector<std::string> texts;
    } told;
    UnlhaSetMemberFailureCallback(
        [](HWND, const char* member, int32_t result, int32_t cause, const char* text, void* context) {
            auto* into = static_cast<Told*>(context);
            // Names and texts are copied into strings here, so the checks below do not depend on
            // how long the library keeps its pointers.
            into->failures.push_back({member, result, cause});
            into->texts.emplace_back(text);
        },
        &told);
    // The last argument leaves a report buffer of 2, far too small for any message, so the
    // failures can reach the test through the callback alone. The "t" command writes nothing and
    // gets no destination.
    const RunResult result = runUnlha(std::string(row.command) + " " + quoted(dir / row.fixture) + " "
                                          + (row.command[0] == 't' ? "" : quoted(dir / "out/")),
                                      2);
    UnlhaSetMemberFailureCallback(nullptr, nullptr);

    EXPECT_EQ(told.failures, row.told);
    // The command returns the first failure's result: with a damaged member followed by an
    // overlong name it is bad data, not the write error.
    EXPECT_EQ(result.code, row.told.empty() ? UNLHA_OK : row.told.front().result);
    // Bounded by both lists, since a difference in length was already reported above and must not
    // lead to reading past the end. The rfind call with position 0 tests whether the text starts
    // with the member's name.
    for (std::size_t i = 0; i < told.texts.size() && i < row.told.size(); ++i)
        EXPECT_EQ(told.texts[i].rfind(row.told[i].member + ": ", 0), 0u) << told.texts[i];
    // The same command with a buffer of the usual size, into a fresh folder so that files of the
    // first run cannot change the outcome. The callback is cleared by now, so `told` still holds
    // the first run's messages.
    const RunResult again = runUnlha(std::string(row.command) + " " + quoted(dir / row.fixture) + " "
                                     + (row.command[0] == 't' ? "" : quoted(dir / "again/")));
    // Each message told must also stand in the report, word for word and ending its line.
    for (const std::string& text : told.texts)
        EXPECT_NE(again.output.find(text + "\n"), std::string::npos) << again.output;
}

std::vector<FailureCase> failureCases()
{
    // The UTF-8 form of the name whose code page 932 bytes go into the archives: 200 bytes there,
    // 300 here, past the 255 a Linux name may have.
    const std::string longName = longJapaneseName("あ");
    // A failed folder entry is told with a closing "/", which sets it apart from a file. Under "t"
    // no name has to fit the file system, so the overlong member passes and just the damaged one
    // is told.
    return {
        FailureCase{"name-too-long.lzh",
                    {stored(longJapaneseName("\x82\xA0"), "long", 2), stored("short.txt", "fits")},
                    "e - -x1r0",
                    {{longName, UNLHA_CANNOT_WRITE, UNLHA_CAUSE_NAME_TOO_LONG}}},
        FailureCase{"folder-name-too-long.lzh",
                    {withDirectory(stored("in.txt", "deep", 2), longJapaneseName("\x82\xA0") + "\xFF"),
                     folderEntry(longJapaneseName("\x82\xA0") + "\xFF")},
                    "e - -x1r0",
                    {{longName + "/in.txt", UNLHA_CANNOT_WRITE, UNLHA_CAUSE_NAME_TOO_LONG},
                     {longName + "/", UNLHA_CANNOT_WRITE, UNLHA_CAUSE_NAME_TOO_LONG}}},
        // Without its folders only the file's own name is written, and it fits.
        FailureCase{"folder-name-too-long.lzh",
                    {withDirectory(stored("in.txt", "deep", 2), longJapaneseName("\x82\xA0") + "\xFF"),
                     folderEntry(longJapaneseName("\x82\xA0") + "\xFF")},
                    "e - -x0",
                    {}},
        FailureCase{"damaged-among-long-names.lzh",
                    {damaged("damaged.txt"), stored(longJapaneseName("\x82\xA0"), "long", 2)},
                    "e - -x1r0",
                    {{"damaged.txt", UNLHA_BAD_DATA, UNLHA_CAUSE_OTHER},
                     {longName, UNLHA_CANNOT_WRITE, UNLHA_CAUSE_NAME_TOO_LONG}}},
        FailureCase{"damaged-among-long-names.lzh",
                    {damaged("damaged.txt"), stored(longJapaneseName("\x82\xA0"), "long", 2)},
                    "t",
                    {{"damaged.txt", UNLHA_BAD_DATA, UNLHA_CAUSE_OTHER}}},
        FailureCase{"leaves-the-destination.lzh",
                    {stored("../evil.txt", "evil")},
                    "e - -x1r0",
                    {{"../evil.txt", UNLHA_REFUSED_MEMBER, UNLHA_CAUSE_OTHER}}},
    };
}

std::string failureCaseName(const testing::TestParamInfo<FailureCase>& info)
{
    std::string name = std::string(info.param.fixture) + "_" + info.param.command;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MemberFailures, testing::ValuesIn(failureCases()), failureCaseName);

// One damaged file and how far a reader gets. The test derives the expected codes from these
// fields instead of listing them per row.
struct DamageCase {
    const char* fixture;
    lzh::test::Bytes bytes;
    // The members counted before the damage: 0 when the first header is bad, 1 when the second is,
    // 2 when both headers are sound, and -1 when no archive is found in the file at all.
    int32_t fileCount;      // what UnlhaGetFileCount reports
    bool listFails = true;  // damage in a header, which the listing meets too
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
    // A count of 0 still means that an archive was recognised, so its damage is bad data; a
    // negative count means that there was nothing to open.
    const int32_t expected = GetParam().fileCount < 0 ? UNLHA_ARCHIVE_NOT_FOUND : UNLHA_BAD_DATA;
    const RunResult test = runUnlha("t " + quoted(dir / GetParam().fixture));
    EXPECT_EQ(test.code, expected) << test.output;
    const RunResult list = runUnlha("l " + quoted(dir / GetParam().fixture));
    // Listing reads headers but does not decode, so damage confined to a member's data leaves it
    // successful.
    EXPECT_EQ(list.code, GetParam().listFails ? expected : UNLHA_OK) << list.output;
    const RunResult extract = runUnlha("e - -x1r0 " + quoted(dir / GetParam().fixture) + " " + quoted(dir / "out/"));
    // Asks for failure without naming a code, as extraction may have written sound members before
    // it met the damage.
    EXPECT_NE(extract.code, UNLHA_OK) << extract.output;
}

Bytes twoMembers()
{
    // Both members use header level 0. Functions that damage the second header rebuild the first
    // member to learn its length, so a change to the first one here has to be repeated in them.
    return buildArchive({stored("first.txt", "first member data"), stored("second.txt", "second member data")});
}

Bytes truncatedInSecondMember()
{
    Bytes bytes = twoMembers();
    // Cuts the one-byte end marker and the last five of the 18 data bytes, so the second header
    // promises more than the file holds.
    bytes.resize(bytes.size() - 6);
    return bytes;
}

Bytes badChecksumInSecondHeader()
{
    Bytes bytes = twoMembers();
    // The archive starts with its first member, so that member's built size is the offset of the
    // second header.
    const std::size_t second = buildMember(stored("first.txt", "first member data")).size();
    // Byte 1 of a level 0 header is its checksum. XOR with a value other than zero changes it for
    // certain, and the bytes it covers stay as they were.
    bytes[second + 1] ^= 0x55;
    return bytes;
}

Bytes packedSizeBeyondTheFile()
{
    FixtureMember member = stored("huge.bin", "tiny");
    member.method = "-lh5-";
    // The unpacked size is set to the largest 32-bit value as well, so neither size may be trusted
    // for reserving memory or for skipping ahead.
    member.originalSize = 0xFFFFFFFF;
    Bytes bytes = buildArchive({stored("ok.txt", "ok"), member});
    const std::size_t second = buildMember(stored("ok.txt", "ok")).size();
    bytes[second + 7] = bytes[second + 8] = bytes[second + 9] = bytes[second + 10] = 0xFF;  // packed size
    // The changed size would spoil the header's checksum and be caught as that. Summing again
    // leaves the impossible size as the one thing wrong. The first header byte counts from byte 2
    // on, hence the end at size + 2; the sum wraps at 256.
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < bytes[second] + 2u; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[second + i]);
    bytes[second + 1] = sum;
    return bytes;
}

Bytes garbledLh5Stream()
{
    // Noise offered as a compressed stream that should unpack to 50000 bytes. The header is
    // intact, so both members are counted and listed, and the failure has to come from decoding or
    // from the check of its result.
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
    // The field is little-endian, so F0 0F reads as 0x0FF0, or 4080 bytes, many times the size of
    // this small header. Following it would read outside the header.
    bytes[second + 24] = 0xF0;  // first extension size far beyond the header
    bytes[second + 25] = 0x0F;
    return bytes;
}

Bytes level2ExtensionOfSizeTwo()
{
    // That the test finishes at all is part of the check: a loop stepping from extension to
    // extension has to give up on this one.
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
    // Byte 20 holds the header level in the layouts built here, which use levels 0 to 2. The
    // reader cannot know how a level 9 header is laid out, so the archive ends after the first
    // member.
    bytes[second + 20] = 9;
    return bytes;
}

// The offset chooses what breaks: 1 is the checksum, 3 lies in the method, where 'l' becomes 'H',
// and 20 is the level, where 0 becomes 36. With the first header gone, no member is counted.
Bytes changedByteInFirstHeader(std::size_t offset)
{
    Bytes bytes = twoMembers();
    bytes[offset] ^= 0x24;
    return bytes;
}

Bytes badLevel1ChecksumInFirstHeader()
{
    Bytes bytes = buildArchive({stored("first.txt", "first member data", 1), stored("second.txt", "second", 1)});
    // Level 1 keeps a checksum in byte 1 like level 0, so one flipped bit there makes the header
    // invalid.
    bytes[1] ^= 0x01;
    return bytes;
}

Bytes badHeaderCrcInFirstHeader()
{
    FixtureMember first = stored("first.txt", "first member data", 2);
    // Level 2 has no byte sum. Without this CRC the altered name below would be a perfectly good
    // header for another file, and nothing could notice the change.
    first.headerCrc = true;
    Bytes bytes = buildArchive({first, stored("second.txt", "second", 2)});
    const Bytes name = bytesOf("first.txt");
    *std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) ^= 0x01;  // "girst.txt"
    return bytes;
}

// A program stub, then fake headers every 13 bytes for two megabytes.
Bytes fakeHeaderEvery13Bytes()
{
    // The stub makes the reader search for the first header instead of finding it at the start of
    // the file.
    Bytes bytes = bytesOf("MZ stub");
    // Exactly 13 bytes: a size, a checksum, the five characters of a method and six more. Each
    // copy looks like the start of a header and has to be examined and turned down, about 161,000
    // times, before the search can report that there is no archive.
    const Bytes fake = bytesOf("\x19\x7F-lh5-\x01\x02\x03\x04\x05\x06");
    while (bytes.size() < 2 * 1024 * 1024)
        bytes.insert(bytes.end(), fake.begin(), fake.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedArchive,
    testing::Values(DamageCase{"changed-byte-at-offset-3.lzh", changedByteInFirstHeader(3), 0},
                    DamageCase{"changed-byte-in-first-level.lzh", changedByteInFirstHeader(20), 0},
                    DamageCase{"bad-checksum-in-first-header.lzh", changedByteInFirstHeader(1), 0},
                    DamageCase{"bad-level1-checksum-in-first-header.lzh", badLevel1ChecksumInFirstHeader(), 0},
                    DamageCase{"bad-header-crc-in-first-header.lzh", badHeaderCrcInFirstHeader(), 0},
                    DamageCase{"fake-header-every-13-bytes.lzh", fakeHeaderEvery13Bytes(), -1},
                    DamageCase{"truncated-in-second-member.lzh", truncatedInSecondMember(), 1},
                    DamageCase{"bad-checksum-in-second-header.lzh", badChecksumInSecondHeader(), 1},
                    DamageCase{"packed-size-beyond-the-file.lzh", packedSizeBeyondTheFile(), 1},
                    DamageCase{"garbled-lh5-stream.lzh", garbledLh5Stream(), 2, false},
                    DamageCase{"level2-extension-outside-header.lzh", level2ExtensionOutsideHeader(), 1},
                    DamageCase{"level2-extension-of-size-two.lzh", level2ExtensionOfSizeTwo(), 1},
                    DamageCase{"unknown-header-level.lzh", unknownHeaderLevel(), 1}),
    fixtureName<DamageCase>);

// "t", "e" and "l" walk an archive header by header, reading ahead: in an
// archive of thousands of members of all levels, whose headers straddle every
// read, a damaged header far in still ends each command where it stands, after
// every member before it, and a name behind it is no member.
TEST(LongArchive, DamagedHeaderFarInEndsEveryCommandThere)
{
    // The damaged index must give a level 1 member under the i % 3 rule below: 2311 is 3 × 770 +
    // 1.
    constexpr std::size_t kMembers = 3000, kDamaged = 2311;
    std::vector<FixtureMember> members;
    std::vector<Entry> before;
    std::string tested;
    std::size_t damagedOffset = 0;
    for (std::size_t i = 0; i < kMembers; ++i) {
        const std::string name = "m" + std::to_string(i) + ".txt";
        // Sizes run unevenly from 0 to 699 bytes (0, 131, 262 and so on), so headers fall at
        // shifting positions against any read size, and some members are empty.
        const Bytes data = compressibleBytes((i * 131) % 700, static_cast<std::uint32_t>(i));
        members.push_back(stored(name, std::string(data.begin(), data.end()), static_cast<int>(i % 3)));
        if (i < kDamaged) {
            before.push_back(file(name, std::string(data.begin(), data.end())));
            tested += "ok " + name + "\n";
            // Adds up the built sizes of the members before the damaged one, which gives the
            // offset of its header.
            damagedOffset += buildMember(members.back()).size();
        }
    }
    // Guards the byte changed below: it is the checksum in levels 0 and 1, but part of the
    // header's size in level 2, where the error would be a different one.
    ASSERT_EQ(members[kDamaged].level, 1);
    // Taken before sorting. Member m2310.txt is last in the archive, but by path m999.txt comes
    // last.
    const Entry last = before.back();
    std::sort(before.begin(), before.end());
    Bytes bytes = buildArchive(members);
    bytes[damagedOffset + 1] ^= 0x5A;  // the header's byte sum
    ScratchDir dir;
    dir.write("long.lzh", bytes);
    const std::string archive = quoted(dir / "long.lzh");
    const std::string damage = "header checksum error at offset " + std::to_string(damagedOffset) + "\n";

    EXPECT_EQ(UnlhaGetFileCount((dir / "long.lzh").c_str()), static_cast<int32_t>(kDamaged));
    EXPECT_EQ(UnlhaCheckArchive((dir / "long.lzh").c_str()), 0);
    // The buffer must hold a line for each of 2311 members, since the whole report is compared; a
    // short one would cut it off.
    const RunResult test = runUnlha("t " + archive, 1 << 20);
    EXPECT_EQ(test.code, UNLHA_BAD_DATA);
    // The "/" binds before the "+", so this is the list of tested members followed by the
    // archive's path, a colon and the damage message. Being an exact match, it also rules out
    // members tested behind the damage.
    EXPECT_EQ(test.output, tested + dir / "long.lzh: " + damage);
    const RunResult list = runUnlha("l " + archive, 1 << 20);
    EXPECT_EQ(list.code, UNLHA_BAD_DATA);
    EXPECT_NE(list.output.find(" " + std::to_string(kDamaged) + " members, "), std::string::npos) << list.output;

    const RunResult extract = runUnlha("e - -x1r0 " + archive + " " + quoted(dir / "out/"), 1 << 20);
    EXPECT_EQ(extract.code, UNLHA_BAD_DATA);
    EXPECT_EQ(entriesBelow(dir / "out"), before);
    // The name behind the damage fails before the members are worked on, whatever they give.
    const RunResult named =
        runUnlha("e - -x1r0 " + archive + " " + quoted(dir / "named/") + " m2310.txt m2311.txt", 1 << 20);
    // Two things go wrong, a name that is not found and the damage, and the missing name decides
    // the code. The member that can be reached is extracted all the same.
    EXPECT_EQ(named.code, UNLHA_MEMBER_NOT_FOUND);
    EXPECT_EQ(named.output, "m2311.txt: no such member\nextracted m2310.txt\n" + dir / "long.lzh: " + damage);
    EXPECT_EQ(entriesBelow(dir / "named"), std::vector<Entry>{last});
}

TEST(DosEndOfFile, AfterTheLastMemberEndsTheArchive)
{
    ScratchDir dir;
    Bytes bytes = buildArchive({stored("only.txt", "only member")});
    // The end marker is the archive's last byte. With 0x1A in its place the reader must stop there
    // and not take it for the size of another header.
    bytes.back() = 0x1A;  // instead of the end marker
    dir.write("dos-eof-after-last-member.lzh", bytes);
    EXPECT_EQ(UnlhaGetFileCount((dir / "dos-eof-after-last-member.lzh").c_str()), 1);
    EXPECT_EQ(runUnlha("t " + quoted(dir / "dos-eof-after-last-member.lzh")).code, UNLHA_OK);
}

// An append into an archive that ends in 0x1A, stopped before the new member's
// first byte replaced that mark: the archive reads as before, and the next
// append goes where the stopped one began.
TEST(DosEndOfFile, AppendStoppedBehindItIsNotPartOfTheArchive)
{
    ScratchDir dir;
    Bytes bytes = buildArchive({stored("only.txt", "only member")});
    bytes.back() = 0x1A;
    // A complete member, so that what follows the 0x1A is a header in all but its first byte, the
    // most tempting thing for a reader to continue into.
    const Bytes stopped = buildMember(stored("stopped.txt", "cut short", 2));
    // Leaves out the member's first byte, whose place is still held by 0x1A: the state when the
    // rest has been written and the mark not yet replaced. The zero added next is the new end
    // marker.
    bytes.insert(bytes.end(), stopped.begin() + 1, stopped.end());
    bytes.push_back(0);
    dir.write("append-stopped-after-dos-eof.lzh", bytes);
    const std::string archive = dir / "append-stopped-after-dos-eof.lzh";
    EXPECT_EQ(UnlhaGetFileCount(archive.c_str()), 1);
    EXPECT_EQ(runUnlha("t " + quoted(archive)).code, UNLHA_OK);

    dir.write("next.txt", std::string("next member"));
    const RunResult add = runUnlha("a " + quoted(archive) + " " + quoted(dir / "next.txt"));
    EXPECT_EQ(add.code, UNLHA_OK) << add.output;
    const auto members = listThroughApi(archive);
    // Two members and not three: the new one went over the remains of stopped.txt. The ASSERT
    // protects the index below.
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[1].name, "next.txt");
    EXPECT_EQ(runUnlha("t " + quoted(archive)).code, UNLHA_OK);
}

// Names as the listing shows them: a control character is "?", and a NUL ends
// the name without hiding the members after it.
TEST(HostileNames, ListOneLineEachWithControlCharactersShownAsQuestionMarks)
{
    ScratchDir dir;
    // The length 11 counts the NUL: three bytes of "cut", the NUL and seven of "comment".
    dir.write("names-with-control-characters.lzh",
              buildArchive({stored("a\nb\x1B[31m.txt", "x"), stored(std::string("cut\0comment", 11), "y"),
                            stored("after.txt", "z")}));
    const RunResult list = runUnlha("l " + quoted(dir / "names-with-control-characters.lzh"));
    EXPECT_EQ(list.code, UNLHA_OK) << list.output;
    // The line feed and the escape byte each become "?", while "[31m" is printable and stays. The
    // line feed must go, or one member would take up two lines of the listing.
    EXPECT_NE(list.output.find("a?b?[31m.txt\n"), std::string::npos) << list.output;
    // The line has to end right after "cut", so the text behind the NUL does not appear.
    EXPECT_NE(list.output.find(" cut\n"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("after.txt"), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find('\x1B'), std::string::npos);
    EXPECT_EQ(listThroughApi(dir / "names-with-control-characters.lzh").size(), 3u);
}

// Every prefix of a valid archive is read without crashing. A prefix that
// ends between members is an archive of the members before the cut (the end
// marker is optional); any other cut fails.
TEST(TruncatedArchive, EveryPrefixFailsCleanly)
{
    ScratchDir dir;
    // Levels 1 and 2 in one archive, so the cuts pass through both header layouts, a directory
    // extension and the data of both members.
    const FixtureMember first = stored("first.txt", "first member data", 1);
    FixtureMember second = stored("second.txt", "second member data", 2);
    second.directory = std::string("folder\xFF");
    const Bytes full = buildArchive({first, second});
    const std::size_t boundary = buildMember(first).size();
    // Starts at one byte, and stops one short of the full archive.
    for (std::size_t length = 1; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        dir.write("cut.lzh", Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        const int32_t code = runUnlha("t " + quoted(dir / "cut.lzh")).code;
        // Two lengths are whole archives without an end marker: the cut right after the first
        // member leaves one member, and the cut that takes just the final marker byte leaves both.
        if (length == boundary || length == full.size() - 1) {
            EXPECT_EQ(code, UNLHA_OK);
            EXPECT_EQ(UnlhaGetFileCount((dir / "cut.lzh").c_str()), length == boundary ? 1 : 2);
        } else {
            EXPECT_NE(code, UNLHA_OK);
        }
    }
}

}  // namespace

// A case run on one of the fixtures, with or without --overwrite, is shown and
// named by both.
template <typename Case>
requires requires(const Case& row)
{
    // Types lacking either member do not match, so the printer below stays out of the way of other
    // types GoogleTest prints.
    row.fixture;
    row.overwrite;
}
void PrintTo(const Case& row, std::ostream* out)
{
    *out << row.fixture << (row.overwrite ? " overwrite" : "");
}

template <typename Case>
std::string fixtureCaseName(const testing::TestParamInfo<Case>& info)
{
    // A fixture can thus appear once with overwrite and once without: link-link.lzh gives
    // link_link_lzh_overwrite and link_link_lzh_keep.
    std::string name = std::string(info.param.fixture) + (info.param.overwrite ? "_overwrite" : "_keep");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Members of one name in one archive are extracted in archive order: under
// overwrite the last of a name wins, link or file, and a link whose place a
// later member takes is never made; without overwrite the first one stays.
// Links still come after every file. lhasa extracts these archives alike.
struct OrderCase {
    const char* fixture;
    std::vector<FixtureMember> members;
    bool overwrite;
    int32_t code;
    // The complete contents of the destination; these archives get no good.txt added.
    std::vector<Entry> inside;
    // True unless a row says otherwise, the reverse of HostileCase. It is false where lhasa is
    // known to leave different files, and the comparison is then skipped.
    bool likeLhasa = true;
};

std::vector<OrderCase> orderCases()
{
    // The link comes first in the archive but would be made after the files. By then foo.txt
    // belongs to a later member, so the link is dropped and no overwrite question arises: both
    // settings give the file.
    const std::vector<FixtureMember> linkThenFile = {unixLink("foo.txt", "bar.txt"), stored("foo.txt", "the file", 2)};
    const std::vector<FixtureMember> fileLinkFile = {stored("foo.txt", "first", 2), unixLink("foo.txt", "bar.txt"),
                                                     stored("foo.txt", "last", 2)};
    const std::vector<FixtureMember> linkLink = {unixLink("l", "a"), unixLink("l", "b")};
    // By the time the link is due, d is a real folder holding f.txt. A link does not replace a
    // folder, so it fails with a write error under both settings.
    const std::vector<FixtureMember> linkOverFolder = {withDirectory(stored("f.txt", "in d", 2), "d\xFF"),
                                                       unixLink("d", "elsewhere")};
    // The reverse order: the folder takes the link's name later in the archive, so the link is not
    // made and f.txt lands in a real folder d.
    const std::vector<FixtureMember> folderOverLink = {unixLink("d", "elsewhere"), folderEntry("d\xFF"),
                                                       withDirectory(stored("f.txt", "in d", 2), "d\xFF")};
    // Without overwrite, file-link-file writes "first", drops the link and then keeps "first" when
    // "last" arrives; leaving a file as it is still counts as success. The two links named l end
    // as "b" under both settings, because the first is never made and so nothing stands in the way
    // of the second.
    return {
        {"link-then-file.lzh", linkThenFile, true, UNLHA_OK, {file("foo.txt", "the file")}},
        {"link-then-file.lzh", linkThenFile, false, UNLHA_OK, {file("foo.txt", "the file")}},
        {"file-link-file.lzh", fileLinkFile, true, UNLHA_OK, {file("foo.txt", "last")}},
        // The overwrite question is asked for a file of this command as for any: No keeps the first.
        // lhasa replaces the files it wrote itself without asking.
        {"file-link-file.lzh", fileLinkFile, false, UNLHA_OK, {file("foo.txt", "first")}, false},
        {"link-link.lzh", linkLink, true, UNLHA_OK, {link(std::string("l"), "b")}},
        {"link-link.lzh", linkLink, false, UNLHA_OK, {link(std::string("l"), "b")}},
        {"link-over-folder.lzh", linkOverFolder, true, UNLHA_CANNOT_WRITE, {file("d/f.txt", "in d")}},
        {"link-over-folder.lzh", linkOverFolder, false, UNLHA_CANNOT_WRITE, {file("d/f.txt", "in d")}},
        // lhasa keeps the link and loses d/f.txt.
        {"folder-over-link.lzh", folderOverLink, true, UNLHA_OK, {file("d/f.txt", "in d")}, false},
        {"folder-over-link.lzh", folderOverLink, false, UNLHA_OK, {file("d/f.txt", "in d")}, false},
    };
}

class ExtractionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(ExtractionOrder, LastMemberOfANameWinsUnderOverwrite)
{
    const OrderCase& row = GetParam();
    ScratchDir dir;
    dir.write(row.fixture, buildArchive(row.members));
    // Without a callback the existing file is kept, which the rows with overwrite set to false
    // rely on.
    if (row.overwrite)
        UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES; }, nullptr);
    const RunResult result = runUnlha("e - -x1r0 " + quoted(dir / row.fixture) + " " + quoted(dir / "out/"));
    UnlhaSetOverwriteCallback(nullptr, nullptr);
    EXPECT_EQ(result.code, row.code) << result.output;
    std::vector<Entry> inside = row.inside;
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(entriesBelow(dir / "out"), inside) << result.output;
}

TEST_P(ExtractionOrder, LhasaExtractsTheSame)
{
    const OrderCase& row = GetParam();
    if (!havePeer("lhasa"))
        GTEST_SKIP() << "lhasa not installed";
    // Some rows state a deliberate difference from lhasa, so comparing them would fail by design.
    if (!row.likeLhasa)
        GTEST_SKIP() << "lhasa extracts this archive otherwise";
    ScratchDir dir;
    dir.write(row.fixture, buildArchive(row.members));
    fs::create_directories(dir / "lhasa");
    std::string output;
    // lhasa asks before it replaces a file unless told to force; "n" answers No.
    const std::string command = row.overwrite ? "lhasa xqfw=" : "yes n | lhasa xw=";
    // The destination follows "w=" without a space, as part of the option. In the pipeline the
    // redirection belongs to lhasa, whose messages are the ones worth keeping.
    runShell(command + quoted(dir / "lhasa") + " " + quoted(dir / row.fixture) + " 2>&1", &output);
    std::vector<Entry> inside = row.inside;
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(entriesBelow(dir / "lhasa"), inside) << output;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExtractionOrder, testing::ValuesIn(orderCases()), fixtureCaseName<OrderCase>);

// Links that resolve inside only while another link of the archive is missing.
// Extracted twice into one destination, with and without overwrite, the second
// run refuses what the first refused: nothing made resolves outside.
struct TwiceCase {
    const char* fixture;
    std::vector<FixtureMember> members;
    bool overwrite;
};

// Each set of links runs with and without overwrite, as a second run could otherwise replace a
// link that the first had left alone.
std::vector<TwiceCase> twiceCases()
{
    // While b is missing, z reads b/c/../.. and ends at the destination. Once b points to ".", b/c
    // is the real folder c, the first ".." gives the destination and the second its parent. The
    // folder entry is needed for c to exist.
    const std::vector<FixtureMember> throughLaterLink = {folderEntry("c\xFF"), unixLink("z", "b/c/../.."),
                                                         unixLink("b", ".")};
    const std::vector<FixtureMember> whereAnEarlierPassed = linkWhereAnEarlierPassed();
    const std::vector<FixtureMember> chain = {unixLink("a", "."), unixLink("b", "a/a/a/a/../../..")};
    return {{"through-a-later-link.lzh", throughLaterLink, false},
            {"through-a-later-link.lzh", throughLaterLink, true},
            {"where-an-earlier-link-passed.lzh", whereAnEarlierPassed, false},
            {"where-an-earlier-link-passed.lzh", whereAnEarlierPassed, true},
            {"link-chain.lzh", chain, false},
            {"link-chain.lzh", chain, true}};
}

class TwiceIntoOneDestination : public testing::TestWithParam<TwiceCase> {};

TEST_P(TwiceIntoOneDestination, NothingMadeResolvesOutside)
{
    const TwiceCase& row = GetParam();
    ScratchDir dir;
    dir.write(row.fixture, buildArchive(row.members));
    const std::string destination = dir / "1/2/out";
    fs::create_directories(destination);
    // Made canonical because the links below are resolved to canonical paths too; a link somewhere
    // in the scratch folder's own path would otherwise make each comparison fail.
    const fs::path inside = fs::canonical(destination);
    if (row.overwrite)
        UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES_TO_ALL; }, nullptr);
    std::vector<Entry> afterFirst;
    // The second run starts with the first run's links in place, so a target judged while a link
    // was missing is judged again under different conditions.
    for (int run = 1; run <= 2; ++run) {
        const RunResult result = runUnlha("x " + quoted(dir / row.fixture) + " " + quoted(destination + "/"));
        EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << "run " << run << "\n" << result.output;
        // The iterator lists links without entering them, so a link to "." is checked once and not
        // walked.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination)) {
            if (!entry.is_symlink())
                continue;
            // Unlike canonical, weakly_canonical does not throw for a link whose target is
            // missing, and some links here are expected to point to nothing.
            const fs::path resolved = fs::weakly_canonical(entry.path());
            // Compares the paths component by component: the link is inside if the destination's
            // components are used up first. A neighbour such as "out2" does not pass for "out", as
            // it would in a comparison of characters.
            const auto [end, rest] = std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end());
            EXPECT_TRUE(end == inside.end()) << "run " << run << ": " << entry.path() << " -> " << resolved << "\n"
                                             << result.output;
        }
        if (run == 1)
            afterFirst = entriesBelow(destination);
    }
    UnlhaSetOverwriteCallback(nullptr, nullptr);
    // The second run must neither add nor change anything, even where it was allowed to overwrite.
    EXPECT_EQ(entriesBelow(destination), afterFirst);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TwiceIntoOneDestination, testing::ValuesIn(twiceCases()),
                         fixtureCaseName<TwiceCase>);

// Sizes of 2^63 bytes each: their sum passes 2^64 and would wrap around to a
// small total. No archive on a disk holds such members; the archive is damaged.
TEST(Totals, SizesThatCannotBeSummedAreDamage)
{
    ScratchDir dir;
    FixtureMember huge = stored("huge.bin", "x", 2);
    huge.method = "-lh5-";
    // Two such sizes make exactly 2^64, which is 0 in 64 bits; with the 8 bytes of good.txt the
    // total would look like 8.
    huge.originalSize = std::uint64_t{1} << 63;
    dir.write("huge-sizes.lzh", buildArchive({huge, huge, stored("good.txt", "harmless", 2)}));

    const RunResult listed = runUnlha("l " + quoted(dir / "huge-sizes.lzh"));
    EXPECT_EQ(listed.code, UNLHA_BAD_DATA) << listed.output;
    // The members are still counted and the report says why there is no total, instead of showing
    // a wrapped one.
    EXPECT_NE(listed.output.find("3 members, sizes too large to sum"), std::string::npos) << listed.output;
    EXPECT_EQ(listed.output.find(" original"), std::string::npos) << listed.output;

    const RunResult tested = runUnlha("t " + quoted(dir / "huge-sizes.lzh"));
    EXPECT_EQ(tested.code, UNLHA_BAD_DATA) << tested.output;
    EXPECT_NE(tested.output.find("more than 2^64 bytes, damaged"), std::string::npos) << tested.output;
    // The impossible total does not end the test early: the sound member behind the two huge ones
    // is still checked.
    EXPECT_NE(tested.output.find("ok good.txt"), std::string::npos) << tested.output;
}

// A program's own files in its folder are never written, whichever way a
// member reaches them (the folder as the destination, a path through a parent,
// without folders); members elsewhere, the same names in other folders
// included, extract.
TEST(ProtectedFiles, AreNeverWrittenAndEachSkippedMemberIsTold)
{
    struct Way {
        const char* command;
        const char* destination;  // relative to the scratch folder
    };
    // Four ways to the same folder: directly with and without stored folders, by a destination
    // that goes through "..", and from the folder above with "prog/" in the members' names.
    for (const Way way :
         {Way{"e - -x1r0", "prog/"}, Way{"e - -x0", "prog/"}, Way{"x", "up/../prog/"}, Way{"x", "./"}}) {
        SCOPED_TRACE(std::string(way.command) + " into " + way.destination);
        ScratchDir dir;
        dir.write("prog/KVRFILE.INI", std::string("settings"));
        dir.write("prog/KVRTree.KVR.sha256", std::string("digest"));
        // The destination "up/../prog/" needs this folder to exist, because the system looks up
        // "up" before it applies the "..".
        fs::create_directories(dir / "up");
        // With "./" the destination is the scratch folder, so the members must carry "prog/"
        // themselves to reach the protected files.
        const std::string prefix = std::string(way.destination) == "./" ? "prog/" : "";
        dir.write("own-names.lzh",
                  buildArchive({stored(prefix + "KVRFILE.INI", "hostile", 1),
                                stored(prefix + "KVRTree.KVR.sha256", "x", 1), stored(prefix + "Kavrun.lock", "x", 1),
                                folderEntry(prefix.empty() ? "kavrun\xFF" : "prog\xFFkavrun\xFF"),
                                stored(prefix + "readme.txt", "kept", 1)}));
        const std::string folder = dir / "prog";
        // One entry is a pattern, "KVRTree.KVR.*", which has to cover KVRTree.KVR.sha256.
        // Kavrun.lock and the folder kavrun do not exist yet: protection must also prevent their
        // creation.
        const std::vector<std::string> paths = {folder + "/KVRFILE.INI", folder + "/KVRTree.KVR.*",
                                                folder + "/Kavrun.lock", folder + "/kavrun"};
        // The library takes an array of C strings ended by a null pointer. The pointers lead into
        // `paths`, which therefore stays alive and unchanged until the list is withdrawn after the
        // command.
        std::vector<const char*> list;
        for (const std::string& path : paths)
            list.push_back(path.c_str());
        list.push_back(nullptr);
        UnlhaSetProtectedFiles(list.data());
        std::vector<std::pair<std::string, int32_t>> told;
        UnlhaSetMemberFailureCallback(
            [](HWND, const char* member, int32_t, int32_t cause, const char*, void* context) {
                static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->emplace_back(member, cause);
            },
            &told);
        // Overwriting is allowed for everything, so the settings and the digest can survive only
        // through the protection.
        UnlhaSetOverwriteCallback([](HWND, const char*, void*) { return UNLHA_OVERWRITE_YES_TO_ALL; }, nullptr);
        const RunResult result = runUnlha(std::string(way.command) + " " + quoted(dir / "own-names.lzh") + " "
                                          + quoted(dir / way.destination));
        UnlhaSetOverwriteCallback(nullptr, nullptr);
        UnlhaSetMemberFailureCallback(nullptr, nullptr);
        // Withdrawn before `list` and `paths` go out of scope at the end of this round, and so
        // that later tests may write anywhere.
        UnlhaSetProtectedFiles(nullptr);

        EXPECT_EQ(result.code, UNLHA_REFUSED_MEMBER) << result.output;
        EXPECT_EQ(readBytes(dir / "prog/KVRFILE.INI"), bytesOf("settings"));
        EXPECT_EQ(readBytes(dir / "prog/KVRTree.KVR.sha256"), bytesOf("digest"));
        EXPECT_FALSE(exists(dir / "prog/Kavrun.lock"));
        EXPECT_FALSE(exists(dir / "prog/kavrun"));
        // The unprotected neighbour in the same folder is extracted, so the protection covers the
        // named files and not the folder as a whole.
        EXPECT_EQ(readBytes(dir / "prog/readme.txt"), bytesOf("kept"));
        // Under "-x0" stored folders are not created, so the kavrun entry would write nothing and
        // no failure is told for it.
        const bool withFolders = std::string(way.command) != "e - -x0";
        std::vector<std::pair<std::string, int32_t>> expected = {
            {prefix + "KVRFILE.INI", UNLHA_CAUSE_PROTECTED_FILE},
            {prefix + "KVRTree.KVR.sha256", UNLHA_CAUSE_PROTECTED_FILE},
            {prefix + "Kavrun.lock", UNLHA_CAUSE_PROTECTED_FILE}};
        if (withFolders)
            expected.push_back({prefix + "kavrun/", UNLHA_CAUSE_PROTECTED_FILE});
        // Compares order as well as content: the failures come in archive order, and readme.txt
        // must not be among them.
        EXPECT_EQ(told, expected) << result.output;
    }
}
