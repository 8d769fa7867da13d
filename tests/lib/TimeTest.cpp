/*
 * Checks Time's formatting of timeval and timespec readings: strftime-style fields plus the %(MS),
 * %(US) and %(NS) tokens, the fields it records from a reading, and its length cap. The fixture
 * holds TZ at UTC for every test and calls tzset in SetUp and TearDown. TearDown runs before the
 * member ScopedEnv is destroyed, so it reloads UTC after a test that set its own zone.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <ctime>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "Time.h"

namespace {

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { ::tzset(); }
    void TearDown() override { ::tzset(); }
    ScopedEnv m_tz{"TZ", "UTC"};
    Time m_time;
};

TEST_F(TimeTest, Tokens)
{
    struct Case {
        std::string fmt;
        struct timeval when;
        std::string result;
    };
    // %(MS) is the microseconds divided by 1000, truncated and space-padded to 3 (999999 gives
    // 999); %(US) is the microseconds space-padded to 6; a token used twice is filled in both
    // places.
    const std::vector<Case> cases = {
        {"%(MS)", {0, 5000}, "  5"},
        {"%(MS)", {0, 999999}, "999"},
        {"%(US)", {0, 42}, "    42"},
        {"%(US)", {0, 123456}, "123456"},
        {"%Y-%m-%d %H:%M:%S.%(MS)", {86400, 5000}, "1970-01-02 00:00:00.  5"},
        {"[%(MS)|%(MS)]", {0, 12000}, "[ 12| 12]"},
        {"%H:%M", {3660, 0}, "01:01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_time.FormatTimeStr(c.fmt, c.when), c.result) << c.fmt;
    }
}

// Ostrum names each run's directory "%Y-%m-%d-%H%M%S-%(NS)" (date's
// +%Y-%m-%d-%H%M%S-%N): to the nanosecond, so that runs never share a
// directory and their names sort by time.
TEST_F(TimeTest, NanosecondStamps)
{
    struct Case {
        std::string fmt;
        struct timespec when;
        std::string result;
    };
    const std::string run = "%Y-%m-%d-%H%M%S-%(NS)";
    // %(NS) is zero-padded to 9 digits, so stamps keep one length and text order matches time
    // order, as the check of 59.999999999 against 60 shows.
    const std::vector<Case> cases = {
        {run, {0, 0}, "1970-01-01-000000-000000000"},
        {run, {1765584000 + 3723, 5}, "2025-12-13-010203-000000005"},
        {run, {86399, 999999999}, "1970-01-01-235959-999999999"},
        {run, {951782400, 123456789}, "2000-02-29-000000-123456789"},
        {"%(NS)|%(NS)", {0, 42}, "000000042|000000042"},
        {"%Y%m%d_%H%M%S", {1765584000, 1}, "20251213_000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_time.FormatNsTimeStr(c.fmt, c.when), c.result) << c.result;
    }
    // Stamps of one clock sort as the readings do, whatever the digits.
    EXPECT_LT(m_time.FormatNsTimeStr(run, {59, 999999999}), m_time.FormatNsTimeStr(run, {60, 0}));
    const std::string now = m_time.GetNsTimeStrFmt(run);
    // Ten characters of date, a dash, six of time, a dash and nine of nanoseconds make 27.
    EXPECT_EQ(now.size(), 27u) << now;
}

TEST_F(TimeTest, NanosecondStampsAreLocalTime)
{
    ScopedEnv tz("TZ", "UTC-2");
    ::tzset();
    // A POSIX zone of UTC-2 lies two hours east of UTC, so the epoch formats as 02:00:00.
    EXPECT_EQ(m_time.FormatNsTimeStr("%H%M%S-%(NS)", {0, 7}), "020000-000000007");
}

TEST_F(TimeTest, MillisecondsWinOverMicroseconds)
{
    const std::string out = m_time.FormatTimeStr("%(MS) %(US)", {0, 7000});
    EXPECT_EQ(out.substr(0, 4), "  7 ");
    EXPECT_EQ(out.find("  7000"), std::string::npos);
}

TEST_F(TimeTest, RecordsTheReading)
{
    // 1234 seconds are 20 minutes and 34 seconds, so tm_min is 20; the milliseconds are 567890 /
    // 1000, truncated to 567.
    m_time.FormatTimeStr("%S", {1234, 567890});
    EXPECT_EQ(m_time.m_detailSeconds, 1234);
    EXPECT_EQ(m_time.m_detailMsSeconds, 567);
    EXPECT_EQ(m_time.m_detailUsSeconds, 567890);
    EXPECT_EQ(m_time.m_nowTime.tm_min, 20);
    EXPECT_EQ(m_time.defaultTime, "19700101000000000");
}

TEST_F(TimeTest, ResultIsLimited)
{
    // 127 characters come back whole, and 200 come back no longer than 127.
    EXPECT_EQ(m_time.FormatTimeStr(std::string(127, 'x'), {0, 0}), std::string(127, 'x'));
    EXPECT_LE(m_time.FormatTimeStr(std::string(200, 'x'), {0, 0}).size(), 127u);
}

TEST_F(TimeTest, MicrosecondsSinceEpochLieBetweenReadings)
{
    struct timeval before {};
    struct timeval after {};
    ::gettimeofday(&before, nullptr);
    const int64_t now = m_time.GetTimeUsSeconds();
    ::gettimeofday(&after, nullptr);
    EXPECT_GE(now, static_cast<int64_t>(before.tv_sec) * 1000000 + before.tv_usec);
    EXPECT_LE(now, static_cast<int64_t>(after.tv_sec) * 1000000 + after.tv_usec);
}

}  // namespace
