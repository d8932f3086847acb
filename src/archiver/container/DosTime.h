#pragma once
// MS-DOS time stamps (level 0/1 headers) are local time. Turning one into
// Unix time is mktime's work, and glibc's mktime looks at the zone file again
// on every call; an archive of a million members spent most of its listing
// there. DosTimes finds the zone's offset once per distinct date (localtime_r,
// which does not look at the file again) and uses it for every stamp of that
// date when no change of offset comes within two days of it.

#include <cstdint>
#include <ctime>
#include <optional>

namespace lzh {

// The fields a stamp names, as mktime takes them: day 0 is taken as day 1,
// month 0 as January; fields past their range (month 13, hour 31, minute 63)
// are left to mktime, which carries them into the next unit.
std::tm dosTimeParts(std::uint32_t stamp);

// One stamp through mktime.
std::int64_t dosTimeByMktime(std::uint32_t stamp);

// The stamps of one walk over an archive. Each answer is mktime's for the
// stamp: where a date lies within two days of a change of the zone's offset
// (daylight saving, a new standard offset), its stamps still go to mktime, so
// times skipped or repeated by the change come out exactly as mktime has them.
// A walk makes its own, so a zone changed between walks is seen. Stamps
// answered from a date leave mktime's state as mktime would have left it.
class DosTimes {
public:
    DosTimes();
    std::int64_t toUnixTime(std::uint32_t stamp);

private:
    struct Day {
        std::uint16_t date = 0;
        bool known = false;
        bool steady = false;     // one offset from two days before its midnight to two days after its last stamp
        std::int64_t start = 0;  // the Unix time of the date's 00:00:00 when steady
        std::int64_t shift = 0;  // start minus the local seconds of that midnight
    };
    Day& day(std::uint16_t date);
    std::int64_t askMktime(std::uint32_t stamp);
    // Whether the zone's offset is `offset` all the time from `from` to `to`, as looked at every hour.
    bool offsetHolds(std::int64_t from, std::int64_t to, long offset);

    // Stretches of time the offset was looked at over and found the same, the oldest given up for a new one.
    struct Stretch {
        std::int64_t from = 0;
        std::int64_t to = 0;
        long offset = 0;
    };
    static constexpr std::size_t kStretches = 32;
    Stretch m_stretches[kStretches];
    std::size_t m_stretchCount = 0;
    std::size_t m_nextStretch = 0;

    // A small direct-mapped cache: members of an archive share few dates.
    Day m_days[256];
    // mktime starts its search from the offset of its last answer, which picks
    // one of the two times a repeated hour names. When answers came from here
    // since then, mktime is first shown a date of the offset last answered.
    std::int64_t m_lastShift = 0;               // answer minus local seconds, last answered
    std::optional<std::int64_t> m_mktimeShift;  // the same for mktime's last answer, once this asked it
    std::uint16_t m_lastDate = 0;               // the steady date answered last
    bool m_answered = false;
};

}  // namespace lzh
