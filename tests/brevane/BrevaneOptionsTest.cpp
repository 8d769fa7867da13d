// Brevane's command line: what each form means, what is refused before
// anything runs, and that the password leaves argv.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BrevaneOptions.h"

namespace {

// A writable argv, as the kernel gives one.
class Argv {
public:
    // Each pointer points into a string held by m_words, so ReadOptions can overwrite a word in
    // place and the test then sees the change through m_words. m_words is never resized once the
    // pointers are taken, and the trailing nullptr ends the array as argv's does. A copy of an
    // Argv would copy these raw pointers, which would still point into the original's strings.
    explicit Argv(std::vector<std::string> words) : m_words(std::move(words))
    {
        for (auto& word : m_words) {
            // For an empty word, &word[0] points at its terminating null, so ReadOptions receives
            // an empty C string, as in the refusal cases that pass -t "".
            m_pointers.push_back(&word[0]);
        }
        m_pointers.push_back(nullptr);
    }
    // The count leaves out the trailing nullptr, as argc does.
    int Count() const { return static_cast<int>(m_words.size()); }
    char** Data() { return m_pointers.data(); }
    // Each word is followed by one space, so {"brevane", "-t"} gives "brevane -t ". The expected
    // texts in the password test end with that space for this reason.
    std::string Joined() const
    {
        std::string text;
        for (const auto& word : m_words) {
            text += word.c_str() + std::string(" ");
        }
        return text;
    }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_pointers;
};

// The Argv lives only for this call, so only the returned BrevaneOptions outlives it. env goes to
// ReadOptions as its third argument. The password test below shows it taken as the password when
// -H and -U come without -P.
BrevaneOptions Read(std::vector<std::string> words, const char* env = nullptr)
{
    Argv argv(std::move(words));
    return ReadOptions(argv.Count(), argv.Data(), env);
}

// reason is only a piece of the expected error. A case passes when the error contains it anywhere,
// so the wording around it may change.
struct RefusalCase {
    std::vector<std::string> args;
    std::string reason;
};

class BrevaneOptionsRefuse : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BrevaneOptionsRefuse, TheWholeCommandLine)
{
    const BrevaneOptions options = Read(GetParam().args);
    // An accepted line has an empty error, which contains no non-empty reason, so it fails here.
    // The error is printed in quotes to show what was said instead.
    EXPECT_NE(options.error.find(GetParam().reason), std::string::npos) << "'" << options.error << "'";
}

// Each case is a whole command line with the program name first. Several lines give -H, -U and -P,
// so credentials are present and the refusal checked is the one named. The pins that are too
// short, or that lack the sha256// prefix, are refused even with a BMC. The 5000-character
// password meets a limit on its length.
INSTANTIATE_TEST_SUITE_P(Lines, BrevaneOptionsRefuse, ::testing::Values(
    RefusalCase{{"brevane", "-H", "h", "-U", "admin", "-P", "pw", "-t", "database", "--dry-runs"},
                "unknown option '--dry-runs'"},
    // The long options that change or replace an apply, where they cannot go.
    RefusalCase{{"brevane", "-D", "getbios", "--dry-run"}, "--dry-run cannot go with -D"},
    RefusalCase{{"brevane", "--export=/tmp/x.cfg", "-D", "getbios"}, "--export cannot go with -D"},
    RefusalCase{{"brevane", "--pending", "-D", "getbios"}, "--pending cannot go with -D"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "-D", "getbios", "--reboot"}, "--reboot cannot go with -D"},
    RefusalCase{{"brevane", "-D", "getbios", "--reboot=local"}, "--reboot=local cannot go with -D"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "-t", "database", "--dry-run", "--reboot"},
                "--dry-run applies nothing"},
    RefusalCase{{"brevane", "-t", "database", "--reboot"}, "to restart this machine give --reboot=local"},
    // Beside an action that applies nothing, --dry-run and --reboot would
    // be dropped without a word.
    RefusalCase{{"brevane", "-c", "/r", "--dry-run"}, "--dry-run cannot go with -c"},
    RefusalCase{{"brevane", "--export=/x.cfg", "--dry-run"}, "--dry-run cannot go with --export"},
    RefusalCase{{"brevane", "--pending", "--dry-run"}, "--dry-run cannot go with --pending"},
    RefusalCase{{"brevane", "-c", "/r", "--reboot=local"}, "--reboot=local cannot go with -c"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "--pending", "--reboot"},
                "--reboot cannot go with --pending"},
    // An empty word is no value: -t "" would apply the default scenario.
    RefusalCase{{"brevane", "-t", ""}, "option '-t' needs a value, not an empty word"},
    RefusalCase{{"brevane", "-c", ""}, "option '-c' needs a value, not an empty word"},
    RefusalCase{{"brevane", "--type=", "--dry-run"}, "option '-t' needs a value, not an empty word"},
    RefusalCase{{"brevane", "-F", ""}, "option '-F' needs a value, not an empty word"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "--reboot=local"}, "give --reboot with -H"},
    RefusalCase{{"brevane", "--reboot=now"}, "takes no value or 'local'"},
    RefusalCase{{"brevane", "--export", "/tmp/x.cfg"}, "--export=<file>"},
    RefusalCase{{"brevane", "--export="}, "--export=<file>"},
    RefusalCase{{"brevane", "--pending=yes"}, "option '--pending' takes no value"},
    // node_exporter's directory, named in full; the metrics apply nothing.
    RefusalCase{{"brevane", "--textfile-dir="}, "option '--textfile-dir' needs node_exporter's textfile directory"},
    RefusalCase{{"brevane", "--textfile-dir", "/m"}, "attached: --textfile-dir=<dir>"},
    RefusalCase{{"brevane", "--textfile-dir=/m", "--dry-run"}, "--dry-run cannot go with --textfile-dir"},
    RefusalCase{{"brevane", "--textfile-dir=/m", "--reboot=local"}, "--reboot=local cannot go with --textfile-dir"},
    RefusalCase{{"brevane", "--d"}, "ambiguous option '--d' (it could be --directly, --dry-run, --discard-staged)"},
    RefusalCase{{"brevane", "-Z"}, "unknown option '-Z'"},
    RefusalCase{{"brevane", "-t", "database", "-Z"}, "unknown option '-Z'"},
    RefusalCase{{"brevane", "--h"}, "ambiguous option '--h' (it could be --host, --help)"},
    RefusalCase{{"brevane", "--help=x"}, "option '--help' takes no value"},
    RefusalCase{{"brevane", "-t"}, "option '-t' needs a value"},
    RefusalCase{{"brevane", "-A", "X", "-V"}, "option '-V' needs a value"},
    RefusalCase{{"brevane", "--collect"}, "option '--collect' needs a value"},
    RefusalCase{{"brevane", "--type", "database"}, "--type=<value>"},
    RefusalCase{{"brevane", "--host", "10.0.0.9", "--user=u", "--passwd=p"}, "--host=<value>"},
    RefusalCase{{"brevane", "-A", "CustomPowerPolicy"}, "-A CustomPowerPolicy needs the value to set with -V"},
    RefusalCase{{"brevane", "-V", "Performance"}, "-V Performance needs the attribute to set with -A"},
    RefusalCase{{"brevane", "-H", "10.0.0.9", "-U", "admin", "-A", "X", "-V", "Y"}, "-U <user> and -P <password>"},
    RefusalCase{{"brevane", "-P", "pw", "-t", "database"}, "-H <address>"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", std::string(5000, 'p'), "-D", "getbios"}, "longer than"},
    // What an apply does with settings staged by someone else: one way, and
    // only where an apply is.
    RefusalCase{{"brevane", "-t", "database", "--with-staged", "--discard-staged"},
                "--with-staged keeps the staged settings and --discard-staged sets them back: give one of them"},
    RefusalCase{{"brevane", "-c", "/r", "--with-staged"}, "--with-staged cannot go with -c"},
    RefusalCase{{"brevane", "--pending", "--discard-staged"}, "--discard-staged cannot go with --pending"},
    RefusalCase{{"brevane", "-D", "getbios", "--discard-staged"}, "--discard-staged cannot go with -D"},
    // The BMC's trust for one run: with a BMC, one way, a pin as curl spells it.
    RefusalCase{{"brevane", "-t", "database", "--bmc-pin=sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="},
                "--bmc-pin says how the BMC's certificate is trusted: give it with -H/-U/-P"},
    RefusalCase{{"brevane", "-t", "database", "--bmc-ca=/root/ca.pem"}, "--bmc-ca says how the BMC's certificate"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "-t", "database", "--bmc-pin=sha256//abc="},
                "option '--bmc-pin' needs one pin sha256//<base64"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "-t", "database",
                 "--bmc-pin=wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="},
                "option '--bmc-pin' needs one pin"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "--bmc-ca=/root/ca.pem",
                 "--bmc-pin=sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="},
                "give one of --bmc-ca and --bmc-pin"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "--bmc-ca="}, "needs its value attached: --bmc-ca=<file>"},
    RefusalCase{{"brevane", "-H", "h", "-U", "u", "-P", "p", "--bmc-ca", "/root/ca.pem"},
                "needs its value attached: --bmc-ca=<file>"},
    // --bmc-key: the address alone, so no credentials could go.
    RefusalCase{{"brevane", "--bmc-key"}, "--bmc-key shows the public key a BMC presents: give its address with -H"},
    RefusalCase{{"brevane", "--bmc-key", "-H", "h", "-U", "u", "-P", "p"}, "--bmc-key sends no credentials"},
    RefusalCase{{"brevane", "--bmc-key", "-H", "h", "-U", "u"}, "--bmc-key sends no credentials"},
    RefusalCase{{"brevane", "--bmc-key", "-H", "h", "--bmc-pin=sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="},
                "--bmc-pin cannot go with --bmc-key"},
    RefusalCase{{"brevane", "--bmc-key", "-H", "h", "--dry-run"}, "--dry-run cannot go with --bmc-key"}));

// Two actions on one command line: whichever of them would run, the other
// would be dropped unseen, so the whole command line is refused.
TEST(BrevaneOptions, TwoActionsAreRefused)
{
    // Each entry pairs the name the error uses for an action with the words that ask for it. -A/-V
    // needs both of its words, since -A alone is no action.
    const std::vector<std::pair<std::string, std::vector<std::string>>> actions = {
        {"-c", {"-c", "/r"}},          {"--export", {"--export=/x.cfg"}}, {"--pending", {"--pending"}},
        {"--bmc-key", {"--bmc-key"}},  {"-A/-V", {"-A", "X", "-V", "Y"}}, {"-D", {"-D", "getbios"}},
        {"-t", {"-t", "database"}},    {"-F", {"-F", "a.cfg"}},           {"--textfile-dir", {"--textfile-dir=/m"}},
    };
    // Every ordered pair of two different actions is tried, 9 × 8 = 72 command lines. Each action
    // is thus checked both first and second.
    for (const auto& first : actions) {
        for (const auto& second : actions) {
            if (first.first == second.first) {
                continue;
            }
            std::vector<std::string> args = {"brevane"};
            args.insert(args.end(), first.second.begin(), first.second.end());
            args.insert(args.end(), second.second.begin(), second.second.end());
            const BrevaneOptions options = Read(args);
            // --export and --pending with -D keep the line that says why
            // they cannot go with -D in particular.
            std::string expected = first.first + " and " + second.first + " cannot go together: a run takes one action";
            // Both orders of the pair are looked at, so "--export -D" and "-D --export" alike
            // expect "--export cannot go with -D". Any other pair expects the actions named in the
            // order given, for example "-t and -c cannot go together: a run takes one action".
            for (const auto& withD : {std::make_pair(first.first, second.first), std::make_pair(second.first, first.first)}) {
                if (withD.second == "-D" && (withD.first == "--export" || withD.first == "--pending")) {
                    expected = withD.first + " cannot go with -D";
                }
            }
            // rfind(expected, 0) is 0 only when the error starts with expected, so any text after
            // it does not matter here.
            EXPECT_EQ(options.error.rfind(expected, 0), 0u) << Argv(args).Joined() << ": '" << options.error << "'";
        }
    }
    // Three actions, -c given twice, once as --collect. The error names each action once, by its
    // short name even when the long form was used, joined with a comma and "and". It then lists
    // every action a run may take.
    EXPECT_EQ(Read({"brevane", "--collect=/r", "-t", "database", "--file=a.cfg", "-c", "/s"}).error,
              "-c, -t and -F cannot go together: a run takes one action of -c, --export, --pending, --textfile-dir, "
              "--bmc-key, -A/-V, -D, -t or -F");
}

// -A without -V is no action: with -D it is one of the tool's words, and a
// long option that only changes how an apply ends is no second action.
TEST(BrevaneOptions, OneActionWithWhatGoesWithIt)
{
    // These lines look like two actions but hold one, or none. -A beside -D is the tool's word, -t
    // is given twice, and --bmc-key comes with its address and a deadline. The remaining long
    // options only change how an apply runs. --with-staged alone, with no action, is not refused
    // either.
    const std::vector<std::vector<std::string>> lines = {
        {"brevane", "-D", "getbiosdetails", "-A", "CustomPowerPolicy"},
        {"brevane", "-A", "CustomPowerPolicy", "-D", "getbiosdetails"},
        {"brevane", "-t", "database", "--dry-run"},
        {"brevane", "-A", "X", "-V", "Y", "--reboot=local"},
        {"brevane", "-H", "h", "-U", "u", "-P", "p", "-F", "a.cfg", "--reboot"},
        {"brevane", "-t", "database", "-t", "speccpu"},
        {"brevane", "--bmc-key", "-H", "10.0.0.9:8443"},
        {"brevane", "--bmc-key", "-H", "h", "--bmc-deadline=20"},
        {"brevane", "-H", "h", "-U", "u", "-P", "p", "-F", "a.cfg", "--with-staged", "--reboot"},
        {"brevane", "-t", "database", "--discard-staged", "--dry-run"},
        {"brevane", "--with-staged"},
        {"brevane", "-H", "h", "-U", "u", "-P", "p", "--bmc-ca=/root/ca.pem", "-D", "getbios"},
    };
    for (const auto& line : lines) {
        // Every line must read with an empty error. The joined line names the failing case.
        EXPECT_EQ(Read(line).error, "") << Argv(line).Joined();
    }
}

// Expected values for one accepted line. host, user and password are compared with bmcIP, bmcUser
// and bmcPasswd. direct is true for the -D lines. exitOption holds the letter of -h or -v, or 0
// when neither is given.
struct AcceptedCase {
    std::vector<std::string> args;
    std::string type, attr, value, cfgPath, collectPath, host, user, password;
    bool direct;
    char exitOption;
};

class BrevaneOptionsAccept : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(BrevaneOptionsAccept, IntoTheirValues)
{
    const AcceptedCase& c = GetParam();
    const BrevaneOptions o = Read(c.args);
    // ASSERT stops the case here, so the field checks never run on a refused line.
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(o.attr, c.attr);
    EXPECT_EQ(o.value, c.value);
    EXPECT_EQ(o.cfgPath, c.cfgPath);
    EXPECT_EQ(o.collectPath, c.collectPath);
    EXPECT_EQ(o.bmcIP, c.host);
    EXPECT_EQ(o.bmcUser, c.user);
    EXPECT_EQ(o.bmcPasswd, c.password);
    EXPECT_EQ(o.direct, c.direct);
    EXPECT_EQ(o.exitOption, c.exitOption);
}

// Values may be attached (-AX, -c/s, --type=database) or follow as the next word (-t database, -V
// "a b"). A unique prefix such as --ty stands for --type. With --collect /r and then -c/s,
// collectPath holds the later value, /s. With -h and -v both given, exitOption keeps the first of
// them, and -A without -V is then not refused.
INSTANTIATE_TEST_SUITE_P(Lines, BrevaneOptionsAccept, ::testing::Values(
    AcceptedCase{{"brevane", "-t", "database"}, "database", "", "", "", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "--type=database"}, "database", "", "", "", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "--attr=A", "--value=V"}, "", "A", "V", "", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "-AX", "-V", "a b"}, "", "X", "a b", "", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "--ty=speccpu"}, "speccpu", "", "", "", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "--file=/etc/x.cfg"}, "", "", "", "/etc/x.cfg", "", "", "", "", false, 0},
    AcceptedCase{{"brevane", "--collect", "/r", "-c/s"}, "", "", "", "", "/s", "", "", "", false, 0},
    // The help's Example4: -A without -V goes to the tool with -D.
    AcceptedCase{{"brevane", "-D", "getbiosdetails", "-A", "CustomPowerPolicy"}, "", "CustomPowerPolicy", "", "",
                 "", "", "", "", true, 0},
    AcceptedCase{{"brevane", "-H", "10.0.0.9", "-U", "admin", "-P", "p w", "-D", "getbios"}, "", "", "", "", "",
                 "10.0.0.9", "admin", "p w", true, 0},
    AcceptedCase{{"brevane", "--host=10.0.0.9", "--user=admin", "--passwd=pw", "-A", "X", "-V", "Y"}, "", "X", "Y",
                 "", "", "10.0.0.9", "admin", "pw", false, 0},
    // -h or -v ends the run before any check of the rest.
    AcceptedCase{{"brevane", "-A", "X", "-h", "-v"}, "", "X", "", "", "", "", "", "", false, 'h'},
    AcceptedCase{{"brevane", "-v", "-h"}, "", "", "", "", "", "", "", "", false, 'v'}));

TEST(BrevaneOptions, NoArgumentsAndOnlyWordsKeepTheirMeaning)
{
    // Only the program name sets noArguments.
    EXPECT_TRUE(Read({"brevane"}).noArguments);
    // A bare word with no option sets onlyWords and is no error.
    const BrevaneOptions words = Read({"brevane", "database"});
    EXPECT_TRUE(words.onlyWords);
    EXPECT_EQ(words.error, "");
}

TEST(BrevaneOptions, ThePasswordLeavesArgvAndTheToolsWords)
{
    // ReadOptions overwrites every character of the password in argv with '*' and keeps its
    // length, so "s3cr et" becomes seven stars and -Ps3cret becomes -P******. It does this even
    // after a bare word and on a refused line. "-", the request to read the password from stdin,
    // is left as it is. WordsWithoutPassword then drops -P and its value in either form, and also
    // the --bmc-deadline, --bmc-dead, --bmc-ca and --bmc-pin words.
    struct PasswordCase {
        std::vector<std::string> args;
        std::string shown;              // argv afterwards
        std::vector<std::string> rest;  // what -D may hand on
    } cases[] = {
        {{"brevane", "-H", "h", "-U", "u", "-P", "s3cr et", "-D", "getbios"}, "brevane -H h -U u -P ******* -D getbios ",
         {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        {{"brevane", "-Ps3cret", "-H", "h", "-U", "u", "-D", "getbios"}, "brevane -P****** -H h -U u -D getbios ",
         {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        {{"brevane", "--passwd=s3cret", "-H", "h", "-U", "u", "-c", "/r"}, "brevane --passwd=****** -H h -U u -c /r ",
         {"brevane", "-H", "h", "-U", "u", "-c", "/r"}},
        // Words before the options and a refused command line are no excuse.
        {{"brevane", "getbios", "-P", "s3cret", "--bogus"}, "brevane getbios -P ****** --bogus ",
         {"brevane", "getbios", "--bogus"}},
        {{"brevane", "-H", "h", "-U", "u", "-P", "-", "-D", "getbios"}, "brevane -H h -U u -P - -D getbios ",
         {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        // The deadline is Brevane's: the tool gets it as its own option.
        {{"brevane", "-H", "h", "-U", "u", "-P", "pw", "-D", "getbios", "--bmc-deadline=30"},
         "brevane -H h -U u -P ** -D getbios --bmc-deadline=30 ", {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        {{"brevane", "--bmc-dead=30", "-H", "h", "-U", "u", "-P", "pw", "-D", "getbios"},
         "brevane --bmc-dead=30 -H h -U u -P ** -D getbios ", {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        // So is the BMC's trust: the tool gets it in its own form with every call.
        {{"brevane", "-H", "h", "-U", "u", "-P", "pw", "--bmc-ca=/root/ca.pem", "-D", "getbios"},
         "brevane -H h -U u -P ** --bmc-ca=/root/ca.pem -D getbios ",
         {"brevane", "-H", "h", "-U", "u", "-D", "getbios"}},
        {{"brevane", "-D", "getbios", "-H", "h", "-U", "u", "-P", "pw",
          "--bmc-pin=sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="},
         "brevane -D getbios -H h -U u -P ** --bmc-pin=sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY= ",
         {"brevane", "-D", "getbios", "-H", "h", "-U", "u"}},
    };
    // A fresh Argv is built for each case, because ReadOptions changes its words. argv is read
    // back after the call to see what is left of the password in it.
    for (auto& c : cases) {
        Argv argv(c.args);
        const BrevaneOptions options = ReadOptions(argv.Count(), argv.Data(), nullptr);
        EXPECT_EQ(argv.Joined(), c.shown);
        // WordsWithoutPassword gets the masked argv together with the options read from it, and
        // keeps the other words in their order.
        EXPECT_EQ(WordsWithoutPassword(argv.Count(), argv.Data(), options), c.rest) << argv.Joined();
    }
}

TEST(BrevaneOptions, TheBmcDeadlineTakesWholeSecondsWithABmcOnly)
{
    // This line is valid through a BMC, so only the deadline word added to it decides whether it
    // is accepted.
    const std::vector<std::string> bmc = {"brevane", "-H", "h", "-U", "u", "-P", "pw", "-D", "getbios"};
    const struct {
        std::string word;
        int seconds;  // 0: refused
    } cases[] = {
        {"--bmc-deadline=1", 1},      {"--bmc-deadline=86400", 86400}, {"--bmc-deadline=30", 30},
        {"--bmc-deadline=0", 0},      {"--bmc-deadline=86401", 0},     {"--bmc-deadline=-3", 0},
        {"--bmc-deadline=1.5", 0},    {"--bmc-deadline=", 0},          {"--bmc-deadline", 0},
        {"--bmc-deadline=9999999999", 0},
    };
    // 1 and 86400 are the bounds and 86401 is past them. 9999999999 does not fit an int and is
    // refused as well, as are a fraction, a sign, and a bare or empty option with nothing
    // attached.
    for (const auto& c : cases) {
        std::vector<std::string> args = bmc;
        args.push_back(c.word);
        const BrevaneOptions options = Read(args);
        if (c.seconds != 0) {
            EXPECT_EQ(options.error, "") << c.word;
            EXPECT_EQ(options.bmcDeadline, c.seconds) << c.word;
        } else {
            EXPECT_NE(options.error.find("'--bmc-deadline' needs whole seconds from 1 to 86400"), std::string::npos)
                << c.word << ": " << options.error;
        }
    }
    // Without the option, bmcDeadline stays 0.
    EXPECT_EQ(Read(bmc).bmcDeadline, 0);
    // With -D but no -H, the deadline is refused, since it only counts for work through a BMC.
    EXPECT_NE(Read({"brevane", "-D", "getbios", "--bmc-deadline=5"}).error.find("through a BMC"), std::string::npos);
}

TEST(BrevaneOptions, PasswordFromStdinOrTheEnvironmentCountsAsGiven)
{
    // "-P -" sets passwordFromStdin and leaves bmcPasswd empty. The credentials still count as
    // given, so the line is accepted.
    const BrevaneOptions stdinPassword = Read({"brevane", "-H", "h", "-U", "u", "-P", "-", "-t", "database"});
    EXPECT_EQ(stdinPassword.error, "");
    EXPECT_TRUE(stdinPassword.passwordFromStdin);
    EXPECT_EQ(stdinPassword.bmcPasswd, "");

    // With -H and -U but no -P, the env value passed to ReadOptions becomes the password.
    const BrevaneOptions env = Read({"brevane", "-H", "h", "-U", "u", "-t", "database"}, "from env");
    EXPECT_EQ(env.error, "");
    EXPECT_EQ(env.bmcPasswd, "from env");

    // -P wins over the variable; the variable alone does not mean the BMC.
    EXPECT_EQ(Read({"brevane", "-H", "h", "-U", "u", "-P", "given"}, "from env").bmcPasswd, "given");
    // Without -H and -U the env value is not used, and the line is not refused.
    const BrevaneOptions local = Read({"brevane", "-t", "database"}, "from env");
    EXPECT_EQ(local.error, "");
    EXPECT_EQ(local.bmcPasswd, "");
}

}  // namespace

// The long options as read: which action or change of an apply they ask for.
TEST(BrevaneOptions, LongOptionsOfASafeChange)
{
    struct Case {
        std::vector<std::string> args;
        bool dryRun, exportFlag, pending, reboot, rebootLocal;
        std::string exportPath;
    };
    // --dry-run alone is accepted with no action. --reboot=local sets rebootLocal together with
    // reboot, while a bare --reboot sets reboot only. --export sets exportFlag and keeps the path
    // after '='.
    const Case cases[] = {
        {{"brevane", "--dry-run"}, true, false, false, false, false, ""},
        {{"brevane", "-t", "database", "--dry-run"}, true, false, false, false, false, ""},
        {{"brevane", "--export=/root/saved.cfg"}, false, true, false, false, false, "/root/saved.cfg"},
        {{"brevane", "-H", "h", "-U", "u", "-P", "p", "--pending"}, false, false, true, false, false, ""},
        {{"brevane", "-H", "h", "-U", "u", "-P", "p", "-F", "a.cfg", "--reboot"}, false, false, false, true, false, ""},
        {{"brevane", "-A", "X", "-V", "Y", "--reboot=local"}, false, false, false, true, true, ""},
    };
    for (const auto& c : cases) {
        Argv argv(c.args);
        const BrevaneOptions o = ReadOptions(argv.Count(), argv.Data(), nullptr);
        // The trace labels every failure below with the whole command line.
        SCOPED_TRACE(argv.Joined());
        EXPECT_EQ(o.error, "");
        // None of these lines counts as empty or as words only.
        EXPECT_FALSE(o.noArguments || o.onlyWords);
        EXPECT_EQ(o.dryRun, c.dryRun);
        EXPECT_EQ(o.exportFlag, c.exportFlag);
        EXPECT_EQ(o.exportPath, c.exportPath);
        EXPECT_EQ(o.pending, c.pending);
        EXPECT_EQ(o.reboot, c.reboot);
        EXPECT_EQ(o.rebootLocal, c.rebootLocal);
    }
}
