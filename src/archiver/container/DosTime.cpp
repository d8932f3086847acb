#include "container/DosTime.h"

namespace lzh {
namespace {

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;
// The latest a stamp reaches past its date's midnight: hour 31, minute 63, second 62.
constexpr std::int64_t kLongestDay = 31 * kHour + 63 * 60 + 62;
// A time repeated or skipped by a change of offset lies less than the change's size away from it, and no zone
// has changed its offset by a day or more; the offset is looked at every hour (no zone changes it twice within
// an hour) over two days either side of the stamps a date can name.
constexpr std::int64_t kMargin = 2 * kDay;

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Days since 1970-01-01 of a Gregorian date (month 1-12), counting eras of 400 years from March.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The local time the fields name, in seconds, counted as if the zone were UTC; fields past their range carry on
// as mktime carries them.
std::int64_t localSeconds(const std::tm& parts)
{
    const std::int64_t year = parts.tm_year + 1900 + parts.tm_mon / 12;
    const std::int64_t days = daysFromCivil(year, parts.tm_mon % 12 + 1, 1) + parts.tm_mday - 1;
    return days * kDay + parts.tm_hour * kHour + parts.tm_min * 60 + parts.tm_sec;
}

std::int64_t secondsIntoDate(std::uint32_t stamp)
{
    return static_cast<std::int64_t>((stamp >> 11) & 0x1F) * kHour + static_cast<std::int64_t>((stamp >> 5) & 0x3F) * 60
        + static_cast<std::int64_t>(stamp & 0x1F) * 2;
}

// Whether localtime_r gives `offset` at `from`, every hour after it and at `to`.
bool offsetLooksHeld(std::int64_t from, std::int64_t to, long offset)
{
    for (std::int64_t at = from;; at += kHour) {
        const std::time_t seconds = static_cast<std::time_t>(at < to ? at : to);
        std::tm parts{};
        if (localtime_r(&seconds, &parts) == nullptr || parts.tm_gmtoff != offset)
            return false;
        if (at >= to)
            return true;
    }
}

}  // namespace

std::tm dosTimeParts(std::uint32_t stamp)
{
    std::tm parts{};
    parts.tm_sec = static_cast<int>((stamp & 0x1F) * 2);
    parts.tm_min = static_cast<int>((stamp >> 5) & 0x3F);
    parts.tm_hour = static_cast<int>((stamp >> 11) & 0x1F);
    parts.tm_mday = static_cast<int>((stamp >> 16) & 0x1F);
    parts.tm_mon = static_cast<int>(((stamp >> 21) & 0x0F)) - 1;
    parts.tm_year = static_cast<int>((stamp >> 25) & 0x7F) + 80;
    parts.tm_isdst = -1;
    if (parts.tm_mday == 0)
        parts.tm_mday = 1;
    if (parts.tm_mon < 0)
        parts.tm_mon = 0;
    return parts;
}

std::int64_t dosTimeByMktime(std::uint32_t stamp)
{
    std::tm parts = dosTimeParts(stamp);
    return static_cast<std::int64_t>(std::mktime(&parts));
}

std::int64_t DosTimes::askMktime(std::uint32_t stamp)
{
    std::tm parts = dosTimeParts(stamp);
    const std::int64_t local = localSeconds(parts);
    const std::int64_t answer = static_cast<std::int64_t>(std::mktime(&parts));
    if (answer != -1)
        m_mktimeShift = answer - local;
    return answer;
}

bool DosTimes::offsetHolds(std::int64_t from, std::int64_t to, long offset)
{
    // Dates close together look at nearly the same hours: only those no stretch looked at yet are asked.
    for (std::size_t i = 0; i < m_stretchCount; ++i) {
        Stretch& stretch = m_stretches[i];
        if (stretch.offset != offset || to < stretch.from - kHour || from > stretch.to + kHour)
            continue;
        if (from < stretch.from) {
            if (!offsetLooksHeld(from, stretch.from, offset))
                return false;
            stretch.from = from;
        }
        if (to > stretch.to) {
            if (!offsetLooksHeld(stretch.to, to, offset))
                return false;
            stretch.to = to;
        }
        return true;
    }
    if (!offsetLooksHeld(from, to, offset))
        return false;
    const std::size_t slot = m_stretchCount < kStretches ? m_stretchCount++ : m_nextStretch++ % kStretches;
    m_stretches[slot] = {from, to, offset};
    return true;
}

DosTimes::DosTimes()
{
    // localtime_r reads the zone as the last tzset left it; mktime looks again on every call.
    tzset();
}

DosTimes::Day& DosTimes::day(std::uint16_t date)
{
    Day& entry = m_days[(date * 40503u >> 8) & 0xFF];
    if (entry.known && entry.date == date)
        return entry;
    entry.date = date;
    entry.known = true;
    entry.steady = false;
    // Found without mktime, so that mktime's search starts where the last stamp it was asked left it.
    const std::int64_t local = localSeconds(dosTimeParts(static_cast<std::uint32_t>(date) << 16));
    std::int64_t start = local;
    for (int step = 0; step < 2; ++step) {
        const auto seconds = static_cast<std::time_t>(start);
        std::tm parts{};
        if (localtime_r(&seconds, &parts) == nullptr)
            return entry;
        start = local - parts.tm_gmtoff;
    }
    entry.steady = offsetHolds(start - kMargin, start + kLongestDay + kMargin, static_cast<long>(local - start));
    entry.start = start;
    entry.shift = start - local;
    return entry;
}

std::int64_t DosTimes::toUnixTime(std::uint32_t stamp)
{
    const auto date = static_cast<std::uint16_t>(stamp >> 16);
    const Day& entry = day(date);
    if (entry.steady) {
        m_lastShift = entry.shift;
        m_lastDate = date;
        m_answered = true;
        return entry.start + secondsIntoDate(stamp);
    }
    if (m_answered && m_mktimeShift != m_lastShift)
        askMktime(static_cast<std::uint32_t>(m_lastDate) << 16);
    const std::int64_t answer = askMktime(stamp);
    if (answer != -1)
        m_lastShift = *m_mktimeShift;
    return answer;
}

}  // namespace lzh
