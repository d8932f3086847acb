/*
 * Gives tests throwaway folders, repeatable byte data and hand-assembled LZH archives, and wraps
 * the Unlha calls and shell commands so that they return plain values to compare. buildArchive
 * joins what buildMember makes for each member, and buildMember relies on put16 and put32 for
 * low-byte-first fields and on crcOf for the CRCs. listThroughApi reads an archive back member by
 * member, with names turned from code page 932 into UTF-8. Nothing is carried from one call to the
 * next except on disk, and a ScratchDir's destructor removes its folder.
 */
#include "ArchiverTestSupport.h"

#include "Cp932.h"
#include "codec/Crc16.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace lzh::test {

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "kavrun-lzh-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overloads keep a failed cleanup from throwing out of the destructor. The
    // owner's rights are added first because a folder left read-only by a test could not be
    // emptied; only the top folder gets them.
    std::error_code error;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

void ScratchDir::write(const std::string& relative, const Bytes& bytes) const
{
    // The path must be relative: joining an absolute one would discard m_path and write outside
    // the scratch folder.
    const fs::path target = fs::path(m_path) / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDir::write(const std::string& relative, const std::string& text) const
{
    write(relative, bytesOf(text));
}

Bytes readBytes(const std::string& path)
{
    // A missing file reads as empty, so use exists() to tell the two apart.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing.
    return fs::exists(fs::symlink_status(path, error));
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes compressibleBytes(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"folder ", "archive ",        "member ",          "the ",
                                        "of ",     "check-in ",       "tree\n",           "書庫 ",
                                        "登録 ",   "int value = 0; ", "return result;\n", "ファイル "};
    std::mt19937 generator(seed);
    Bytes out;
    // The last round can overshoot by at most one 15-byte word and one random byte, so 32 spare
    // bytes avoid a reallocation.
    out.reserve(size + 32);
    while (out.size() < size) {
        const char* word = words[generator() % (sizeof words / sizeof words[0])];
        out.insert(out.end(), word, word + std::char_traits<char>::length(word));
        if (generator() % 50 == 0)
            out.push_back(static_cast<std::uint8_t>(generator()));
    }
    // The cut may fall inside a multi-byte character, so the result need not be valid UTF-8.
    out.resize(size);
    return out;
}

Bytes randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes out(size);
    for (auto& byte : out)
        byte = static_cast<std::uint8_t>(generator());
    return out;
}

RunResult runUnlha(const std::string& utf8Line, std::uint32_t outputSize)
{
    // The non-zero fill means the terminator has to come from Unlha, as the output is read up to
    // the first null.
    std::vector<char> output(outputSize, '\x7F');
    RunResult result;
    result.code = Unlha(nullptr, utf8Line.c_str(), output.data(), outputSize);
    result.output = output.data();
    return result;
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

std::vector<ListedMember> listThroughApi(const std::string& archive)
{
    std::vector<ListedMember> members;
    const int32_t count = UnlhaGetFileCount(archive.c_str());
    HARC handle = UnlhaOpenArchive(nullptr, archive.c_str(), 512);
    INDIVIDUALINFO record{};
    for (int32_t i = 0; i < count; ++i) {
        // The first call starts the search and later ones continue it; a non-zero result ends the
        // list early, leaving it shorter than count.
        const int32_t found = i == 0 ? UnlhaFindFirst(handle, "*.*", &record) : UnlhaFindNext(handle, &record);
        if (found != 0)
            break;
        ListedMember member;
        member.name = kvr::cp932::toUtf8(record.szFileName);
        // strnlen bounds the read in case the method fills the field without a terminator.
        member.method = std::string(record.szMode, strnlen(record.szMode, sizeof record.szMode));
        member.originalSize = record.dwOriginalSize;
        member.packedSize = record.dwCompressedSize;
        member.crc = static_cast<std::uint16_t>(record.dwCRC);
        members.push_back(member);
    }
    UnlhaCloseArchive(handle);
    return members;
}

namespace {

void put16(Bytes& out, std::uint64_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint64_t value)
{
    // Bits above 32 are dropped: 0x100000005 is written as 5.
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void append(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::uint16_t crcOf(const Bytes& bytes)
{
    return crc16(bytes.data(), bytes.size());
}

Bytes buildMember(const FixtureMember& member)
{
    const std::uint64_t original = member.originalSize == UINT64_MAX ? member.data.size() : member.originalSize;
    // The default CRC covers the packed bytes, which matches the contents only for a stored method
    // such as -lh0-; a compressed member needs its crc given.
    const std::uint16_t crc = member.crc >= 0 ? static_cast<std::uint16_t>(member.crc) : crcOf(member.data);
    Bytes header;
    if (member.level == 0 || member.level == 1) {
        header.push_back(0);  // size, set below
        header.push_back(0);  // checksum, set below
        append(header, member.method);
        Bytes extensions;
        if (member.level == 1 && !member.directory.empty()) {
            // type, data, then the size of the next extension (none)
            extensions.push_back(0x02);
            append(extensions, member.directory);
            put16(extensions, 0);
        }
        // At level 1 this field counts the extensions too: a 5-byte directory makes 1 + 5 + 2 = 8
        // bytes, so 10 data bytes give 18.
        put32(header, member.data.size() + (extensions.empty() ? 0 : extensions.size()));
        put32(header, original);
        put32(header, 0x3C210000);  // 2010-01-01 00:00
        header.push_back(0x20);     // MS-DOS attribute: archive
        header.push_back(static_cast<std::uint8_t>(member.level));
        header.push_back(static_cast<std::uint8_t>(member.name.size()));
        append(header, member.name);
        put16(header, crc);
        if (member.level == 1) {
            header.push_back(member.osId);
            put16(header, extensions.empty() ? 0 : extensions.size());
        }
        // Size and checksum leave out their own two bytes and the extensions, which are therefore
        // appended afterwards. A level 0 name of 5 bytes gives a 29-byte header and a size of 27.
        header[0] = static_cast<std::uint8_t>(header.size() - 2);
        std::uint8_t sum = 0;
        for (std::size_t i = 2; i < header.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + header[i]);
        header[1] = sum;
        header.insert(header.end(), extensions.begin(), extensions.end());
    } else {
        put16(header, 0);  // total size, set below
        append(header, member.method);
        // Unlike level 1, the packed size here is the data alone.
        put32(header, member.data.size());
        put32(header, original);
        put32(header, 1262304000);  // 2010-01-01 00:00 UTC
        header.push_back(0x20);
        header.push_back(2);
        put16(header, crc);
        header.push_back(member.osId);
        // Each size counts the type byte, the data and the two-byte size that follows, so "a.txt"
        // gives 8. That following size belongs to the next extension, and a zero ends the chain.
        auto extension = [&](std::uint8_t type, const std::string& data) {
            put16(header, 1 + data.size() + 2);
            header.push_back(type);
            append(header, data);
        };
        std::size_t headerCrcAt = 0;
        if (member.headerCrc) {
            extension(0x00, std::string(2, '\0'));
            // Kept as an index because later appends may move the buffer.
            headerCrcAt = header.size() - 2;
        }
        extension(0x01, member.name);
        if (!member.directory.empty())
            extension(0x02, member.directory);
        if (original > UINT32_MAX) {
            std::string sizes;
            // Packed size, then original size, eight bytes each, lowest byte first.
            for (const std::uint64_t size : {static_cast<std::uint64_t>(member.data.size()), original})
                for (int i = 0; i < 8; ++i)
                    sizes.push_back(static_cast<char>(size >> (8 * i)));
            extension(0x42, sizes);
        }
        if (member.unixMode >= 0)
            extension(0x50,
                      std::string{static_cast<char>(member.unixMode & 0xFF), static_cast<char>(member.unixMode >> 8)});
        put16(header, 0);
        // A total of 256 would put a zero in the first byte, which reads as the end of the
        // archive; one padding byte makes it 257.
        if ((header.size() & 0xFF) == 0)
            header.push_back(0);
        const std::size_t stated = header.size() - static_cast<std::size_t>(member.sizeFieldShortBy);
        header[0] = static_cast<std::uint8_t>(stated);
        header[1] = static_cast<std::uint8_t>(stated >> 8);
        if (member.headerCrc) {
            // Computed last, over the finished header with its size filled in and the two CRC
            // bytes still zero.
            const std::uint16_t headerCrc = crcOf(header);
            header[headerCrcAt] = static_cast<std::uint8_t>(headerCrc);
            header[headerCrcAt + 1] = static_cast<std::uint8_t>(headerCrc >> 8);
        }
    }
    header.insert(header.end(), member.data.begin(), member.data.end());
    return header;
}

Bytes buildArchive(const std::vector<FixtureMember>& members)
{
    Bytes out;
    for (const FixtureMember& member : members) {
        const Bytes bytes = buildMember(member);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // A zero where the next header would start ends the archive; with no members it is the whole
    // archive.
    out.push_back(0);
    return out;
}

int runShell(const std::string& command, std::string* output)
{
    // Peers turn member names into file names through the locale's character
    // set (bsdtar's hdrcharset): a UTF-8 locale of their own, whatever ours is.
    const std::string inUtf8Locale = "LC_ALL=C.UTF-8; export LC_ALL; " + command;
    FILE* pipe = ::popen(inUtf8Locale.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    std::size_t got;
    // The pipe is drained even when no output is wanted, so the command can finish writing.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output)
            output->append(buffer, got);
    const int status = ::pclose(pipe);
    // -1 also stands for a shell that did not exit normally, so it never matches a real exit
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool havePeer(const std::string& command)
{
    return runShell("command -v " + command + " >/dev/null 2>&1") == 0;
}

}  // namespace lzh::test
