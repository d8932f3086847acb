// Every member of the archives other LHA programs wrote decodes to its
// original size with the CRC its header records.

#include "CorpusArchive.h"
#include "Crc16.h"
#include "TestStreams.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lzh::test {
namespace {

std::vector<std::string> corpusArchives()
{
    // A missing corpus must fail the tests, not the build: test discovery
    // runs this at build time, where an exception would stop it.
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KAVRUN_LZH_CORPUS, error)) {
        const auto ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".lzh" || ext == ".lzs"))
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    if (paths.empty())
        paths.emplace_back();
    return paths;
}

class CorpusDecode : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusDecode, EveryMemberDecodesWithItsCrc)
{
    if (GetParam().empty())
        FAIL() << "no LZH archives found at " << KAVRUN_LZH_CORPUS
               << " (the corpus of tests/data/lzh is part of the repository)";
    const auto archive = readFile(GetParam());
    const auto members = listMembers(archive);
    ASSERT_FALSE(members.empty());
    for (const auto& m : members) {
        SCOPED_TRACE(m.name + " " + m.method);
        const auto method = methodOf(m.method);
        if (!method)
            continue;  // directories, symbolic links
        ASSERT_LE(m.dataOffset + m.packedSize, archive.size());
        const std::vector<std::uint8_t> packed(
            archive.begin() + static_cast<std::ptrdiff_t>(m.dataOffset),
            archive.begin() + static_cast<std::ptrdiff_t>(m.dataOffset + m.packedSize));
        MemorySource source(packed, 1000);
        VectorSink sink;
        const CodecResult result = decode(*method, source, m.packedSize, m.originalSize, sink);
        ASSERT_EQ(result, CodecResult::Ok);
        ASSERT_EQ(sink.bytes.size(), m.originalSize);
        EXPECT_EQ(crc16(sink.bytes.data(), sink.bytes.size()), m.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusDecode, ::testing::ValuesIn(corpusArchives()), [](const auto& row) {
    if (row.param.empty())
        return std::string("missing");
    std::string name = std::filesystem::relative(row.param, KAVRUN_LZH_CORPUS).string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

}  // namespace
}  // namespace lzh::test
