// Archives written by other LHA programs list as their reference listings say
// and extract with the CRCs those listings give.

#include "ArchiverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using namespace lzh::test;

namespace {

// Holds the library against a corpus of archives on disk. Before the tests run, corpusCases walks
// the corpus folder and pairs each archive with its reference listing where there is one.
// readListing turns such a listing into rows, which then serve as the expected values both for the
// library's own listing and for the size and CRC of the extracted files. Rows and listed members
// are matched by position, so both must come in archive order and in equal number. A separate test
// puts a corpus archive behind a program stub and expects its member to be found.
struct ReferenceRow {
    std::string name;  // without " -> target" of links
    std::string method;
    std::uint32_t packedSize = 0;
    std::uint32_t originalSize = 0;
    std::uint16_t crc = 0;
    bool isLink = false;
    // Stays empty unless isLink is set.
    std::string linkTarget;
};

struct CorpusCase {
    std::string archive;  // empty: the corpus is missing
    std::string listing;  // empty: no reference listing
};

void PrintTo(const CorpusCase& row, std::ostream* out)
{
    *out << row.archive;
}

std::string caseName(const testing::TestParamInfo<CorpusCase>& info)
{
    if (info.param.archive.empty())
        return "corpus_missing";
    // The parent folder is part of the name, so archives of the same name in different folders
    // stay apart: lha_unix114i/h2_lh5.lzh becomes lha_unix114i_h2_lh5_lzh.
    const fs::path path(info.param.archive);
    std::string name = path.parent_path().filename().string() + "_" + path.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<CorpusCase> corpusCases()
{
    std::vector<CorpusCase> cases;
    // With an error code a missing corpus folder gives an empty walk instead of an exception, and
    // the empty list is dealt with below.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(KAVRUN_LZH_CORPUS, error)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".lzh" && extension != ".lzs"))
            continue;
        // For h2_lh5.lzh this is expected-listing/h2_lh5.lzh-v.txt in the archive's own folder.
        const fs::path listing =
            entry.path().parent_path() / "expected-listing" / (entry.path().filename().string() + "-v.txt");
        cases.push_back({entry.path().string(), fs::exists(listing) ? listing.string() : std::string()});
    }
    // A directory walk has no fixed order; sorting keeps the order of the tests the same from run
    // to run.
    std::sort(cases.begin(), cases.end(),
              [](const CorpusCase& a, const CorpusCase& b) { return a.archive < b.archive; });
    // Without any case no test would run and a missing corpus could go unnoticed. This one empty
    // case makes SetUp fail with a message.
    if (cases.empty())
        cases.push_back({});
    return cases;
}

// Rows of a reference verbose listing: permissions, owner, packed, size,
// ratio, method, CRC, a 12-character stamp and the name.
std::vector<ReferenceRow> readListing(const std::string& path)
{
    // Groups 1 to 4 are packed size, original size, method and CRC, 5 is the stamp and 6 the name.
    // The stamp is matched by its width, so blanks inside it cannot shift the start of the name.
    static const std::regex row(R"(^\S+\s+\S+\s+(\d+)\s+(\d+)\s+\S+\s+(-[a-z0-9]{3}-)\s+([0-9a-f]{4}) (.{12}) (.*)$)");
    std::vector<ReferenceRow> rows;
    std::ifstream in(path);
    std::string line;
    // Counts the dashed lines seen. Members stand between the first and the second, so headings
    // before and totals after are skipped even if they look like rows.
    int rules = 0;
    while (std::getline(in, line)) {
        if (line.rfind("----------", 0) == 0) {
            ++rules;
            continue;
        }
        std::smatch match;
        if (rules != 1 || !std::regex_match(line, match, row))
            continue;
        ReferenceRow reference;
        reference.packedSize = static_cast<std::uint32_t>(std::stoul(match[1]));
        reference.originalSize = static_cast<std::uint32_t>(std::stoul(match[2]));
        reference.method = match[3];
        reference.crc = static_cast<std::uint16_t>(std::stoul(match[4], nullptr, 16));
        reference.name = match[6];
        const auto arrow = reference.name.find(" -> ");
        if (arrow != std::string::npos) {
            reference.isLink = true;
            // The target is copied before the name is cut, since the cut drops it. "alias ->
            // target.txt" gives the name alias and the target target.txt.
            reference.linkTarget = reference.name.substr(arrow + 4);
            reference.name.resize(arrow);
        }
        rows.push_back(reference);
    }
    return rows;
}

// The reference listings show MS-DOS names (all capitals) in lower case.
std::string folded(std::string text)
{
    // The cast matters for names with bytes above 0x7F: tolower is undefined for negative values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class CorpusTest : public testing::TestWithParam<CorpusCase> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test opens an archive
        // with an empty path.
        if (GetParam().archive.empty())
            FAIL() << "no LZH archives found at " << KAVRUN_LZH_CORPUS
                   << " (the corpus of tests/data/lzh is part of the repository)";
    }
};

TEST_P(CorpusTest, ListsAsTheReferenceListing)
{
    if (GetParam().listing.empty())
        GTEST_SKIP() << "no reference listing";
    const auto expected = readListing(GetParam().listing);
    // An empty result means the listing's layout did not match the pattern, which would leave
    // nothing to compare.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(UnlhaGetFileCount(GetParam().archive.c_str()), static_cast<int32_t>(expected.size()));
    const auto listed = listThroughApi(GetParam().archive);
    // Fatal, because the loop indexes both lists with the same i.
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(folded(listed[i].name), folded(expected[i].name));
        EXPECT_EQ(listed[i].method, expected[i].method);
        EXPECT_EQ(listed[i].originalSize, expected[i].originalSize);
        EXPECT_EQ(listed[i].packedSize, expected[i].packedSize);
        EXPECT_EQ(listed[i].crc, expected[i].crc);
    }
}

TEST_P(CorpusTest, TestCommandChecksEveryMember)
{
    // Needs no reference listing, so it also covers the archives that have none.
    const RunResult result = runUnlha("t " + quoted(GetParam().archive));
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
}

TEST_P(CorpusTest, ExtractsWithTheListedCrcs)
{
    if (GetParam().listing.empty())
        GTEST_SKIP() << "no reference listing";
    const auto expected = readListing(GetParam().listing);
    const auto listed = listThroughApi(GetParam().archive);
    ASSERT_EQ(listed.size(), expected.size());
    ScratchDir out;
    const RunResult result = runUnlha("e - -x1r0 " + quoted(GetParam().archive) + " " + quoted(out.path() + "/"));
    // A link to an absolute path is the one member a safe extraction refuses.
    const bool refusesLink = std::any_of(expected.begin(), expected.end(), [](const ReferenceRow& row) {
        // One such link is enough to turn the result of the whole command into a refusal, though
        // the other members are still checked below.
        return row.isLink && !row.linkTarget.empty() && row.linkTarget[0] == '/';
    });
    EXPECT_EQ(result.code, refusesLink ? UNLHA_REFUSED_MEMBER : UNLHA_OK) << result.output;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Folders and links carry no data to check, and a member without a name has no path to
        // look for.
        if (expected[i].method == "-lhd-" || listed[i].name.empty())
            continue;
        SCOPED_TRACE(listed[i].name);
        // Uses the library's own name, not the reference's, because the two may differ in case.
        const std::string extracted = out / listed[i].name;
        ASSERT_TRUE(exists(extracted));
        const Bytes bytes = readBytes(extracted);
        EXPECT_EQ(bytes.size(), expected[i].originalSize);
        EXPECT_EQ(crcOf(bytes), expected[i].crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, testing::ValuesIn(corpusCases()), caseName);

TEST(SelfExtractingPrefix, MembersAreFoundAfterAProgram)
{
    const std::string source = std::string(KAVRUN_LZH_CORPUS) + "/lha_unix114i/h2_lh5.lzh";
    if (!exists(source))
        FAIL() << "no LZH archives found at " << KAVRUN_LZH_CORPUS
               << " (the corpus of tests/data/lzh is part of the repository)";
    ScratchDir dir;
    // An MS-DOS program stub with a stray "-lh" inside that is not a header.
    Bytes program = bytesOf("MZ\x90\x00 stub -lh5- not a header ");
    // Puts the first real header more than 3000 bytes into the file, so the search has to pass
    // over bytes that mean nothing.
    const Bytes padding = randomBytes(3000, 7);
    program.insert(program.end(), padding.begin(), padding.end());
    const Bytes archive = readBytes(source);
    program.insert(program.end(), archive.begin(), archive.end());
    dir.write("sfx.exe", program);

    // Exactly the one member of the appended archive, with nothing counted from the stub or the
    // padding.
    EXPECT_EQ(UnlhaGetFileCount((dir / "sfx.exe").c_str()), 1);
    const RunResult result = runUnlha("t " + quoted(dir / "sfx.exe"));
    EXPECT_EQ(result.code, UNLHA_OK) << result.output;
}

}  // namespace
