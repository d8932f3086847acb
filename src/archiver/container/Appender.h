#pragma once
// Adding members to an archive, under an exclusive lock on the archive file.
// An archive is never rewritten to add members: they go in place after the
// last one, crash-safely; a new archive (or an empty file) is written the same
// way from its first byte. A command that replaces members of the same name
// writes the archive once into a new file, renamed into place: the members it
// keeps copied, each replaced one packed anew where it stood, the new ones
// after them.

#include "container/ArchiveReader.h"
#include "container/CommandLine.h"
#include "container/MemberWriter.h"
#include "container/Report.h"

#include <memory>
#include <optional>
#include <string>

namespace lzh {

// How a command packs the members it adds, and whether it makes the archive
// durable (flushed to the disk) before it returns.
struct AddOptions {
    MemberMethod method = MemberMethod::Lh5;
    Effort effort = Effort::Normal;
    bool durable = true;
};

// Appends members to an open archive whose members end at `end` (the offset
// of its end marker, or of the end of the file when the marker is missing),
// all of them made part of the archive at once by commit(). Order of writes:
// the new members from end + 1 on, their end marker, a flush; only then the
// first member's first byte over the old end marker, and a flush. Until that
// last byte lands the file reads as the old archive. Without `durable` the
// flushes are left out (the order of the writes stays).
class MemberAppender {
public:
    MemberAppender(RandomAccessFile& archive, std::uint64_t end, const AddOptions& options);

    // SourceError: the item was not added and the archive is as before;
    // WriteError: call abandon().
    WriteOutcome add(const SourceItem& item, Progress& progress, WrittenMember& written);
    // The same for a member packed ahead (placeMember()).
    WriteOutcome place(const SourceItem& item, const PackedMember& packed, Progress& progress, WrittenMember& written);
    bool empty() const { return !m_heldByte; }
    // Where the members end: the offset of the end marker commit() writes.
    std::uint64_t end() const { return m_cursor; }
    // False when a write failed: call abandon().
    bool commit();
    // Best effort back to the old archive: its end marker again, and its old length.
    void abandon();

private:
    WriteOutcome landed(WriteOutcome outcome, const WrittenMember& written, bool first);

    RandomAccessFile& m_archive;
    std::uint64_t m_end;
    std::uint64_t m_cursor;
    AddOptions m_options;
    std::optional<std::uint64_t> m_originalSize;
    std::optional<std::uint8_t> m_heldByte;  // the first member's first byte
};

class TemporaryFile;

// Writes a new archive for the one at `path` (open as `archive`, whose
// members `scan` holds) into a file beside it, which commit() renames over
// it. Until then the archive at path is not touched; a rewriter destroyed
// without commit() removes its file.
class MemberRewriter {
public:
    MemberRewriter(const std::string& path, RandomAccessFile& archive, const ArchiveScan& scan,
                   const AddOptions& options);
    ~MemberRewriter();
    MemberRewriter(const MemberRewriter&) = delete;
    MemberRewriter& operator=(const MemberRewriter&) = delete;

    // SourceError: the item was not added, the rewriting goes on; WriteError:
    // the new file is lost, the archive stays as it was.
    WriteOutcome add(const SourceItem& item, Progress& progress, WrittenMember& written);
    WriteOutcome place(const SourceItem& item, const PackedMember& packed, Progress& progress, WrittenMember& written);
    // Copies a member of the old archive as it stands; false when a read or a write failed.
    bool keep(const MemberEntry& member);
    std::uint64_t end() const { return m_cursor; }
    // The end marker, a flush and the rename (and the folder's flush); false when one of them failed.
    bool commit();
    // The new file: once committed, the archive at path.
    PosixFile* file();

private:
    bool copyPending();
    WriteOutcome landed(WriteOutcome outcome, const WrittenMember& written);

    std::string m_path;
    RandomAccessFile& m_archive;
    AddOptions m_options;
    std::unique_ptr<TemporaryFile> m_temporary;
    std::uint64_t m_cursor = 0;
    // Kept members next to each other in the old archive are copied as one range.
    std::uint64_t m_pendingFrom = 0;
    std::uint64_t m_pendingLength = 0;
    bool m_failed = false;
};

// The command "a". A second writer of the same archive waits a few seconds
// for the first one, then the command fails as busy.
void runAdd(const Command& command, Report& report, Progress& progress);

}  // namespace lzh
