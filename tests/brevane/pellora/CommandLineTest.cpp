/*
 * Checks how CommandLine::Parse turns an argument vector into a sub-command, connection details, a
 * trust choice and a deadline, or refuses it with an error that says what is accepted. Options and
 * the sub-command may come in any order. One parameterized suite lists accepted lines with the
 * fields they must yield. Another lists refused lines with a fragment the error must contain.
 * Plain tests cover the fields those suites do not compare.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

// Expected fields after a successful parse; an empty string means Parse leaves that field empty.
struct ParseCase {
    std::vector<std::string> args;
    std::string command, host, user, password, attribute, file;
};

class CommandLineParses : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParses, IntoItsParts)
{
    const ParseCase& c = GetParam();
    CommandLine cl;
    std::string error;
    // On refusal Parse returns false with a reason in error, so the fields are compared only after
    // it succeeds.
    ASSERT_TRUE(CommandLine::Parse(c.args, cl, error)) << error;
    EXPECT_EQ(cl.command, c.command);
    EXPECT_EQ(cl.host, c.host);
    EXPECT_EQ(cl.user, c.user);
    EXPECT_EQ(cl.password, c.password);
    EXPECT_EQ(cl.attribute, c.attribute);
    EXPECT_EQ(cl.file, c.file);
}

// A value option takes the next word whole even when it looks like an option, so "p -w" and "-P"
// both become the password. After setbios, -f and a bare file word give the same file, and -b is
// accepted without changing any compared field.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineParses, ::testing::Values(
    ParseCase{{"pellora", "getattr"}, "getattr", "", "", "", "", ""},
    // Brevane's own program name in the first place is not looked at.
    ParseCase{{"/usr/sbin/brevane", "getbios"}, "getbios", "", "", "", "", ""},
    ParseCase{{"pellora", "-H", "10.0.0.9", "-U", "admin", "-P", "p -w", "getattr"},
              "getattr", "10.0.0.9", "admin", "p -w", "", ""},
    // Connection options may follow the sub-command.
    ParseCase{{"brevane", "getbiosdetails", "-A", "CustomPowerPolicy", "-H", "h", "-U", "u", "-P", "-P"},
              "getbiosdetails", "h", "u", "-P", "CustomPowerPolicy", ""},
    ParseCase{{"pellora", "setbios", "-f", "/run/x/s.json"}, "setbios", "", "", "", "", "/run/x/s.json"},
    ParseCase{{"pellora", "setbios", "/run/x/s.json"}, "setbios", "", "", "", "", "/run/x/s.json"},
    ParseCase{{"pellora", "-b", "check"}, "check", "", "", "", "", ""}));

// reason is a fragment that must appear somewhere in the error.
struct RefusalCase {
    std::vector<std::string> args;
    const char* reason;
};

class CommandLineRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CommandLineRefuses, SayingWhatIsAccepted)
{
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(CommandLine::Parse(GetParam().args, cl, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// Host, user and a password, given by -P or --password-fd, must come together, and the descriptor
// must be a number. The deadline must be whole seconds from 1 to 86400, so zero, negatives,
// fractions, values over the limit and overflowing numbers all fail alike. getbmckey needs -H
// alone, and an option with no value after it fails.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineRefuses, ::testing::Values(
    RefusalCase{{"pellora"}, "no sub-command"},
    RefusalCase{{"pellora", "getbiosx"}, "accepted: getattr"},
    RefusalCase{{"pellora", "-x", "getattr"}, "unknown option '-x'"},
    RefusalCase{{"pellora", "getattr", "-H"}, "-H needs a value"},
    RefusalCase{{"pellora", "getattr", "extra"}, "unexpected word 'extra'"},
    RefusalCase{{"pellora", "setbios"}, "setbios -f"},
    RefusalCase{{"pellora", "getbiosdetails"}, "-A <name>"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "getattr"}, "go together"},
    RefusalCase{{"pellora", "-P", "p", "getattr"}, "go together"},
    RefusalCase{{"pellora", "--password-fd", "3", "getattr"}, "go together"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "--password-fd", "x3", "getattr"}, "number of an open descriptor"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "--password-fd"}, "number of an open descriptor"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "-P", "p", "--password-fd", "3", "getattr"}, "once"},
    RefusalCase{{"pellora", "--deadline", "0", "getattr"}, "whole seconds from 1 to 86400"},
    RefusalCase{{"pellora", "--deadline", "-5", "getattr"}, "whole seconds from 1 to 86400"},
    RefusalCase{{"pellora", "--deadline", "1.5", "getattr"}, "whole seconds from 1 to 86400"},
    RefusalCase{{"pellora", "--deadline", "86401", "getattr"}, "whole seconds from 1 to 86400"},
    RefusalCase{{"pellora", "--deadline", "99999999999", "getattr"}, "whole seconds from 1 to 86400"},
    RefusalCase{{"pellora", "getattr", "--deadline"}, "whole seconds from 1 to 86400"},
    // The BMC's trust for this run, and the key asked for without credentials.
    RefusalCase{{"pellora", "--bmc-ca", "/ca.pem", "getattr"}, "give them with -H, -U and -P"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "-P", "p", "--bmc-ca", "/ca.pem", "--bmc-pin",
                 "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=", "getattr"}, "give one of --bmc-ca and --bmc-pin"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "-P", "p", "--bmc-pin", "sha256//abc=", "getattr"},
                "--bmc-pin needs one pin"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "-P", "p", "getattr", "--bmc-pin"}, "--bmc-pin needs a value"},
    RefusalCase{{"pellora", "getbmckey"}, "getbmckey takes the BMC address alone"},
    RefusalCase{{"pellora", "-H", "h", "-U", "u", "-P", "p", "getbmckey"}, "it sends no credentials"},
    RefusalCase{{"pellora", "-H", "h", "--bmc-pin", "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=",
                 "getbmckey"}, "--bmc-ca and --bmc-pin choose how"},
    RefusalCase{{"pellora", "discardstaged"}, "discardstaged -f"}));

TEST(CommandLine, TrustChosenForTheRunAndTheKeyRequest)
{
    const std::string pin = "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY=";
    CommandLine cl;
    std::string error;
    // Trust options may follow the sub-command; --bmc-ca leaves pinnedKey empty.
    ASSERT_TRUE(CommandLine::Parse({"pellora", "-H", "h", "-U", "u", "-P", "p", "getattr", "--bmc-ca", "/w/ca.pem"}, cl,
                                   error))
        << error;
    EXPECT_EQ(cl.caFile, "/w/ca.pem");
    EXPECT_EQ(cl.pinnedKey, "");
    // cl is reused, and caFile comes back empty, so Parse clears the fields the new words do not
    // set.
    ASSERT_TRUE(CommandLine::Parse({"pellora", "--bmc-pin", pin, "-H", "h", "-U", "u", "-P", "p", "getattr"}, cl, error))
        << error;
    EXPECT_EQ(cl.pinnedKey, pin);
    EXPECT_EQ(cl.caFile, "");
    // getbmckey takes the address with its port and counts as remote, while user and password stay
    // empty.
    ASSERT_TRUE(CommandLine::Parse({"pellora", "-H", "10.0.0.9:8443", "getbmckey"}, cl, error)) << error;
    EXPECT_EQ(cl.command, "getbmckey");
    EXPECT_TRUE(cl.Remote());
    EXPECT_EQ(cl.user + cl.password, "");
}

TEST(CommandLine, DeadlineBoundsTheRunWhereverItStands)
{
    // Without --deadline the run gets BmcLimits::kDefaultDeadlineSeconds; 86400 is the top of the
    // range and is accepted.
    const struct {
        std::vector<std::string> args;
        int seconds;
    } cases[] = {
        {{"pellora", "getattr"}, BmcLimits::kDefaultDeadlineSeconds},
        {{"pellora", "--deadline", "5", "getattr"}, 5},
        {{"pellora", "-H", "h", "-U", "u", "-P", "p", "getbios", "--deadline", "86400"}, 86400},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(CommandLine::Parse(c.args, cl, error)) << error;
        EXPECT_EQ(cl.deadlineSeconds, c.seconds);
        // Only the third case has more than four words, so the expected command follows from the
        // count: 2 and 4 words mean getattr, 10 mean getbios.
        EXPECT_EQ(cl.command, c.args.size() > 4 ? "getbios" : "getattr");
    }
}

TEST(CommandLine, PasswordDescriptorStandsForThePassword)
{
    CommandLine cl;
    std::string error;
    // The descriptor number is kept in passwordFd, password stays empty, and the run still counts
    // as remote.
    ASSERT_TRUE(CommandLine::Parse({"brevane", "-H", "h", "-U", "u", "getbios", "--password-fd", "7"}, cl, error))
        << error;
    EXPECT_EQ(cl.passwordFd, 7);
    EXPECT_TRUE(cl.password.empty());
    EXPECT_TRUE(cl.Remote());
}

TEST(CommandLine, HelpNeedsNothingElse)
{
    // help, -h and --help each set help with nothing else given, and --help is accepted before a
    // sub-command.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"pellora", "help"}, {"pellora", "-h"}, {"pellora", "--help", "getattr"}}) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(CommandLine::Parse(args, cl, error)) << error;
        EXPECT_TRUE(cl.help);
    }
}

}  // namespace
