#include "container/AddSources.h"

#include "container/File.h"
#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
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

// True when `relative`, a path made relative to a directory, names a place inside it.
bool leadsInside(const fs::path& relative)
{
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool isInside(const std::string& file, const std::string& directory)
{
    return leadsInside(normalAbsolute(file).lexically_relative(normalAbsolute(directory)));
}

// Length of the UTF-8 sequence that begins with `lead`; 1 for a byte that
// begins none, which then stands alone.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

// True when the code page 932 bytes hold a "\" of their own (not the second
// byte of a two-byte character): readers take it for a folder separator.
bool holdsSeparator(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (kvr::cp932::isLeadByte(static_cast<unsigned char>(bytes[i])))
            ++i;
        else if (bytes[i] == '\\')
            return true;
    }
    return false;
}

// The code page 932 form of one stored name component (UTF-8). Characters
// that code page 932 takes one way only (〜 U+301C becomes ～ U+FF5E) are
// stored in that form. Empty, with `refusal` naming the character, when the
// name has no such form or would read back as a folder path: "\" and ¥
// (which code page 932 writes as "\") are folder separators in an archive.
std::optional<std::string> storedComponent(std::string_view name, std::string& refusal)
{
    // Readers refuse a stored name holding a control character (Linux allows
    // newlines, tabs and escapes in names), so such a file would go in and
    // never come out again.
    const auto control = std::find_if(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (control != name.end()) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(*control);
        refusal = std::string("a control character (U+00") + kHex[byte >> 4] + kHex[byte & 0xF] + ") cannot be stored";
        return std::nullopt;
    }
    if (auto encoded = kvr::cp932::fromUtf8(name); encoded && !holdsSeparator(*encoded))
        return encoded;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(name[i])), name.size() - i);
        const std::string_view character = name.substr(i, length);
        const auto encoded = kvr::cp932::fromUtf8(character);
        if (!encoded) {
            refusal = length == 1 && static_cast<unsigned char>(character[0]) >= 0x80
                ? "the name is not UTF-8 text"
                : "\"" + std::string(character) + "\" has no code page 932 form";
            return std::nullopt;
        }
        if (holdsSeparator(*encoded)) {
            refusal = "\"" + std::string(character) + "\" would read back as a folder separator";
            return std::nullopt;
        }
        i += length;
    }
    refusal = "the name has no code page 932 form";
    return std::nullopt;
}

// Stored name components (UTF-8) of `file`: relative to the base directory
// (as normalAbsolute() makes it, once per command) when the file lies inside
// it, else the path without its root and without "." and "..".
std::vector<std::string> storedComponents(const std::string& file, const fs::path* baseAbsolute, bool keepFolders)
{
    fs::path stored;
    if (baseAbsolute) {
        fs::path relative = normalAbsolute(file).lexically_relative(*baseAbsolute);
        if (leadsInside(relative))
            stored = std::move(relative);
    }
    if (stored.empty())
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

// The header's time is unsigned 32-bit Unix seconds: 1970-01-01 to 2106-02-07 06:28:15 UTC.
constexpr std::int64_t kLatestStoredTime = 0xFFFFFFFFLL;

std::string timeText(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[64] = "?";
    if (::gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

class Collector {
public:
    Collector(const Command& command, Report& report) : m_command(command), m_report(report) {}

    void run();
    std::vector<SourceItem> take() { return std::move(m_items); }

private:
    void addPath(const std::string& path, bool walk, bool metInWalk);
    void addItem(const std::string& path, const struct stat& info, std::optional<std::string> linkTarget = {});
    void walkDirectory(const std::string& path, const struct stat& info);
    void followLink(const std::string& path, const struct stat& target, bool walk);
    void followPendingLinks();

    const Command& m_command;
    Report& m_report;
    std::optional<std::string> m_base;
    std::optional<fs::path> m_baseAbsolute;  // as normalAbsolute() makes it
    std::vector<SourceItem> m_items;
    struct stat m_archiveInfo {};
    bool m_archiveExists = false;
    // Folders walked so far (device, inode) and the path each was added
    // under: a link to one of them adds no second copy.
    std::map<std::pair<dev_t, ino_t>, std::string> m_walked;
    // Links to folders met while walking, followed once the walk is done, so
    // that a folder is stored under its own name before a link to it is met.
    std::deque<std::string> m_pendingLinks;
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
        const bool followedByContents = arguments.size() >= 2 && isDirectoryPath(candidate)
            && std::all_of(arguments.begin() + 1, arguments.end(),
                           [&](const CommandArgument& file) { return isInside(file.path, candidate); });
        if (endsWithSeparator(candidate) || followedByContents) {
            m_base = candidate;
            m_baseAbsolute = normalAbsolute(candidate);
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
            addPath(entry, m_command.recurse, true);
        followPendingLinks();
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
        if (m_base && !path.empty() && path[0] != '/' && ::lstat(path.c_str(), &info) != 0)
            path = (fs::path(*m_base) / path).string();
        addPath(path, m_command.recurse, false);
    }
    followPendingLinks();
}

// Without -l1 a link stands for what it leads to, followed once: a file is
// stored under the link's name, a folder too unless it is already in the
// archive. A link that leads nowhere, or round in a circle, is skipped with a
// warning. With -l1 every link is stored as a link.
void Collector::addPath(const std::string& path, bool walk, bool metInWalk)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        m_report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot find " + path);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        if (m_command.storeLinks) {
            std::error_code error;
            const fs::path target = fs::read_symlink(path, error);
            if (error)
                m_report.fail(UNLHA_CANNOT_READ_SOURCE, "cannot read the link " + path);
            else
                addItem(path, info, target.string());
            return;
        }
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) {
            const int cause = errno;
            m_report.warn("skipped the link " + path
                          + (cause == ELOOP ? ": its links lead round in a circle" : ": it leads to nothing"));
            return;
        }
        if (S_ISDIR(target.st_mode) && metInWalk) {
            m_pendingLinks.push_back(path);
            return;
        }
        followLink(path, target, walk);
        return;
    }
    addItem(path, info);
    if (S_ISDIR(info.st_mode) && walk)
        walkDirectory(path, info);
}

void Collector::followLink(const std::string& path, const struct stat& target, bool walk)
{
    if (!S_ISDIR(target.st_mode)) {
        addItem(path, target);
        return;
    }
    // A link to a folder that holds the link itself would lead the walk round forever.
    std::error_code error;
    const fs::path folder = fs::canonical(path, error);
    const fs::path parent =
        fs::canonical(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path(), error);
    if (!error && (parent == folder || leadsInside(parent.lexically_relative(folder)))) {
        m_report.warn("skipped the link " + path + ": it leads back into a folder that holds it (" + folder.string()
                      + ")");
        return;
    }
    if (const auto seen = m_walked.find({target.st_dev, target.st_ino}); walk && seen != m_walked.end()) {
        m_report.line("skipped the link " + path + ": its folder is added already, as " + seen->second);
        return;
    }
    addItem(path, target);
    if (walk)
        walkDirectory(path, target);
}

void Collector::followPendingLinks()
{
    while (!m_pendingLinks.empty()) {
        const std::string path = std::move(m_pendingLinks.front());
        m_pendingLinks.pop_front();
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) {
            m_report.warn("skipped the link " + path + ": it leads to nothing");
            continue;
        }
        followLink(path, target, true);
    }
}

void Collector::walkDirectory(const std::string& path, const struct stat& info)
{
    m_walked.emplace(std::pair{info.st_dev, info.st_ino}, path);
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
    for (const auto& entry : entries)
        addPath(entry.path().string(), true, true);
}

void Collector::addItem(const std::string& path, const struct stat& info, std::optional<std::string> linkTarget)
{
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !linkTarget) {
        m_report.fail(UNLHA_CANNOT_READ_SOURCE, "not a regular file: " + path);
        return;
    }
    if (m_archiveExists && info.st_dev == m_archiveInfo.st_dev && info.st_ino == m_archiveInfo.st_ino)
        return;  // the archive never goes into itself
    const bool directory = S_ISDIR(info.st_mode);
    const std::vector<std::string> names =
        storedComponents(path, m_baseAbsolute ? &*m_baseAbsolute : nullptr, m_command.keepFolders || directory);
    if (names.empty())
        return;  // the base directory itself, or a root
    if (directory && !m_command.keepFolders && m_command.recurse)
        return;  // file names alone: the walked folders leave no entries

    SourceItem item;
    item.path = path;
    item.directory = directory;
    item.modified = std::clamp<std::int64_t>(info.st_mtime, 0, kLatestStoredTime);
    item.unixMode = static_cast<std::uint16_t>(info.st_mode & 0177777);
    item.unixGroup = info.st_gid;
    item.unixOwner = info.st_uid;
    item.size = directory ? 0 : static_cast<std::uint64_t>(info.st_size);
    for (const std::string& name : names) {
        std::string refusal;
        auto encoded = storedComponent(name, refusal);
        if (!encoded) {
            m_report.fail(UNLHA_REFUSED_MEMBER, "cannot store " + path + ": " + refusal);
            return;
        }
        item.components.push_back(std::move(*encoded));
        if (!item.storedName.empty())
            item.storedName += '/';
        item.storedName += item.components.back();
    }
    if (linkTarget) {
        std::string encodedTarget;
        for (const fs::path& part : fs::path(*linkTarget)) {
            const std::string text = part.string();
            std::string refusal;
            auto encoded = text == "/" ? std::optional<std::string>("") : storedComponent(text, refusal);
            if (!encoded) {
                m_report.fail(UNLHA_REFUSED_MEMBER,
                              "cannot store the link " + path + " -> " + *linkTarget + ": " + refusal);
                return;
            }
            if (!encodedTarget.empty() && encodedTarget != "/")
                encodedTarget += '/';
            encodedTarget += text == "/" ? "/" : *encoded;
        }
        item.linkTarget = std::move(encodedTarget);
    }
    const std::size_t targetSize = item.linkTarget ? 1 + item.linkTarget->size() : 0;
    if (item.storedName.size() + targetSize + (directory ? 1 : 0) > kMaxStoredName) {
        m_report.fail(UNLHA_REFUSED_MEMBER, "cannot store " + path + ": the name is longer than 512 bytes");
        return;
    }
    if (item.modified != static_cast<std::int64_t>(info.st_mtime))
        m_report.warn(path + ": its time " + timeText(info.st_mtime) + " is stored as " + timeText(item.modified)
                      + ", the " + (item.modified == 0 ? "earliest" : "latest") + " an archive holds");
    m_items.push_back(std::move(item));
}

}  // namespace

std::vector<SourceItem> collectSources(const Command& command, Report& report)
{
    Collector collector(command, report);
    collector.run();
    return collector.take();
}

}  // namespace lzh
