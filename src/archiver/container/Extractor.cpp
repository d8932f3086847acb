#include "container/Extractor.h"

#include "container/MemberPath.h"
#include "container/Streams.h"
#include "Cp932.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lzh {
namespace {

std::string nameOf(const MemberEntry& member)
{
    return kvr::cp932::toUtf8(member.header.displayName());
}

std::string joinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

enum class FolderResult { Ok, LinkInTheWay, CannotCreate };

// Creates the folders below the destination one by one. A component that
// exists as a symbolic link (made by an earlier member or found there) is
// never followed: writing through it could land outside the destination.
FolderResult makeFolders(const std::string& destination, const std::vector<std::string>& folders,
                         std::size_t count, std::string& path)
{
    path = destination;
    for (std::size_t i = 0; i < count; ++i) {
        path = joinPath(path, folders[i]);
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode))
                return FolderResult::LinkInTheWay;
            if (!S_ISDIR(info.st_mode))
                return FolderResult::CannotCreate;
            continue;
        }
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return FolderResult::CannotCreate;
    }
    return FolderResult::Ok;
}

class Extraction {
public:
    Extraction(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite,
               RandomAccessFile& archive, std::string destination)
        : m_command(command), m_report(report), m_progress(progress), m_overwrite(overwrite), m_archive(archive),
          m_destination(std::move(destination)) {}

    void member(const MemberEntry& member);

private:
    void file(const MemberEntry& member, const std::string& target);
    void link(const MemberEntry& member, const std::string& target);
    bool mayReplace(const std::string& target, const MemberEntry& member);

    const Command& m_command;
    Report& m_report;
    Progress& m_progress;
    OverwriteQuestion& m_overwrite;
    RandomAccessFile& m_archive;
    std::string m_destination;
};

void Extraction::member(const MemberEntry& member)
{
    const std::string name = nameOf(member);
    std::vector<std::string> components;
    const PathVerdict verdict = checkMemberPath(member.header, components);
    if (verdict != PathVerdict::Ok) {
        if (verdict == PathVerdict::Empty && member.header.isDirectory())
            return;  // a folder entry without a name (level-0 writers) has nothing to create
        m_report.fail(UNLHA_REFUSED_MEMBER, name + ": " + verdictText(verdict));
        return;
    }
    if (member.header.isSymlink()) {
        const std::vector<std::string> folder(components.begin(), components.end() - 1);
        if (!linkStaysInside(folder, kvr::cp932::toUtf8(*member.header.linkTarget))) {
            m_report.fail(UNLHA_REFUSED_MEMBER, name + " -> " + kvr::cp932::toUtf8(*member.header.linkTarget) +
                                                    ": link out of the destination refused");
            return;
        }
    }
    if (!m_command.keepFolders) {
        if (member.header.isDirectory())
            return;
        if (member.header.isSymlink()) {
            m_report.line(name + ": link not extracted without its folders");
            return;
        }
        components.erase(components.begin(), components.end() - 1);
    }
    const std::size_t folderCount = member.header.isDirectory() ? components.size() : components.size() - 1;
    std::string folder;
    switch (makeFolders(m_destination, components, folderCount, folder)) {
    case FolderResult::Ok: break;
    case FolderResult::LinkInTheWay:
        m_report.fail(UNLHA_REFUSED_MEMBER, name + ": its folder is a symbolic link, refused");
        return;
    case FolderResult::CannotCreate:
        m_report.fail(UNLHA_CANNOT_WRITE, name + ": cannot create folder " + folder);
        return;
    }
    if (member.header.isDirectory())
        return;
    const std::string target = joinPath(folder, components.back());
    if (member.header.isSymlink())
        link(member, target);
    else
        file(member, target);
}

bool Extraction::mayReplace(const std::string& target, const MemberEntry& member)
{
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
        return true;
    if (S_ISDIR(info.st_mode)) {
        m_report.fail(UNLHA_CANNOT_WRITE, nameOf(member) + ": a folder of that name is in the way");
        return false;
    }
    if (!m_overwrite.mayOverwrite(target)) {
        m_report.line(nameOf(member) + ": exists, skipped");
        return false;
    }
    return true;
}

void Extraction::link(const MemberEntry& member, const std::string& target)
{
    const std::string linkTarget = kvr::cp932::toUtf8(*member.header.linkTarget);
    if (!mayReplace(target, member))
        return;
    const std::string temporary = temporaryPathBeside(target);
    if (::symlink(linkTarget.c_str(), temporary.c_str()) != 0 || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        m_report.fail(UNLHA_CANNOT_WRITE, nameOf(member) + ": cannot create the link");
        return;
    }
    m_report.line("extracted " + nameOf(member) + " -> " + linkTarget);
}

void Extraction::file(const MemberEntry& member, const std::string& target)
{
    if (!mayReplace(target, member))
        return;
    const MemberHeader& header = member.header;
    const unsigned permissions = header.unixMode ? ((*header.unixMode & 0777) | 0600) : 0644;
    const std::string temporary = temporaryPathBeside(target);
    auto out = PosixFile::open(temporary, PosixFile::Mode::CreateExclusive, permissions);
    if (!out) {
        m_report.fail(UNLHA_CANNOT_WRITE, nameOf(member) + ": cannot create " + temporary);
        return;
    }
    FileWriteSink sink(*out, 0);
    CodecResult result = unpackMember(m_archive, member, &sink, m_progress);
    if (result == CodecResult::Ok && !sink.flush())
        result = CodecResult::WriteError;
    if (result == CodecResult::Ok) {
        const struct timespec times[2] = {{header.modified, 0}, {header.modified, 0}};
        ::futimens(out->descriptor(), times);
    }
    out.reset();
    if (result == CodecResult::Ok && std::rename(temporary.c_str(), target.c_str()) != 0)
        result = CodecResult::WriteError;
    if (result != CodecResult::Ok)
        ::unlink(temporary.c_str());
    switch (result) {
    case CodecResult::Ok: m_report.line("extracted " + nameOf(member)); break;
    case CodecResult::BadData: m_report.fail(UNLHA_BAD_DATA, nameOf(member) + ": bad data or CRC error, not extracted"); break;
    case CodecResult::ReadError: m_report.fail(UNLHA_BAD_DATA, nameOf(member) + ": cannot read the archive"); break;
    case CodecResult::WriteError: m_report.fail(UNLHA_CANNOT_WRITE, nameOf(member) + ": cannot write " + target); break;
    case CodecResult::Unsupported: m_report.fail(UNLHA_BAD_DATA, nameOf(member) + ": method not supported"); break;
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
    else
        result = decode(*codecMethod(header.method), packed, header.packedSize, header.originalSize, checked);
    if (result != CodecResult::Ok)
        return result;
    if (checked.count() != header.originalSize || (header.hasCrc && checked.crc() != header.crc))
        return CodecResult::BadData;
    return CodecResult::Ok;
}

std::vector<const MemberEntry*> selectMembers(const ArchiveScan& scan, const std::vector<CommandArgument>& patterns)
{
    std::vector<const MemberEntry*> selected;
    for (const MemberEntry& member : scan.members) {
        const std::string name = member.header.displayName();
        bool wanted = patterns.empty();
        for (const CommandArgument& pattern : patterns)
            wanted = wanted || matchesPattern(name, pattern.raw);
        if (wanted)
            selected.push_back(&member);
    }
    return selected;
}

void runExtract(const Command& command, Report& report, Progress& progress, OverwriteQuestion& overwrite)
{
    auto opened = openForReading(command.archive, report);
    if (!opened)
        return;
    RandomAccessFile& archive = *opened->file;
    const ArchiveScan& scan = opened->scan;

    // The destination is the first argument that ends in "/" or names a folder.
    std::string destination = ".";
    std::vector<CommandArgument> patterns = command.arguments;
    if (command.kind == CommandKind::Extract && !patterns.empty()) {
        const std::string& first = patterns.front().path;
        if ((!first.empty() && first.back() == '/') || isDirectoryPath(first)) {
            destination = first;
            patterns.erase(patterns.begin());
        }
    }
    const std::vector<const MemberEntry*> selected = selectMembers(scan, patterns);
    for (const CommandArgument& pattern : patterns) {
        const bool found = std::any_of(scan.members.begin(), scan.members.end(), [&](const MemberEntry& member) {
            return matchesPattern(member.header.displayName(), pattern.raw);
        });
        if (!found)
            report.fail(UNLHA_MEMBER_NOT_FOUND, kvr::cp932::toUtf8(pattern.raw) + ": no such member");
    }
    std::uint64_t total = 0;
    for (const MemberEntry* member : selected)
        total += member->header.originalSize;
    progress.setTotal(total);

    if (command.kind == CommandKind::Test) {
        for (const MemberEntry* member : selected) {
            const CodecResult result = unpackMember(archive, *member, nullptr, progress);
            if (result == CodecResult::Ok)
                report.line("ok " + nameOf(*member));
            else
                report.fail(UNLHA_BAD_DATA, nameOf(*member) + ": bad data or CRC error");
        }
    } else {
        std::error_code error;
        std::filesystem::create_directories(destination, error);
        if (!isDirectoryPath(destination)) {
            report.fail(UNLHA_CANNOT_WRITE, "cannot create the destination " + destination);
            return;
        }
        Extraction extraction(command, report, progress, overwrite, archive, destination);
        for (const MemberEntry* member : selected)
            extraction.member(*member);
    }
    if (scan.status == ScanStatus::BadData)
        report.fail(UNLHA_BAD_DATA, command.archive + ": " + scan.error);
}

}  // namespace lzh
