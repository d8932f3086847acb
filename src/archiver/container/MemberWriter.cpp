#include "container/MemberWriter.h"

#include "container/HeaderWriter.h"
#include "container/Streams.h"
#include "codec/CrcSource.h"
#include "StoreProbe.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace lzh {
namespace {

// BadData counts as a source error because here the codec reads the file to add, not an archive.
WriteOutcome fromCodec(CodecResult result)
{
    switch (result) {
        case CodecResult::Ok:
            return WriteOutcome::Ok;
        case CodecResult::WriteError:
            return WriteOutcome::WriteError;
        case CodecResult::ReadError:
        case CodecResult::BadData:  // the source ended before its size
        default:
            return WriteOutcome::SourceError;
    }
}

// Where a member's data goes, from its first byte on: the archive file, or
// memory for a member packed ahead of its place.
class MemberData : public ByteSink {
public:
    // Back to the first byte, what was written dropped: the member is stored after all.
    virtual void restart() = 0;
    // False when bytes written could not be put in place.
    virtual bool finish() = 0;
};

class FileMemberData final : public MemberData {
public:
    FileMemberData(RandomAccessFile& out, std::uint64_t offset) : m_out(out), m_offset(offset)
    {
        m_sink.emplace(out, offset);
    }
    bool write(const std::uint8_t* data, std::size_t size) override { return m_sink->write(data, size); }
    void restart() override { m_sink.emplace(m_out, m_offset); }
    bool finish() override { return m_sink->flush(); }

private:
    RandomAccessFile& m_out;
    std::uint64_t m_offset;
    std::optional<FileWriteSink> m_sink;
};

class MemoryMemberData final : public MemberData {
public:
    explicit MemoryMemberData(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        m_bytes.insert(m_bytes.end(), data, data + size);
        return true;
    }
    void restart() override { m_bytes.clear(); }
    bool finish() override { return true; }

private:
    std::vector<std::uint8_t>& m_bytes;
};

// Samples spread over the file: when every one looks incompressible the file
// is stored without a search (a compressed document: PDF, JPEG, an Office
// file or an archive). Eight samples of 16 KiB cost a few reads; a file
// whose samples disagree is packed, and stored afterwards if it would not
// shrink.
bool samplesLookIncompressible(RandomAccessFile& source, std::uint64_t size)
{
    constexpr std::uint64_t kSamples = 8;
    // With 16 KiB samples, a file of 102400 bytes gets 102400 / 16384 = 6 samples; a file below 16
    // KiB gets one that covers it whole.
    const std::uint64_t samples = std::clamp<std::uint64_t>(size / kProbeBytes, 1, kSamples);
    const std::size_t sampleSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kProbeBytes));
    std::vector<std::uint8_t> bytes(sampleSize);
    for (std::uint64_t i = 0; i < samples; ++i) {
        // One sample would make the divisor zero, hence the special case. Dividing before
        // multiplying rounds down, so the last sample stays inside the file: for 102400 bytes the
        // step is 86016 / 5 = 17203, and the sixth sample ends at 86015 + 16384 = 102399.
        const std::uint64_t offset = samples == 1 ? 0 : (size - sampleSize) / (samples - 1) * i;
        // A failed read also answers false; the packing pass then reads the file itself and
        // reports its own error.
        if (!readExactly(source, offset, bytes.data(), sampleSize) || !looksIncompressible(bytes.data(), sampleSize))
            return false;
    }
    return true;
}

// Packs (or stores) `size` bytes of source into data. Without a progress
// (a worker thread's packing) the bytes read are not counted.
WriteOutcome packData(RandomAccessFile& source, std::uint64_t size, MemberMethod method, Effort effort,
                      Progress* progress, MemberData& data, MemberMethod& usedMethod, std::uint64_t& packedSize,
                      std::uint16_t& crc)
{
    FileRangeSource raw(source, 0, size);
    std::optional<ProgressSource> counted;
    if (progress)
        counted.emplace(raw, *progress);
    ByteSource& in = counted ? static_cast<ByteSource&>(*counted) : raw;
    usedMethod = size == 0 || samplesLookIncompressible(source, size) ? MemberMethod::Lh0 : method;
    if (usedMethod != MemberMethod::Lh0) {
        // Stop as soon as the packed stream reaches the original size: then storing is smaller.
        std::uint16_t packedCrc = 0;
        const CodecResult result =
            encode(*codecMethod(usedMethod), in, size, data, packedSize, size - 1, effort, &packedCrc);
        if (result != CodecResult::Ok)
            return fromCodec(result);
        if (!data.finish())
            return WriteOutcome::WriteError;
        if (packedSize < size) {
            crc = packedCrc;
            return WriteOutcome::Ok;
        }
        usedMethod = MemberMethod::Lh0;
        data.restart();
    }
    FileRangeSource again(source, 0, size);
    std::optional<ProgressSource> countedAgain;
    if (progress)
        countedAgain.emplace(again, *progress);
    CrcSource checked(countedAgain ? static_cast<ByteSource&>(*countedAgain) : again);
    const WriteOutcome stored = fromCodec(copyBytes(checked, size, data));
    if (stored != WriteOutcome::Ok)
        return stored;
    if (!data.finish())
        return WriteOutcome::WriteError;
    crc = checked.crc();
    packedSize = size;
    return WriteOutcome::Ok;
}

NewMemberFields fieldsOf(const SourceItem& item)
{
    NewMemberFields fields;
    fields.components = item.components;
    // Unix LHA programs store a link as a -lhd- member named "name|target".
    if (item.linkTarget && !fields.components.empty())
        fields.components.back() += "|" + *item.linkTarget;
    fields.directory = item.directory;
    fields.modified = item.modified;
    fields.unixMode = item.unixMode;
    fields.unixGroup = item.unixGroup;
    fields.unixOwner = item.unixOwner;
    return fields;
}

// Packs the item into `data` and builds its header. The data begins
// headerSize bytes after the header's start, a size known before packing.
template <typename MakeData>
WriteOutcome packMemberInto(const SourceItem& item, MemberMethod method, Effort effort, Progress* progress,
                            MakeData makeData, WrittenMember& written)
{
    NewMemberFields fields = fieldsOf(item);
    std::uint64_t packedSize = 0;
    std::uint16_t crc = 0;
    MemberMethod usedMethod = MemberMethod::Lhd;
    bool wide = false;
    if (!item.directory && !item.linkTarget) {
        auto source = PosixFile::open(item.path, PosixFile::Mode::Read);
        if (!source)
            return WriteOutcome::SourceError;
        const auto currentSize = source->size();
        if (!currentSize)
            return WriteOutcome::SourceError;
        wide = needsWideSizes(*currentSize);
        fields.originalSize = *currentSize;
        MemberData& data = makeData(buildLevel2Header(fields, wide).size());
        const WriteOutcome outcome =
            packData(*source, *currentSize, method, effort, progress, data, usedMethod, packedSize, crc);
        if (outcome != WriteOutcome::Ok)
            return outcome;
    }
    fields.method = usedMethod;
    fields.packedSize = packedSize;
    fields.crc = crc;
    written.header = buildLevel2Header(fields, wide);
    written.method = usedMethod;
    written.packedSize = packedSize;
    written.originalSize = fields.originalSize;
    return WriteOutcome::Ok;
}

bool writeHeader(RandomAccessFile& out, std::uint64_t offset, const WrittenMember& written, bool holdFirstByte)
{
    const std::size_t skip = holdFirstByte ? 1 : 0;
    return out.writeAt(offset + skip, written.header.data() + skip, written.header.size() - skip);
}

}  // namespace

WriteOutcome writeMember(RandomAccessFile& out, std::uint64_t offset, const SourceItem& item, MemberMethod method,
                         Effort effort, Progress& progress, bool holdFirstByte, WrittenMember& written)
{
    progress.beginMember(item.path);
    std::optional<FileMemberData> data;
    const WriteOutcome outcome = packMemberInto(
        item, method, effort, &progress,
        [&](std::size_t headerSize) -> MemberData& { return data.emplace(out, offset + headerSize); }, written);
    if (outcome != WriteOutcome::Ok)
        return outcome;
    return writeHeader(out, offset, written, holdFirstByte) ? WriteOutcome::Ok : WriteOutcome::WriteError;
}

void packMember(const SourceItem& item, MemberMethod method, Effort effort, PackedMember& packed)
{
    packed.data.clear();
    MemoryMemberData data(packed.data);
    packed.outcome = packMemberInto(
        item, method, effort, nullptr, [&](std::size_t) -> MemberData& { return data; }, packed.written);
}

WriteOutcome placeMember(RandomAccessFile& out, std::uint64_t offset, const SourceItem& item,
                         const PackedMember& packed, Progress& progress, bool holdFirstByte, WrittenMember& written)
{
    progress.beginMember(item.path);
    if (packed.outcome != WriteOutcome::Ok)
        return packed.outcome;
    written = packed.written;
    if (!packed.data.empty() && !out.writeAt(offset + written.header.size(), packed.data.data(), packed.data.size()))
        return WriteOutcome::WriteError;
    if (!writeHeader(out, offset, written, holdFirstByte))
        return WriteOutcome::WriteError;
    progress.advance(written.originalSize);
    return WriteOutcome::Ok;
}

}  // namespace lzh
