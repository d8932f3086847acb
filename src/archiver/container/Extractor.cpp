#include "container/Extractor.h"

#include "container/Streams.h"
#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lzh {
namespace {

std::string nameOf(const MemberEntry& member);

// Works on one member; memory running out there fails that member alone. What the member took is given back as
// the failure unwinds (its half-written file goes with it), and what the next member needs is its own (its decoder,
// its buffers), so the command goes on: a member that needs less may still be worked on, and each one that cannot
// is named.
template <typename Work>
void guardMember(Report& report, const MemberEntry& member, const char* notDone, Work work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        report.failMember(UNLHA_CANNOT_WRITE, nameOf(member), nameOf(member) + ": out of memory, " + notDone,
                          UNLHA_CAUSE_OUT_OF_MEMORY);
    }
}

std::string nameOf(const MemberEntry& member)
{
    return member.header.displayName();
}

std::string joinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

std::string joinComponents(const std::vector<std::string>& components, std::size_t count)
{
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path = i == 0 ? components[i] : path + "/" + components[i];
    return path;
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class FolderResult { Ok, LinkInTheWay, Missing, CannotCreate, Protected };

// The protected files of ProtectedFiles with each folder known by its device
// and inode, so that it is met by whatever path an extraction reaches it.
class ProtectedPlaces {
public:
    explicit ProtectedPlaces(const ProtectedFiles& files)
    {
        for (const ProtectedFiles::Folder& folder : files.folders) {
            struct stat info {};
            if (!folder.names.empty() && ::stat(folder.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                m_folders.push_back({info.st_dev, info.st_ino, folder.names});
        }
    }

    // Whether `name` in the open folder `folder` is a protected file.
    bool covers(int folder, const std::string& name) const
    {
        if (m_folders.empty())
            return false;
        struct stat info {};
        if (::fstat(folder, &info) != 0)
            return true;  // unknown: never risk the program's files
        for (const Place& place : m_folders) {
            if (place.device != info.st_dev || place.inode != info.st_ino)
                continue;
            for (const std::string& protectedName : place.names) {
                const bool prefix = !protectedName.empty() && protectedName.back() == '*';
                if (prefix ? name.compare(0, protectedName.size() - 1, protectedName, 0, protectedName.size() - 1) == 0
                           : name == protectedName)
                    return true;
            }
        }
        return false;
    }

private:
    struct Place {
        dev_t device;
        ino_t inode;
        std::vector<std::string> names;
    };
    std::vector<Place> m_folders;
};

// Opens folder `name` inside `parent`, creating it when asked. A symbolic link
// of that name (made by an earlier member or found there) is never followed:
// writing through it could land outside the destination.
FolderResult openFolder(int parent, const std::string& name, bool create, Descriptor& folder)
{
    if (create && ::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
        return FolderResult::CannotCreate;
    folder = Descriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.valid())
        return FolderResult::Ok;
    const int reason = errno;
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return FolderResult::LinkInTheWay;
    return reason == ENOENT ? FolderResult::Missing : FolderResult::CannotCreate;
}

// The folder `count` components below `root`, each opened as above.
// A protected name on the way is neither made a folder nor passed.
FolderResult openFolders(int root, const std::vector<std::string>& components, std::size_t count, bool create,
                         Descriptor& folder, const ProtectedPlaces* protectedPlaces = nullptr)
{
    folder = Descriptor(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!folder.valid())
        return FolderResult::CannotCreate;
    for (std::size_t i = 0; i < count; ++i) {
        if (protectedPlaces && protectedPlaces->covers(folder.get(), components[i]))
            return FolderResult::Protected;
        Descriptor next;
        const FolderResult result = openFolder(folder.get(), components[i], create, next);
        if (result != FolderResult::Ok)
            return result;
        folder = std::move(next);
    }
    return FolderResult::Ok;
}

std::vector<std::string> splitTarget(std::string_view target)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        parts.emplace_back(target.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> readLinkAt(int folder, const std::string& name)
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

// Follows a link target from the folder that holds the link, as the kernel
// will once the link exists, with every link met on the way followed. Inside
// when it never climbs above the destination. A folder that is not there is
// passed by name (a link may dangle); `dependsOn` gets every link followed and
// every missing folder passed, since a link made there later could turn this
// one outwards.
bool resolvesInside(int root, std::vector<std::string> folder, std::string_view target,
                    std::vector<std::string>& dependsOn)
{
    // Beyond these the kernel gives up too (ELOOP, ENAMETOOLONG).
    constexpr int kMaxLinksFollowed = 40;
    constexpr std::size_t kMaxSteps = 4096;
    if (target.empty() || target.front() == '/')
        return false;
    // open[i]: the folder after i components of `folder`; invalid once missing.
    std::vector<Descriptor> open;
    open.emplace_back(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const std::string& part : folder) {
        Descriptor next;
        if (!open.back().valid() || openFolder(open.back().get(), part, false, next) != FolderResult::Ok)
            return false;
        open.push_back(std::move(next));
    }
    auto pathTo = [&folder](const std::string& part) {
        return folder.empty() ? part : joinComponents(folder, folder.size()) + "/" + part;
    };
    std::vector<std::string> pending = splitTarget(target);
    std::reverse(pending.begin(), pending.end());  // the next step is at the back
    int linksFollowed = 0;
    std::size_t steps = 0;
    while (!pending.empty()) {
        if (++steps > kMaxSteps)
            return false;
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (folder.empty())
                return false;
            folder.pop_back();
            open.pop_back();
            continue;
        }
        const bool last = std::all_of(pending.begin(), pending.end(), [](const std::string& p) { return p.empty(); });
        struct stat info {};
        const bool present =
            open.back().valid() && ::fstatat(open.back().get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!present && open.back().valid() && errno != ENOENT)
            return false;
        if (present && S_ISLNK(info.st_mode)) {
            const auto link = readLinkAt(open.back().get(), part);
            if (!link || link->empty() || link->front() == '/' || ++linksFollowed > kMaxLinksFollowed)
                return false;
            dependsOn.push_back(pathTo(part));
            std::vector<std::string> parts = splitTarget(*link);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            continue;
        }
        if (last)
            return true;
        Descriptor next;
        if (present && (!S_ISDIR(info.st_mode) || openFolder(open.back().get(), part, false, next) != FolderResult::Ok))
            return false;
        if (!present)
            dependsOn.push_back(pathTo(part));
        folder.push_back(part);
        open.push_back(std::move(next));
    }
    return true;
}

// The longest file name the destination's file system takes (NAME_MAX where it does not say).
std::size_t nameMaxOf(int folder)
{
    const long nameMax = ::fpathconf(folder, _PC_NAME_MAX);
    return nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
}

// A temporary file beside a member's final name, removed on every way out
// (memory running out while the member unpacks, too) unless it was put in place.
class TemporaryEntry {
public:
    TemporaryEntry(int folder, const std::string& name) : m_folder(folder), m_name(name) {}
    ~TemporaryEntry()
    {
        if (!m_placed)
            ::unlinkat(m_folder, m_name.c_str(), 0);
    }
    TemporaryEntry(const TemporaryEntry&) = delete;
    TemporaryEntry& operator=(const TemporaryEntry&) = delete;
    void placed() { m_placed = true; }

private:
    int m_folder;
    const std::string& m_name;
    bool m_placed = false;
};

class Extraction {
public:
    Extraction(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite,
               RandomAccessFile& archive, std::string destination, Descriptor root,
               const ProtectedFiles& protectedFiles)
        : m_command(command), m_report(report), m_progress(progress), m_overwrite(overwrite), m_archive(archive),
          m_destination(std::move(destination)), m_root(std::move(root)), m_nameMax(nameMaxOf(m_root.get())),
          m_protected(protectedFiles)
    {
    }

    void member(const MemberEntry& member);
    // Links come after every file, so that no file is written through one.
    void makeLinks();

private:
    struct Place {
        Descriptor folder;
        std::string name;
        std::string path;  // for reports and the overwrite question
    };
    bool openPlace(const MemberEntry& member, const std::vector<std::string>& components, Place& place);
    void file(const MemberEntry& member, Place& place);
    void link(const MemberEntry& member, const std::vector<std::string>& components);
    bool mayReplace(const Place& place, const MemberEntry& member);
    bool fitsTheFileSystem(const MemberEntry& member, const std::vector<std::string>& components);
    void noteDecodedName(const MemberEntry& member, const std::vector<std::string>& components);

    const Command& m_command;
    Report& m_report;
    Progress& m_progress;
    OverwriteQuestion& m_overwrite;
    RandomAccessFile& m_archive;
    std::string m_destination;
    Descriptor m_root;
    std::size_t m_nameMax;
    ProtectedPlaces m_protected;
    // Made once every file is written, in archive order; a link whose place a
    // later member takes is dropped (none), so the last member of a name wins.
    std::vector<std::optional<MemberEntry>> m_links;
    std::map<std::string, std::size_t> m_pendingLinkAt;  // a pending link's path → its index in m_links
    void takePlaceOfPendingLink(const MemberEntry& member, const std::vector<std::string>& components);
    // Links and missing folders that a link made by this command resolves
    // through: a link made there could turn that link outwards after its check.
    std::set<std::string> m_dependedOn;
    struct Written {
        std::vector<std::string> stored;  // the code page 932 components the path was decoded from
        std::string name;
    };
    std::map<std::string, Written> m_written;  // by the path written, as decoded
};

std::vector<std::string> splitAtSlashes(const std::string& path)
{
    // A code page 932 trail byte is never 0x2F, so every "/" separates.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

std::string hexBytes(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (!text.empty())
            text += ' ';
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}

// Code page 932 has two codes for some characters (the NEC and IBM forms of
// Ⅰ, ￢, ∵ and others), so two members stored under different bytes can
// decode to one name: the later one would replace the earlier, or be kept
// out, without a word. The same bytes twice (a file name in two folders under
// -x0, a member stored twice) are the ordinary overwrite question.
void Extraction::noteDecodedName(const MemberEntry& member, const std::vector<std::string>& components)
{
    std::vector<std::string> stored = splitAtSlashes(member.header.name.path);
    if (stored.size() < components.size())
        return;
    stored.erase(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(components.size()));
    const std::string path = joinComponents(components, components.size());
    const auto [seen, first] = m_written.try_emplace(path, Written{stored, nameOf(member)});
    if (first || seen->second.stored == stored)
        return;
    std::size_t differs = 0;
    while (seen->second.stored[differs] == stored[differs])
        ++differs;
    m_report.warn("\"" + seen->second.name + "\" (stored as " + hexBytes(seen->second.stored[differs]) + ") and \""
                  + nameOf(member) + "\" (stored as " + hexBytes(stored[differs]) + ") are both extracted as " + path);
}

void Extraction::member(const MemberEntry& member)
{
    const MemberHeader& header = member.header;
    const PathVerdict verdict = header.name.verdict;
    if (verdict != PathVerdict::Ok) {
        if (verdict == PathVerdict::Empty && header.isDirectory())
            return;  // a folder entry without a name (level-0 writers) has nothing to create
        m_report.failMember(UNLHA_REFUSED_MEMBER, nameOf(member), nameOf(member) + ": " + verdictText(verdict));
        return;
    }
    if (header.isSymlink()) {
        if (m_command.keepFolders) {
            const std::vector<std::string> components = header.name.components();
            takePlaceOfPendingLink(member, components);
            m_pendingLinkAt[joinComponents(components, components.size())] = m_links.size();
        }
        m_links.emplace_back(member);
        return;
    }
    if (header.isDirectory() && !m_command.keepFolders)
        return;
    std::vector<std::string> components = header.name.components();
    if (!m_command.keepFolders)
        components.erase(components.begin(), components.end() - 1);
    else
        takePlaceOfPendingLink(member, components);
    if (!header.isDirectory())
        noteDecodedName(member, components);
    Place place;
    if (!openPlace(member, components, place) || header.isDirectory())
        return;
    file(member, place);
}

// Opens (creating them) the folders of a member; for a directory member the
// folders are all there is to it.
bool Extraction::openPlace(const MemberEntry& member, const std::vector<std::string>& components, Place& place)
{
    if (!fitsTheFileSystem(member, components))
        return false;
    const std::size_t folderCount = member.header.isDirectory() ? components.size() : components.size() - 1;
    FolderResult opened = openFolders(m_root.get(), components, folderCount, true, place.folder, &m_protected);
    if (opened == FolderResult::Ok && !member.header.isDirectory()
        && m_protected.covers(place.folder.get(), components.back()))
        opened = FolderResult::Protected;
    switch (opened) {
        case FolderResult::Ok:
            break;
        case FolderResult::Protected:
            m_report.failMember(UNLHA_REFUSED_MEMBER, nameOf(member),
                                nameOf(member) + ": a file of the program in " + m_destination + ", not replaced",
                                UNLHA_CAUSE_PROTECTED_FILE);
            return false;
        case FolderResult::LinkInTheWay:
            m_report.failMember(UNLHA_REFUSED_MEMBER, nameOf(member),
                                nameOf(member) + ": its folder is a symbolic link, refused");
            return false;
        case FolderResult::Missing:
        case FolderResult::CannotCreate:
            m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member),
                                nameOf(member) + ": cannot create its folder in " + m_destination);
            return false;
    }
    place.name = components.back();
    place.path = joinPath(m_destination, joinComponents(components, components.size()));
    return true;
}

// Names are UTF-8 here: one that fit Windows in code page 932 takes more bytes (three for two of a kanji,
// three for one of a half-width kana), and no file system name holds more than NAME_MAX. Such a member is
// never cut to fit: the name is its identity.
bool Extraction::fitsTheFileSystem(const MemberEntry& member, const std::vector<std::string>& components)
{
    for (const std::string& component : components)
        if (component.size() > m_nameMax) {
            m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member),
                                nameOf(member) + ": name too long for this file system ("
                                    + std::to_string(component.size()) + " bytes in one name, at most "
                                    + std::to_string(m_nameMax) + ")",
                                UNLHA_CAUSE_NAME_TOO_LONG);
            return false;
        }
    return true;
}

bool Extraction::mayReplace(const Place& place, const MemberEntry& member)
{
    struct stat info {};
    if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (S_ISDIR(info.st_mode)) {
        m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member),
                            nameOf(member) + ": a folder of that name is in the way");
        return false;
    }
    if (!m_overwrite.mayOverwrite(place.path)) {
        m_report.line(nameOf(member) + ": exists, skipped");
        return false;
    }
    return true;
}

// A later member of a link's name (file, folder or link) takes its place: the
// link is not made, as it would not stand had the members been made in order.
void Extraction::takePlaceOfPendingLink(const MemberEntry& member, const std::vector<std::string>& components)
{
    const auto pending = m_pendingLinkAt.find(joinComponents(components, components.size()));
    if (pending == m_pendingLinkAt.end())
        return;
    std::optional<MemberEntry>& link = m_links[pending->second];
    m_report.line(nameOf(*link) + " -> " + *link->header.name.linkTarget + ": replaced by the later " + nameOf(member));
    link.reset();
    m_pendingLinkAt.erase(pending);
}

void Extraction::makeLinks()
{
    for (const std::optional<MemberEntry>& member : m_links)
        if (member)
            guardMember(m_report, *member, "not extracted", [&] { link(*member, member->header.name.components()); });
}

void Extraction::link(const MemberEntry& member, const std::vector<std::string>& components)
{
    const std::string& target = *member.header.name.linkTarget;
    std::vector<std::string> folder(components.begin(), components.end() - 1);
    if (!m_command.keepFolders)
        folder.clear();
    std::vector<std::string> followed;
    Place place;
    if (m_command.keepFolders && !openPlace(member, components, place))
        return;
    if (!resolvesInside(m_root.get(), folder, target, followed)) {
        m_report.failMember(UNLHA_REFUSED_MEMBER, nameOf(member),
                            nameOf(member) + " -> " + target + ": link out of the destination refused");
        return;
    }
    if (!m_command.keepFolders) {
        m_report.line(nameOf(member) + ": link not extracted without its folders");
        return;
    }
    noteDecodedName(member, components);
    const std::string path = joinComponents(components, components.size());
    if (m_dependedOn.count(path) || std::find(followed.begin(), followed.end(), path) != followed.end()) {
        m_report.failMember(UNLHA_REFUSED_MEMBER, nameOf(member),
                            nameOf(member) + ": a link of this archive leads through it, refused");
        return;
    }
    // A link that stands already (an earlier run of this archive) depends on
    // what it depends on as if made now, so a later link is refused alike.
    if (readLinkAt(place.folder.get(), place.name) == target) {
        m_dependedOn.insert(followed.begin(), followed.end());
        m_report.line("extracted " + nameOf(member) + " -> " + target);
        return;
    }
    if (!mayReplace(place, member))
        return;
    const std::string temporary = temporaryName();
    if (::symlinkat(target.c_str(), place.folder.get(), temporary.c_str()) != 0
        || ::renameat(place.folder.get(), temporary.c_str(), place.folder.get(), place.name.c_str()) != 0) {
        ::unlinkat(place.folder.get(), temporary.c_str(), 0);
        m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member), nameOf(member) + ": cannot create the link");
        return;
    }
    m_dependedOn.insert(followed.begin(), followed.end());
    m_report.line("extracted " + nameOf(member) + " -> " + target);
}

void Extraction::file(const MemberEntry& member, Place& place)
{
    if (!mayReplace(place, member))
        return;
    const MemberHeader& header = member.header;
    const unsigned permissions = header.unixMode ? ((*header.unixMode & 0777) | 0600) : 0644;
    // A short temporary name: one beside a long final name would pass the
    // 255-byte limit of a file name.
    const std::string temporary = temporaryName();
    auto out = PosixFile::openAt(place.folder.get(), temporary, PosixFile::Mode::CreateExclusive, permissions);
    if (!out) {
        m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member),
                            nameOf(member) + ": cannot create a file in the folder of " + place.path);
        return;
    }
    TemporaryEntry entry(place.folder.get(), temporary);
    FileWriteSink sink(*out, 0);
    DataForkSink dataFork(sink, header.originalSize);
    const bool macBinary = header.osId == 'm';
    CodecResult result =
        unpackMember(m_archive, member, macBinary ? static_cast<ByteSink*>(&dataFork) : &sink, m_progress);
    if (result == CodecResult::Ok && !((!macBinary || dataFork.finish()) && sink.flush()))
        result = CodecResult::WriteError;
    if (result == CodecResult::Ok) {
        const struct timespec times[2] = {{header.modified, 0}, {header.modified, 0}};
        ::futimens(out->descriptor(), times);
    }
    out.reset();
    if (result == CodecResult::Ok
        && ::renameat(place.folder.get(), temporary.c_str(), place.folder.get(), place.name.c_str()) != 0)
        result = CodecResult::WriteError;
    if (result == CodecResult::Ok)
        entry.placed();
    switch (result) {
        case CodecResult::Ok:
            m_report.line("extracted " + nameOf(member));
            break;
        case CodecResult::BadData:
            m_report.failMember(UNLHA_BAD_DATA, nameOf(member),
                                nameOf(member) + ": bad data or CRC error, not extracted");
            break;
        case CodecResult::ReadError:
            m_report.failMember(UNLHA_BAD_DATA, nameOf(member), nameOf(member) + ": cannot read the archive");
            break;
        case CodecResult::WriteError:
            m_report.failMember(UNLHA_CANNOT_WRITE, nameOf(member), nameOf(member) + ": cannot write " + place.path);
            break;
        case CodecResult::Unsupported:
            m_report.failMember(UNLHA_BAD_DATA, nameOf(member),
                                nameOf(member) + ": method " + header.methodText() + " not supported, not extracted");
            break;
    }
}

}  // namespace

CodecResult unpackMember(RandomAccessFile& archive, const MemberEntry& member, ByteSink* sink, Progress& progress)
{
    const MemberHeader& header = member.header;
    if (header.method == MemberMethod::Lhd)
        return CodecResult::Ok;
    progress.beginMember(nameOf(member));
    FileRangeSource packed(archive, member.dataOffset, header.packedSize);
    CrcSink checked(sink, progress);
    CodecResult result;
    if (header.method == MemberMethod::Lh0 || header.method == MemberMethod::Lz4)
        result = copyBytes(packed, header.originalSize, checked);
    else if (const auto method = codecMethod(header.method))
        result = decode(*method, packed, header.packedSize, header.originalSize, checked);
    else
        return CodecResult::Unsupported;
    if (result != CodecResult::Ok)
        return result;
    if (checked.count() != header.originalSize || (header.hasCrc && checked.crc() != header.crc))
        return CodecResult::BadData;
    return CodecResult::Ok;
}

namespace {

void testMember(RandomAccessFile& archive, const MemberEntry& member, Report& report, Progress& progress)
{
    const CodecResult result = unpackMember(archive, member, nullptr, progress);
    if (result == CodecResult::Ok)
        report.line("ok " + nameOf(member));
    else if (result == CodecResult::Unsupported)
        report.failMember(UNLHA_BAD_DATA, nameOf(member),
                          nameOf(member) + ": method " + member.header.methodText() + " not supported");
    else
        report.failMember(UNLHA_BAD_DATA, nameOf(member), nameOf(member) + ": bad data or CRC error");
}

// Member names of a line in the form names are stored in (code page 932); a
// name that has none matches no member.
using StoredPatterns = std::vector<std::optional<std::string>>;

StoredPatterns storedPatterns(const std::vector<CommandArgument>& patterns)
{
    StoredPatterns stored;
    for (const CommandArgument& pattern : patterns)
        stored.push_back(kvr::cp932::fromUtf8(pattern.path));
    return stored;
}

bool matches(const MemberEntry& member, const std::optional<std::string>& pattern, NameMatch match)
{
    return pattern && matchesPattern(member.header.storedPath(), *pattern, match);
}

}  // namespace

MemberPicker::MemberPicker(const std::vector<CommandArgument>& patterns, NameMatch match)
    : m_patterns(storedPatterns(patterns)), m_match(match)
{
}

MemberPicker::MemberPicker(const std::vector<std::string>& storedNames)
    : m_patterns(storedNames.begin(), storedNames.end()), m_match(NameMatch::Literal)
{
}

bool MemberPicker::picks(const MemberEntry& member) const
{
    return m_patterns.empty()
        || std::any_of(m_patterns.begin(), m_patterns.end(),
                       [&](const std::optional<std::string>& pattern) { return matches(member, pattern, m_match); });
}

bool MemberPicker::picks(const MemberEntry& member, std::vector<bool>& found) const
{
    found.resize(m_patterns.size());
    bool picked = m_patterns.empty();
    for (std::size_t i = 0; i < m_patterns.size(); ++i)
        if (matches(member, m_patterns[i], m_match)) {
            found[i] = true;
            picked = true;
        }
    return picked;
}

// The archive is walked member by member and none is kept, so an archive of
// millions of members costs no more memory than one of a few. What must be
// told before the first member (a name that picks nothing fails first, and
// the progress total) comes from a walk over the headers before.
void runExtract(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite,
                const ProtectedFiles& protectedFiles)
{
    // The destination is the first argument that ends in "/" or names a folder.
    std::string destination = command.destination.value_or(".");
    std::vector<CommandArgument> patterns = command.arguments;
    if (command.kind == CommandKind::Extract && !command.destination && !patterns.empty()) {
        const std::string& first = patterns.front().path;
        if ((!first.empty() && first.back() == '/') || isDirectoryPath(first)) {
            destination = first;
            patterns.erase(patterns.begin());
        }
    }
    // What a name that picks nothing is called in the report.
    std::vector<std::string> wanted;
    if (command.storedNames)
        for (const std::string& name : *command.storedNames)
            wanted.push_back(kvr::cp932::toUtf8(name));
    else
        for (const CommandArgument& pattern : patterns)
            wanted.push_back(pattern.path);
    const MemberPicker picker =
        command.storedNames ? MemberPicker(*command.storedNames) : MemberPicker(patterns, command.nameMatch);
    std::vector<bool> found(wanted.size());
    std::uint64_t total = 0;
    bool summed = true;
    auto opened = openForWalking(command.archive, report, [&](const MemberEntry& member) {
        if (picker.picks(member, found) && !addSize(total, member.header.originalSize))
            summed = false;
    });
    if (!opened)
        return;
    // Each member is still unpacked on its own, and fails on its own data.
    if (!summed) {
        total = UINT64_MAX;
        report.fail(UNLHA_BAD_DATA, command.archive + ": the members' sizes add up to more than 2^64 bytes, damaged");
    }
    RandomAccessFile& archive = *opened->file;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!found[i])
            report.fail(UNLHA_MEMBER_NOT_FOUND, wanted[i] + ": no such member");
    progress.setTotal(total);

    ArchiveScan scan;
    if (command.kind == CommandKind::Test) {
        scan = walkArchive(archive, [&](const MemberEntry& member) {
            if (picker.picks(member))
                guardMember(report, member, "not tested", [&] { testMember(archive, member, report, progress); });
        });
    } else {
        std::error_code error;
        std::filesystem::create_directories(destination, error);
        Descriptor root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid()) {
            report.fail(UNLHA_CANNOT_WRITE, "cannot create the destination " + destination);
            return;
        }
        Extraction extraction(command, report, progress, overwrite, archive, destination, std::move(root),
                              protectedFiles);
        scan = walkArchive(archive, [&](MemberEntry& member) {
            if (picker.picks(member))
                guardMember(report, member, "not extracted", [&] { extraction.member(member); });
        });
        extraction.makeLinks();
    }
    if (scan.status != ScanStatus::Ok)
        report.fail(UNLHA_BAD_DATA, command.archive + ": " + scan.error);
}

}  // namespace lzh
