/*
 * Turns member headers into what callers see: fixed-layout records for the find calls, and text
 * lines with a closing total for the list command. Both convert stored Unix times to local time,
 * so the output depends on the machine's time zone. The listing is built inside the callback given
 * to openForWalking: each picked member is printed and added to running totals there, and the
 * total line follows once the walk has returned.
 */
#include "container/Listing.h"

#include "container/Extractor.h"
#include "Cp932.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace lzh {
namespace {

// Packs local time with the date in the high 16 bits and the time in the low 16. 2024-03-05
// 10:20:31 gives date 0x5865 (44, 3, 5) and time 0x528F (10, 20, 15), seconds being stored halved.
std::uint32_t toDosStamp(std::int64_t unixTime)
{
    const std::time_t seconds = static_cast<std::time_t>(unixTime);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr || parts.tm_year < 80)
        return (1u << 21) | (1u << 16);  // 1980-01-01, the first day MS-DOS can name
    // The year has 7 bits counted from 1980, so 2107 is the last that fits; a later one would
    // spill out of the 16-bit date. Month, day and time are kept.
    if (parts.tm_year > 207)
        parts.tm_year = 207;
    const std::uint32_t date =
        static_cast<std::uint32_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    const std::uint32_t time =
        static_cast<std::uint32_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    return (date << 16) | time;
}

// Saturates instead of cutting to the low bits, which would show a member of 2^32 + 1 bytes as 1
// byte.
std::uint32_t clamp32(std::uint64_t value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

}  // namespace

void fillRecord(const MemberEntry& member, INDIVIDUALINFO& record)
{
    const MemberHeader& header = member.header;
    // The copy of the name below adds no terminator; it relies on this zero fill and on leaving
    // the last byte of szFileName untouched.
    std::memset(&record, 0, sizeof record);
    record.dwOriginalSize = clamp32(header.originalSize);
    record.dwCompressedSize = clamp32(header.packedSize);
    record.dwCRC = header.crc;
    record.uOSType = header.osId;
    // Packed size per thousand of the original: 300 bytes from 1200 give 250. An empty member gets
    // 0, which avoids dividing by zero.
    record.wRatio = header.originalSize == 0
        ? 0
        : static_cast<std::uint16_t>(std::min<std::uint64_t>(header.packedSize * 1000 / header.originalSize, 0xFFFF));
    const std::uint32_t stamp = toDosStamp(header.modified);
    record.wDate = static_cast<std::uint16_t>(stamp >> 16);
    record.wTime = static_cast<std::uint16_t>(stamp & 0xFFFF);
    const std::string name = header.storedPath();
    const std::string_view fitting = kvr::cp932::cutToBytes(name, sizeof record.szFileName - 1);
    std::memcpy(record.szFileName, fitting.data(), fitting.size());
    /* attribute letters: read-only, hidden, system, directory, archive */
    const std::uint8_t attribute =
        header.isDirectory() ? static_cast<std::uint8_t>(header.dosAttribute | 0x10) : header.dosAttribute;
    const char letters[] = "RHSDA";
    const std::uint8_t bits[] = {0x01, 0x02, 0x04, 0x10, 0x20};
    // Position is fixed per letter, with "-" for a clear bit: attribute 0x20 gives "----A", and a
    // directory with it "---DA".
    for (int i = 0; i < 5; ++i)
        record.szAttribute[i] = (attribute & bits[i]) ? letters[i] : '-';
    const std::string method = header.methodText();
    std::memcpy(record.szMode, method.data(), std::min<std::size_t>(method.size(), 5));
}

namespace {

std::string listingLine(const MemberHeader& header)
{
    // Stays as it is for an empty member, at the same width as a computed ratio such as " 25.0%".
    char ratio[16] = "******";
    if (header.originalSize > 0)
        std::snprintf(ratio, sizeof ratio, "%5.1f%%",
                      100.0 * static_cast<double>(header.packedSize) / static_cast<double>(header.originalSize));
    char stamp[32] = "";
    const std::time_t seconds = static_cast<std::time_t>(header.modified);
    std::tm parts{};
    if (localtime_r(&seconds, &parts))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    char fields[160];
    std::snprintf(fields, sizeof fields, " %.5s %10llu %10llu %6s %04x  %-19s  ", header.methodText().c_str(),
                  static_cast<unsigned long long>(header.packedSize),
                  static_cast<unsigned long long>(header.originalSize), ratio, header.crc, stamp);
    // The name is appended outside the fixed buffer, so its length is not limited by it.
    std::string line = fields + header.displayName();
    if (header.name.linkTarget)
        line += " -> " + *header.name.linkTarget;
    return line;
}

}  // namespace

// One member at a time as the archive is read: a listing of millions of
// members holds neither them nor more of their lines than the report keeps.
void runList(const Command& command, Report& report)
{
    const MemberPicker picker(command.arguments, command.nameMatch);
    bool headed = false;
    const auto head = [&] {
        if (!headed)
            report.line(" METHOD     PACKED       SIZE  RATIO  CRC  STAMP                NAME");
        headed = true;
    };
    std::uint64_t count = 0, packed = 0, original = 0;
    bool summed = true;
    const auto opened = openForWalking(command.archive, report, [&](const MemberEntry& member) {
        if (!picker.picks(member))
            return;
        head();
        // Once the report is full the line is not even built, but counting goes on, so the total
        // still covers every picked member.
        if (!report.full())
            report.line(listingLine(member.header));
        ++count;
        // With `summed` as the last operand, one failed addition keeps it false for the rest of
        // the walk.
        summed = addSize(packed, member.header.packedSize) && addSize(original, member.header.originalSize) && summed;
    });
    if (!opened)
        return;
    // Prints the heading when no member was picked; otherwise it does nothing.
    head();
    if (!summed) {
        report.line(" " + std::to_string(count) + " members, sizes too large to sum");
        report.fail(UNLHA_BAD_DATA, command.archive + ": the members' sizes add up to more than 2^64 bytes, damaged");
    } else {
        report.line(" " + std::to_string(count) + " members, " + std::to_string(packed) + " packed, "
                    + std::to_string(original) + " original");
    }
    if (opened->scan.status == ScanStatus::BadData)
        report.fail(UNLHA_BAD_DATA, command.archive + ": " + opened->scan.error);
}

}  // namespace lzh
