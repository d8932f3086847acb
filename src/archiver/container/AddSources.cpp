#include "container/AddSources.h"

#include "container/File.h"
#include "Cp932.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace lzh {
namespace {

// Longest stored path: what the member record of the listing can carry.
constexpr std::size_t kMaxStoredName = 512;

bool endsWithSeparator(const std::string& path)
{
    return !path.empty() && path.back() == '/';
}

fs::path normalAbsolute(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        absolute = fs::path(path);
    return absolute.lexically_normal();
}

bool isInside(const std::string& file, const std::string& directory)
{
    const fs::path relative = normalAbsolute(file).lexically_relative(normalAbsolute(directory));
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

class Collector {
public:
    Collector(const Command& command, Report& report) : m_command(command), m_report(report) {}

    void run();
    std::vector<SourceItem> take() { return std::move(m_items); }

private:
    void addPath(const std::string& path, bool walk);
    void addItem(const std::string& path, const struct stat& info);
    void walkDirectory(const std::string& path);

    const Command& m_command;
    Report& m_report;
    std::optional<std::string> m_base;
    std::vector<SourceItem> m_items;
    struct stat m_archiveInfo {};
    bool m_archiveExists = false;
};

void Collector::run()
{
    m_archiveExists = ::stat(m_command.archive.c_str(), &m_archiveInfo) == 0;
    const auto& arguments = m_command.arguments;
    std::size_t firstFile = 0;
    if (!arguments.empty()) {
        const std::string& candidate = arguments[0].path;
        // The file list gives a folder with or without its trailing separator;
        // both name the base directory when files inside it follow.
        const bool followedByContents =
            arguments.size() >= 2 && isDirectoryPath(candidate) &&
            std::all_of(arguments.begin() + 1, arguments.end(),
                        [&](const CommandArgument& file) { return isInside(file.path, candidate); });
        if (endsWithSeparator(candidate) || followedByContents) {
            m_base = candidate;
            firstFile = 1;
        }
    }
    if (firstFile == arguments.size() && m_base) {
        // A base directory alone: its entries are the files.
        std::error_code error;
        std::vector<std::string> entries;
        for (const auto& entry : fs::directory_iterator(*m_base, error))
            entries.push_back(entry.path().string());
        if (error) {
            m_report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot read directory " + *m_base);
            return;
        }
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries)
            addPath(entry, m_command.recurse);
        return;
    }
    if (firstFile == arguments.size()) {
        m_report.fail(UNLHA_BAD_COMMAND_LINE, "no files to add");
        return;
    }
    for (std::size_t i = firstFile; i < arguments.size(); ++i) {
        std::string path = arguments[i].path;
        // A relative name that is not found from the working directory is looked up in the base directory.
        struct stat info {};
        if (m_base && !path.empty() && path[0] != '/' && ::stat(path.c_str(), &info) != 0)
            path = (fs::path(*m_base) / path).string();
        addPath(path, m_command.recurse);
    }
}

void Collector::addPath(const std::string& path, bool walk)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        m_report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot find " + path);
        return;
    }
    addItem(path, info);
    if (S_ISDIR(info.st_mode) && walk)
        walkDirectory(path);
}

void Collector::walkDirectory(const std::string& path)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(path, error))
        entries.push_back(entry);
    if (error) {
        m_report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot read directory " + path);
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const auto& entry : entries) {
        // Links met while walking are not followed: they could lead out of the tree or round in a circle.
        if (entry.is_symlink(error)) {
            m_report.line("skipped link " + entry.path().string());
            continue;
        }
        addPath(entry.path().string(), true);
    }
}

void Collector::addItem(const std::string& path, const struct stat& info)
{
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
        m_report.fail(UNLHA_CANNOT_READ_SOURCE, "not a regular file: " + path);
        return;
    }
    if (m_archiveExists && info.st_dev == m_archiveInfo.st_dev && info.st_ino == m_archiveInfo.st_ino)
        return;  // the archive never goes into itself
    const bool directory = S_ISDIR(info.st_mode);
    const std::vector<std::string> names =
        storedComponents(path, m_base ? &*m_base : nullptr, m_command.keepFolders || directory);
    if (names.empty())
        return;  // the base directory itself, or a root
    if (directory && !m_command.keepFolders && m_command.recurse)
        return;  // file names alone: the walked folders leave no entries

    SourceItem item;
    item.path = path;
    item.directory = directory;
    item.modified = static_cast<std::int64_t>(info.st_mtime);
    item.unixMode = static_cast<std::uint16_t>(info.st_mode & 0177777);
    item.size = directory ? 0 : static_cast<std::uint64_t>(info.st_size);
    for (const std::string& name : names) {
        if (name.find('\\') != std::string::npos) {
            m_report.fail(UNLHA_REFUSED_MEMBER,
                          "cannot store " + path + ": \"\\\" in a name would read back as a folder separator");
            return;
        }
        auto encoded = kvr::cp932::fromUtf8(name);
        if (!encoded) {
            m_report.fail(UNLHA_REFUSED_MEMBER, "cannot store " + path + ": the name has characters outside code page 932");
            return;
        }
        item.components.push_back(std::move(*encoded));
        if (!item.storedName.empty())
            item.storedName += '/';
        item.storedName += item.components.back();
    }
    if (item.storedName.size() + (directory ? 1 : 0) > kMaxStoredName) {
        m_report.fail(UNLHA_REFUSED_MEMBER, "cannot store " + path + ": the name is longer than 512 bytes");
        return;
    }
    m_items.push_back(std::move(item));
}

}  // namespace

std::vector<std::string> storedComponents(const std::string& file, const std::string* base, bool keepFolders)
{
    fs::path stored;
    if (base && isInside(file, *base))
        stored = normalAbsolute(file).lexically_relative(normalAbsolute(*base));
    else
        stored = fs::path(file).lexically_normal().relative_path();
    std::vector<std::string> components;
    for (const fs::path& part : stored) {
        const std::string text = part.string();
        if (text.empty() || text == "." || text == "..")
            continue;
        components.push_back(text);
    }
    if (!keepFolders && components.size() > 1)
        components.erase(components.begin(), components.end() - 1);
    return components;
}

std::vector<SourceItem> collectSources(const Command& command, Report& report)
{
    Collector collector(command, report);
    collector.run();
    return collector.take();
}

}  // namespace lzh
