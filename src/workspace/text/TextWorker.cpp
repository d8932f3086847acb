/*
 * Reads one archive inside the worker process and reports on its members as framed records on
 * standard output. A member is announced before it is unpacked, then answered with one record for
 * its text, its lack of text or its failure, so the reader can tell which member was in hand if
 * the process dies. Unpacked bytes pass through a sink into memory and on to the extract callback,
 * whose outcome picks the answer. Resource limits are set before the archive is opened.
 */
#include "TextWorker.h"

#include "TextWorkerProtocol.h"

#include "container/ArchiveReader.h"
#include "container/Extractor.h"
#include "container/Progress.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace kvr::text {
namespace {

// Loops because write may take fewer bytes than it was offered, as a pipe can with a large
// payload.
void writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n <= 0)
            std::_Exit(3);  // the program that reads us is gone
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// The shifts fix the byte order whatever the machine's own: a payload of 300 bytes gets the length
// bytes 2C 01 00 00.
void record(WorkerRecord type, const QByteArray& payload)
{
    char head[5];
    head[0] = static_cast<char>(type);
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i)
        head[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    writeAll(head, sizeof head);
    writeAll(payload.constData(), static_cast<std::size_t>(payload.size()));
}

QByteArray littleEndian32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Keeps a reference, so the array must outlive the sink.
class MemorySink final : public lzh::ByteSink {
public:
    explicit MemorySink(QByteArray& bytes) : m_bytes(bytes) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        m_bytes.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        return true;
    }

private:
    QByteArray& m_bytes;
};

// An allocation past the cap fails in this process instead of pressing on the rest of the machine.
void limitResources()
{
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of address space for its shadow;
    // its builds run without the memory limit.
    rlimit memory{kWorkerMemoryBytes, kWorkerMemoryBytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

}  // namespace

// Returns 2 for a wrong command line and otherwise 0, even for an archive that does not open: the
// byte in the Done record tells of damage.
int runTextWorker(int argc, char** argv, const Extractor& extract)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE FIRST-MEMBER\n", argv[0]);
        return 2;
    }
    limitResources();
    const std::string path = argv[1];
    const long first = std::strtol(argv[2], nullptr, 10);
    std::unique_ptr<lzh::PosixFile> file = lzh::PosixFile::open(path, lzh::PosixFile::Mode::Read);
    if (!file) {
        record(WorkerRecord::Done, QByteArray(1, '\1'));
        return 0;
    }
    lzh::Progress progress(nullptr, nullptr, nullptr);
    long number = -1;
    const lzh::ArchiveScan scan = lzh::walkArchive(*file, [&](lzh::MemberEntry& member) {
        // Left out before the count goes up, so that the numbers agree between one run and the
        // next.
        if (member.header.method == lzh::MemberMethod::Lhd || member.header.isSymlink())
            return;
        // With first at 3, members 0 to 2 are counted but send nothing.
        if (++number < first)
            return;
        const QString name = QString::fromStdString(member.header.displayName());
        // Sent before unpacking, so that a death from here on is charged to this member.
        record(WorkerRecord::Member, littleEndian32(static_cast<std::uint32_t>(number)) + name.toUtf8());
        // Tested on the size the header declares, before memory is reserved for it.
        if (member.header.originalSize > kMaxMemberBytes) {
            record(WorkerRecord::Failed,
                   QStringLiteral("%1 MB を超える文書は読みません").arg(kMaxMemberBytes >> 20).toUtf8());
            return;
        }
        // A failed allocation unwinds the buffers below, and the walk goes on with the next
        // member.
        try {
            QByteArray bytes;
            bytes.reserve(static_cast<qsizetype>(member.header.originalSize));
            MemorySink sink(bytes);
            if (lzh::unpackMember(*file, member, &sink, progress) != lzh::CodecResult::Ok) {
                record(WorkerRecord::Failed, QStringLiteral("書庫の中で壊れています").toUtf8());
                return;
            }
            const Extraction extraction = extract(name, bytes);
            // Frees the unpacked bytes before the text is encoded, which needs room under the same
            // memory cap.
            bytes = QByteArray();
            switch (extraction.outcome) {
                case Extraction::Outcome::Text:
                    record(WorkerRecord::Text, QByteArray(1, extraction.cut ? '\1' : '\0') + extraction.text.toUtf8());
                    break;
                case Extraction::Outcome::NotText:
                    record(WorkerRecord::NotText, {});
                    break;
                case Extraction::Outcome::Failed:
                    record(WorkerRecord::Failed, extraction.reason.toUtf8());
                    break;
            }
        } catch (const std::bad_alloc&) {
            record(WorkerRecord::Failed, QStringLiteral("読むのにメモリが足りません").toUtf8());
        }
    });
    // Speaks of the archive's headers alone; members that failed have told so in their own
    // records.
    record(WorkerRecord::Done, QByteArray(1, scan.status == lzh::ScanStatus::Ok ? '\0' : '\1'));
    return 0;
}

}  // namespace kvr::text
