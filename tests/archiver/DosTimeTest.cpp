// MS-DOS time stamps through DosTimes give mktime's answers, stamp for stamp and in the same order, in zones with
// daylight saving (whole and half hours), one without, and for fields MS-DOS cannot mean (day 0, month 13-15,
// hour 24-31, minute 60-63, second 60-62).
#include "container/DosTime.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> m_old;
};

std::uint32_t stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second)
{
    return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second / 2);
}

// Every month and day field of the year (0-15, 0-31), every hour field (0-31), minutes and seconds at the ends of
// their fields and either side of the half hour.
std::vector<std::uint32_t> stampsOfYear(unsigned year)
{
    std::vector<std::uint32_t> stamps;
    for (unsigned month = 0; month < 16; ++month)
        for (unsigned day = 0; day < 32; ++day)
            for (unsigned hour = 0; hour < 32; ++hour)
                for (const unsigned minute : {0u, 29u, 30u, 59u, 63u})
                    for (const unsigned second : {0u, 58u, 62u})
                        stamps.push_back(stamp(year, month, day, hour, minute, second));
    return stamps;
}

struct Zone {
    const char* name;
    long januaryOffset;  // seconds east of UTC on 15 January 2021, to tell the zone is the one asked for
};

class DosTimeTest : public ::testing::TestWithParam<Zone> {};

TEST_P(DosTimeTest, EveryStampComesOutAsMktimeHasIt)
{
    const Zone zone = GetParam();
    const ZoneScope scope(zone.name);
    {
        std::time_t seconds = 1610712000;  // 2021-01-15 12:00 UTC
        std::tm parts{};
        ASSERT_NE(localtime_r(&seconds, &parts), nullptr);
        ASSERT_EQ(parts.tm_gmtoff, zone.januaryOffset) << zone.name << " is not installed (tzdata)";
    }
    std::vector<std::uint32_t> stamps;
    // The first stamp is the same for both passes: mktime's search starts from its last answer.
    const std::uint32_t first = stamp(2021, 1, 15, 12, 0, 0);
    stamps.push_back(first);
    for (const unsigned year : {1980u, 2007u, 2021u, 2107u}) {
        const std::vector<std::uint32_t> ofYear = stampsOfYear(year);
        stamps.insert(stamps.end(), ofYear.begin(), ofYear.end());
    }
    // Which of the two times a repeated hour names mktime picks depends on its last answer: each stamp of the
    // small hours (and the last hour) of every day comes after a winter and after a summer noon.
    for (const unsigned year : {2007u, 2021u})
        for (unsigned month = 1; month <= 12; ++month)
            for (unsigned day = 1; day <= 31; ++day)
                for (const unsigned hour : {0u, 1u, 2u, 3u, 23u})
                    for (const unsigned noonMonth : {1u, 7u}) {
                        stamps.push_back(stamp(year, noonMonth, 15, 12, 0, 0));
                        stamps.push_back(stamp(year, month, day, hour, 30, 0));
                    }
    std::vector<std::int64_t> expected;
    expected.reserve(stamps.size());
    for (const std::uint32_t each : stamps)
        expected.push_back(lzh::dosTimeByMktime(each));
    lzh::dosTimeByMktime(first);
    lzh::DosTimes times;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        const std::int64_t got = times.toUnixTime(stamps[i]);
        if (got != expected[i] && ++wrong <= 10)
            ADD_FAILURE() << zone.name << ": stamp " << std::hex << stamps[i] << std::dec << " (row " << i << ") gives "
                          << got << ", mktime " << expected[i];
    }
    EXPECT_EQ(wrong, 0u) << zone.name;
}

INSTANTIATE_TEST_SUITE_P(Zones, DosTimeTest,
                         ::testing::Values(Zone{"Europe/Berlin", 3600}, Zone{"America/New_York", -5 * 3600},
                                           Zone{"Asia/Tokyo", 9 * 3600},
                                           Zone{"Australia/Lord_Howe", 11 * 3600},  // half-hour daylight saving
                                           // Changes at midnight: 01:00 back to 00:00, 00:00 on to 01:00.
                                           Zone{"Asia/Amman", 2 * 3600}, Zone{"America/Sao_Paulo", -3 * 3600},
                                           Zone{"EST5EDT,M3.2.0,M11.1.0", -5 * 3600}, Zone{"UTC", 0}),
                         [](const ::testing::TestParamInfo<Zone>& row) {
                             std::string name;
                             for (const char c : std::string(row.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
