#pragma once
// Helpers shared by the archiver tests: scratch directories, running command
// lines through Unlha(), reading members back through the find calls, and
// building member headers byte by byte for hand-made (hostile) archives.

#include "Unlha.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lzh::test {

using Bytes = std::vector<std::uint8_t>;

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }
    void write(const std::string& relative, const Bytes& bytes) const;
    void write(const std::string& relative, const std::string& text) const;

private:
    std::string m_path;
};

Bytes readBytes(const std::string& path);
bool exists(const std::string& path);
Bytes bytesOf(const std::string& text);

// Text that compresses like prose and code: words from a small vocabulary.
Bytes compressibleBytes(std::size_t size, std::uint32_t seed);
Bytes randomBytes(std::size_t size, std::uint32_t seed);

struct RunResult {
    int32_t code = -1;
    std::string output;
};
// Runs a command line through Unlha() as the program does, with an output
// buffer of `outputSize` bytes.
RunResult runUnlha(const std::string& utf8Line, std::uint32_t outputSize = 8000);
std::string quoted(const std::string& path);

struct ListedMember {
    std::string name;  // UTF-8, "/" between folders
    std::string method;
    std::uint32_t originalSize = 0;
    std::uint32_t packedSize = 0;
    std::uint16_t crc = 0;
};
// The members through UnlhaGetFileCount / UnlhaOpenArchive / UnlhaFindFirst /
// UnlhaFindNext / UnlhaCloseArchive, as the member listing calls them.
std::vector<ListedMember> listThroughApi(const std::string& archive);

// One member of a hand-made archive.
struct FixtureMember {
    int level = 2;
    std::string method = "-lh0-";
    std::string name;                         // level 0/1 name field, or level 2 file name extension (code page 932)
    std::string directory;                    // extension 0x02, with its 0xFF separators; level 1 and 2 only
    Bytes data;                               // packed bytes as stored
    std::uint64_t originalSize = UINT64_MAX;  // default: data.size(); level 2 above 32 bits: extension 0x42
    std::int32_t crc = -1;                    // default: CRC of data
    std::uint8_t osId = 'M';
    bool headerCrc = false;    // level 2: a common header (0x00) with the CRC of the header
    int sizeFieldShortBy = 0;  // level 2: the header size field states this many bytes less (an OS-9 writer's 2)
    int unixMode = -1;         // level 2: the Unix permission extension (0x50) with this mode, if any
};
Bytes buildMember(const FixtureMember& member);
Bytes buildArchive(const std::vector<FixtureMember>& members);

std::uint16_t crcOf(const Bytes& bytes);

// Runs a shell command, giving its exit status and standard output.
int runShell(const std::string& command, std::string* output = nullptr);
bool havePeer(const std::string& command);

}  // namespace lzh::test
