#include "container/MemberWriter.h"

#include "container/HeaderWriter.h"
#include "container/Streams.h"
#include "codec/CrcSource.h"
#include "StoreProbe.h"

#include <algorithm>
#include <vector>

namespace lzh {
namespace {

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

// Stores the source as it is, returning its CRC.
WriteOutcome storeBytes(RandomAccessFile& source, std::uint64_t size, ByteSink& sink, Progress& progress,
                        std::uint16_t& crc)
{
    FileRangeSource raw(source, 0, size);
    ProgressSource counted(raw, progress);
    CrcSource checked(counted);
    const WriteOutcome outcome = fromCodec(copyBytes(checked, size, sink));
    crc = checked.crc();
    return outcome;
}

// Samples spread over the file: when every one looks incompressible the file
// is stored without a search (a compressed document: PDF, JPEG, an Office
// file or an archive). Eight samples of 16 KiB cost a few reads; a file
// whose samples disagree is packed, and stored afterwards if it would not
// shrink.
bool samplesLookIncompressible(RandomAccessFile& source, std::uint64_t size)
{
    constexpr std::uint64_t kSamples = 8;
    const std::uint64_t samples = std::clamp<std::uint64_t>(size / kProbeBytes, 1, kSamples);
    const std::size_t sampleSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kProbeBytes));
    std::vector<std::uint8_t> bytes(sampleSize);
    for (std::uint64_t i = 0; i < samples; ++i) {
        const std::uint64_t offset = samples == 1 ? 0 : (size - sampleSize) / (samples - 1) * i;
        if (!readExactly(source, offset, bytes.data(), sampleSize) || !looksIncompressible(bytes.data(), sampleSize))
            return false;
    }
    return true;
}

}  // namespace

WriteOutcome writeMember(RandomAccessFile& out, std::uint64_t offset, const SourceItem& item, MemberMethod method,
                         Effort effort, Progress& progress, bool holdFirstByte, WrittenMember& written)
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
    progress.beginMember(item.path);

    std::uint64_t packedSize = 0;
    std::uint16_t crc = 0;
    MemberMethod usedMethod = MemberMethod::Lhd;
    std::uint64_t size = 0;
    bool wide = false;
    if (!item.directory && !item.linkTarget) {
        auto source = PosixFile::open(item.path, PosixFile::Mode::Read);
        if (!source)
            return WriteOutcome::SourceError;
        const auto currentSize = source->size();
        if (!currentSize)
            return WriteOutcome::SourceError;
        size = *currentSize;
        wide = needsWideSizes(size);
        fields.originalSize = size;
        const std::size_t headerSize = buildLevel2Header(fields, wide).size();
        const std::uint64_t dataOffset = offset + headerSize;

        usedMethod = size == 0 || samplesLookIncompressible(*source, size) ? MemberMethod::Lh0 : method;
        if (usedMethod != MemberMethod::Lh0) {
            FileRangeSource raw(*source, 0, size);
            ProgressSource counted(raw, progress);
            FileWriteSink sink(out, dataOffset);
            // Stop as soon as the packed stream reaches the original size: then storing is smaller.
            std::uint16_t packedCrc = 0;
            const CodecResult result =
                encode(*codecMethod(usedMethod), counted, size, sink, packedSize, size - 1, effort, &packedCrc);
            if (result != CodecResult::Ok)
                return fromCodec(result);
            if (!sink.flush())
                return WriteOutcome::WriteError;
            if (packedSize >= size)
                usedMethod = MemberMethod::Lh0;
            else
                crc = packedCrc;
        }
        if (usedMethod == MemberMethod::Lh0) {
            FileWriteSink sink(out, dataOffset);
            const WriteOutcome stored = storeBytes(*source, size, sink, progress, crc);
            if (stored != WriteOutcome::Ok)
                return stored;
            if (!sink.flush())
                return WriteOutcome::WriteError;
            packedSize = size;
        }
    }
    fields.method = usedMethod;
    fields.packedSize = packedSize;
    fields.crc = crc;
    written.header = buildLevel2Header(fields, wide);
    written.method = usedMethod;
    written.packedSize = packedSize;
    const std::size_t skip = holdFirstByte ? 1 : 0;
    if (!out.writeAt(offset + skip, written.header.data() + skip, written.header.size() - skip))
        return WriteOutcome::WriteError;
    return WriteOutcome::Ok;
}

}  // namespace lzh
