/*
 * Checks OutputDirName's host_YYYYMMDD_HHMMSS_ prefix, with TZ fixed to UTC through a ScopedEnv
 * member so that the local time it formats is predictable.
 */
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <ctime>
#include <string>
#include <vector>

#include "OutputDirName.h"
#include "ScopedEnv.h"

namespace {

class OutputDirNameTest : public ::testing::Test {
protected:
    // The member is constructed before SetUp runs, so this tzset makes the C library reread TZ as
    // UTC.
    void SetUp() override { ::tzset(); }
    void TearDown() override { ::tzset(); }
    ScopedEnv m_tz{"TZ", "UTC"};
};

TEST_F(OutputDirNameTest, HostAndLocalStartTime)
{
    struct Case {
        std::string host;
        time_t when;
        std::string prefix;
    };
    // 3723 s is 1 h 2 min 3 s past midnight, 86399 is the last second of the first day, and
    // 951782400 falls on leap day 2000. Spaces, /, ;, $, parentheses and non-ASCII bytes are
    // dropped from the host, while dot, hyphen and underscore stay.
    const std::vector<Case> cases = {
        {"node-1.lab", 1765584000 + 3723, "node-1.lab_20251213_010203_"},
        {"rack 4/slot;12", 0, "rack4slot12_19700101_000000_"},
        {"h\xc3\xa9te_$(id)", 86399, "hte_id_19700101_235959_"},
        {"", 951782400, "_20000229_000000_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputDirName::Prefix(c.host, c.when), c.prefix) << c.host;
    }
}

TEST_F(OutputDirNameTest, NowNamesThisNode)
{
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    // The clock may tick during PrefixNow, so the result must match the prefix for either second
    // around the call.
    const time_t before = std::time(nullptr);
    const std::string now = OutputDirName::PrefixNow();
    const time_t after = std::time(nullptr);
    EXPECT_TRUE(now == OutputDirName::Prefix(names.nodename, before) ||
                now == OutputDirName::Prefix(names.nodename, after))
        << now;
}

}  // namespace
