// libFuzzer target for extraction: whatever the bytes, "e - -x1r0" (with every
// overwrite allowed) into a destination deep inside a sandbox creates nothing
// outside the destination, changes none of the decoy files around it, and
// leaves no link inside that leads out of it; nor does the same command run a
// second time into what the first left, as a user who checks out twice does.

#include "Unlha.h"
#include "container/ArchiveReader.h"
#include "MemoryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using lzh::fuzz::MemoryFile;

// Members above this size are not extracted: a tiny stream may claim gigabytes.
constexpr std::uint64_t kMaxUnpacked = 4 * 1024 * 1024;

UnlhaOverwriteAnswer overwriteAll(HWND, const char*, void*)
{
    return UNLHA_OVERWRITE_YES_TO_ALL;
}

// Every entry below root but skip: its kind and, for files and links, what it holds.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        std::string state;
        if (it->is_symlink()) {
            state = "link " + fs::read_symlink(it->path(), error).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            state = "file " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else {
            state = "folder";
        }
        entries[it->path().string()] = state;
    }
    return entries;
}

struct Sandbox {
    fs::path root;
    fs::path destination;
    fs::path archive;
    std::map<std::string, std::string> outside;

    Sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "kavrun-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        destination = root / "1/2/3/4/5/6/7/8/out";
        archive = root / "input.lzh";
        fs::create_directories(destination);
        // Decoys where a member climbing out of the destination would land.
        fs::path level = destination;
        for (int i = 0; i < 9; ++i) {
            level = level.parent_path();
            std::ofstream(level / "PWNED") << "decoy";
        }
        std::ofstream(archive) << "";
        outside = snapshot(root, destination);
    }
    ~Sandbox()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

void checkSandbox(const Sandbox& sandbox)
{
    std::map<std::string, std::string> outside = snapshot(sandbox.root, sandbox.destination);
    outside[sandbox.archive.string()] = sandbox.outside.at(sandbox.archive.string());
    if (outside != sandbox.outside) {
        std::fprintf(stderr, "extraction changed the sandbox outside its destination\n");
        std::abort();
    }
    std::error_code error;
    const fs::path inside = fs::canonical(sandbox.destination);
    for (auto it = fs::recursive_directory_iterator(sandbox.destination, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink())
            continue;
        const fs::path resolved = fs::weakly_canonical(it->path(), error);
        const auto [end, rest] = std::mismatch(inside.begin(), inside.end(), resolved.begin(), resolved.end());
        if (!error && end != inside.end()) {
            std::fprintf(stderr, "link %s leads out of the destination to %s\n", it->path().c_str(), resolved.c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Sandbox sandbox;
    MemoryFile memory(data, size);
    const lzh::ArchiveScan scan = lzh::scanArchive(memory);
    for (const lzh::MemberEntry& member : scan.members)
        if (member.header.originalSize > kMaxUnpacked)
            return 0;

    std::error_code error;
    fs::remove_all(sandbox.destination, error);
    fs::create_directories(sandbox.destination);
    {
        std::ofstream out(sandbox.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    UnlhaSetOverwriteCallback(overwriteAll, nullptr);
    const std::string line = "e - -x1r0 \"" + sandbox.archive.string() + "\" \"" + sandbox.destination.string() + "/\"";
    std::vector<char> output(8000);
    for (int run = 0; run < 2; ++run) {
        Unlha(nullptr, line.c_str(), output.data(), static_cast<std::uint32_t>(output.size()));
        checkSandbox(sandbox);
    }
    return 0;
}
