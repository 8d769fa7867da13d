/*
 * Tests ParseCommandLine and RequestOf against fixture machines. Each case prepends the program
 * name to a list of words, parses them, and checks the returned status, the filled
 * CommandLineOptions and the text written to the out and err streams. In these tests status -1
 * means the run goes on, 0 means help or version was answered, and 1 means a refusal.
 * Parameterised suites cover mode and privilege maps, the command after -e, exit statuses, the
 * modes each model offers, and how help and version are found. Because -l writes the global
 * g_loglevel, it is cleared before and after each test.
 */
#include "CommandLine.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "common.h"

namespace {

// Everything one parse produces: the status, the options it filled, and what it wrote to each
// stream.
struct Parsed {
    int status;
    CommandLineOptions options;
    std::string out, err;
};

// Takes the words by value so it can prepend "ostrum" and hand out writable pointers into its own
// strings. The pointers are taken only after the insert, so no later reallocation moves them.
Parsed Parse(std::vector<std::string> words)
{
    words.insert(words.begin(), "ostrum");
    std::vector<char*> argv;
    for (std::string& w : words) {
        // &w[0] gives a mutable char*, as argv needs. For an empty word it points at the string's
        // terminating null, so "" reaches the parser as an empty argument.
        argv.push_back(&w[0]);
    }
    argv.push_back(nullptr);
    LinuxOperate lop("");
    Parsed p;
    std::ostringstream out, err;
    // argc counts the words only; the trailing nullptr ends argv the way main's argv ends.
    p.status = ParseCommandLine(static_cast<int>(words.size()), argv.data(), lop, p.options, out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

// Every test starts on the q60-2s machine. TearDown also calls the base, so the PMU access layer
// is switched back to the kernel.
class OstrumCommandLine : public CollectorFixture {
protected:
    void SetUp() override
    {
        UseMachine("q60-2s");
        g_loglevel = "";
    }
    void TearDown() override
    {
        g_loglevel = "";
        CollectorFixture::TearDown();
    }
};

// On q60-2s, with no words at all, the run goes on with every one of the five modes on and no
// privilege level excluded.
TEST_F(OstrumCommandLine, NoArgumentKeepsTheDefaults)
{
    const Parsed p = Parse({});
    ASSERT_EQ(p.status, -1);
    EXPECT_EQ(p.options.interval, 5);
    EXPECT_EQ(p.options.times, 10);
    EXPECT_EQ(p.options.pid, -1);
    EXPECT_EQ(p.options.cpu, "-1");
    EXPECT_EQ(p.options.modes, ModeMap({{"bandwidth", true}, {"cache-miss", true}, {"access", true},
                                        {"prefetch", true}, {"topdown", true}}));
    EXPECT_EQ(p.options.privileges, PrivilegeMap({{"exclude_user", 0}, {"exclude_kernel", 0}, {"exclude_hv", 0}}));
    EXPECT_EQ(p.options.params, ParamMap({{"threadKeywords", ""}}));
}

// The words given, the modes expected on afterwards, and the expected exclude_user, exclude_kernel
// and exclude_hv values.
struct MapCase {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> modesOn;
    std::vector<int> excludes;  // user, kernel, hv
};

class OstrumCommandLineMaps : public OstrumCommandLine, public ::testing::WithParamInterface<MapCase> {};

// Every mode in the map that is not listed must be false. So "-m x" replaces the default set
// rather than adding to it, and with two -m options only the later one stays on.
TEST_P(OstrumCommandLineMaps, BuildModeAndPrivilegeMaps)
{
    const MapCase& c = GetParam();
    const Parsed p = Parse(c.words);
    ASSERT_EQ(p.status, -1) << p.err;
    for (const auto& entry : p.options.modes) {
        const bool expected = std::find(c.modesOn.begin(), c.modesOn.end(), entry.first) != c.modesOn.end();
        EXPECT_EQ(entry.second, expected) << entry.first;
    }
    // -s picks the one level that is kept. For example, "-s user" gives exclude_kernel = 1 and
    // exclude_hv = 1 while exclude_user stays 0.
    EXPECT_EQ(p.options.privileges.at("exclude_user"), c.excludes[0]);
    EXPECT_EQ(p.options.privileges.at("exclude_kernel"), c.excludes[1]);
    EXPECT_EQ(p.options.privileges.at("exclude_hv"), c.excludes[2]);
}

// The lambda names each instance after its name field, so a failure reads like
// .../BuildModeAndPrivilegeMaps/kernel.
INSTANTIATE_TEST_SUITE_P(
    Options, OstrumCommandLineMaps,
    ::testing::Values(MapCase{"bandwidth", {"-m", "bandwidth"}, {"bandwidth"}, {0, 0, 0}},
                      MapCase{"prefetch_long", {"--mode", "prefetch"}, {"prefetch"}, {0, 0, 0}},
                      MapCase{"later_occurrence_wins", {"-m", "access", "-m", "topdown"}, {"topdown"}, {0, 0, 0}},
                      MapCase{"user", {"-s", "user"}, {"bandwidth", "cache-miss", "access", "prefetch", "topdown"}, {0, 1, 1}},
                      MapCase{"kernel", {"-s", "kernel", "-m", "access"}, {"access"}, {1, 0, 1}},
                      MapCase{"hypervisor", {"--state", "hypervisor", "-m", "access"}, {"access"}, {1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// " 3" with a leading blank still gives times 3. The -K value goes into params under
// threadKeywords, and it is accepted here only because -p names a process.
TEST_F(OstrumCommandLine, ValuesOfTheOptions)
{
    const Parsed p = Parse({"--interval", "2", "-t", " 3", "-p", "1", "-K", "IO|RPC", "-c", "0-3,8", "-k", "run_1.a-b",
                            "-l", "debug"});
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.interval, 2);
    EXPECT_EQ(p.options.times, 3);
    EXPECT_EQ(p.options.pid, 1);
    EXPECT_EQ(p.options.params, ParamMap({{"threadKeywords", "IO|RPC"}}));
    EXPECT_EQ(p.options.cpu, "0-3,8");
    EXPECT_EQ(p.options.outKeywords, "run_1.a-b");
    EXPECT_EQ(g_loglevel, "debug");
}

// command is the joined form, with each word followed by one blank (for example "sleep 5 ");
// commandWords keeps the words apart.
struct ExecCase {
    const char* name;
    std::vector<std::string> words;
    std::string mode;
    std::string command;
    std::vector<std::string> commandWords;
};

class OstrumCommandLineExec : public OstrumCommandLine, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(OstrumCommandLineExec, WordsAfterExecFormTheCommand)
{
    const ExecCase& c = GetParam();
    const Parsed p = Parse(c.words);
    ASSERT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.mode, c.mode);
    EXPECT_EQ(p.options.command, c.command);
    // The program gets the words themselves: those after -e (or its
    // argument) one by one, none joined or split.
    EXPECT_EQ(p.options.commandWords, c.commandWords);
}

// Parsing stops at the command. A -m placed after -e goes to the program, and mode stays "all"
// unless -m comes before -e. In keyword_that_reads_e, -k takes the first "-e" as its value, so the
// second "-e" starts the command. An empty word shows up as two blanks in a row in command and as
// "" in commandWords.
INSTANTIATE_TEST_SUITE_P(
    Commands, OstrumCommandLineExec,
    ::testing::Values(ExecCase{"options_after_belong_to_command", {"-m", "topdown", "-e", "./stream", "-m", "all"}, "topdown",
                               "./stream -m all ", {"./stream", "-m", "all"}},
                      ExecCase{"long_form", {"--exec", "sleep", "5"}, "all", "sleep 5 ", {"sleep", "5"}},
                      ExecCase{"non_option_word_before", {"word", "-e", "ls"}, "all", "ls ", {"ls"}},
                      // the attached forms start the same command
                      ExecCase{"attached", {"-e./stream", "-x"}, "all", "./stream -x ", {"./stream", "-x"}},
                      ExecCase{"equals", {"--exec=./stream"}, "all", "./stream ", {"./stream"}},
                      ExecCase{"abbreviated", {"--ex", "./stream"}, "all", "./stream ", {"./stream"}},
                      // a word after -k that reads "-e" is the keyword, not the command
                      ExecCase{"keyword_that_reads_e", {"-k", "-e", "-e", "ls"}, "all", "ls ", {"ls"}},
                      // words holding blanks, quotes or nothing stay whole
                      ExecCase{"words_kept_whole", {"-e", "printf", "[%s]", "a b", "", "c\"d"}, "all", "printf [%s] a b  c\"d ",
                               {"printf", "[%s]", "a b", "", "c\"d"}}),
    [](const auto& info) { return std::string(info.param.name); });

// errPart is matched against the parser's err stream and the captured process stderr together.
// help says whether the usage text went to out.
struct StatusCase {
    const char* name;
    std::vector<std::string> words;
    int status;
    const char* errPart;  // in standard error ("" for none expected)
    bool help;
};

class OstrumCommandLineStatus : public OstrumCommandLine, public ::testing::WithParamInterface<StatusCase> {};

// getopt writes its own diagnostics straight to process stderr, not to the err stream, so those
// are captured separately. An empty errPart always matches, because find("") returns 0.
TEST_P(OstrumCommandLineStatus, EndsWithTheRightStatus)
{
    const StatusCase& c = GetParam();
    testing::internal::CaptureStderr();  // getopt's own diagnostics
    const Parsed p = Parse(c.words);
    const std::string parserErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.status, c.status);
    EXPECT_NE((p.err + parserErr).find(c.errPart), std::string::npos) << p.err << parserErr;
    EXPECT_EQ(p.out.find(" Usage: ostrum [OPTIONS...] ") != std::string::npos, c.help) << p.out;
    // A refusal that shows no help must be exactly one line in err.
    if (c.status == 1 && !c.help) {
        // A refusal is one line.
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
    }
}

// Two kinds of failure print the usage and still end with status 1: an unknown option, and an -e
// with no word after it. A -m value is judged by case, so "Bandwidth" is refused. The -c cases
// lean on the q60-2s fixture, whose CPUs run 0-95 with 93 and 95 offline. In
// cpu_checked_before_exec, -c is judged even when a command follows. keyword_too_deep nests 17
// groups, one past the 16 allowed.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OstrumCommandLineStatus,
    ::testing::Values(StatusCase{"help", {"-h"}, 0, "", true}, StatusCase{"help_long", {"-m", "all", "--help"}, 0, "", true},
                      StatusCase{"lone_word", {"word"}, 0, "", true}, StatusCase{"unknown_option", {"-x"}, 1, "", true},
                      // help and version answer before any value is judged
                      StatusCase{"help_after_refused_value", {"-m", "Bandwidth", "-h"}, 0, "", true},
                      StatusCase{"dest_empty", {"-d", ""}, 1, "invalid -d value: expected the path of a directory", false},
                      StatusCase{"dest_control_character", {"--dest", "out\x1b[2J"}, 1, "invalid -d value", false},
                      StatusCase{"exec_last_word", {"-e"}, 1, "requires an argument", true},
                      StatusCase{"interval_not_a_number", {"-i", "abc"}, 1, "invalid -i value 'abc'", false},
                      StatusCase{"interval_zero", {"-i", "0"}, 1, "invalid -i value '0'", false},
                      StatusCase{"interval_too_large", {"-i", "99999999999"}, 1, "invalid -i value", false},
                      StatusCase{"times_negative", {"-t", "-2"}, 1, "invalid -t value '-2'", false},
                      StatusCase{"times_empty", {"-t", ""}, 1, "invalid -t value ''", false},
                      StatusCase{"pid_not_a_number", {"-p", "init"}, 1, "invalid -p value 'init'", false},
                      StatusCase{"pid_zero", {"-p", "0"}, 1, "invalid -p value '0'", false},
                      StatusCase{"pid_out_of_range", {"-p", "4294967296"}, 1, "invalid -p value", false},
                      StatusCase{"cpu_item_not_number", {"-c", "0-3,x"}, 1, "invalid -c value '0-3,x'", false},
                      StatusCase{"keyword_bad_regex", {"-K", "(IO"}, 1, "invalid -K value '(IO'", false},
                      StatusCase{"keyword_too_deep", {"-K", std::string(17, '(') + "a" + std::string(17, ')')}, 1,
                                 "nested at most 16 deep", false},
                      StatusCase{"keyword_too_long", {"-K", std::string(257, 'a')}, 1, "at most 256 characters", false},
                      StatusCase{"keyword_back_reference", {"-K", "(a)\\1"}, 1, "no back-references", false},
                      StatusCase{"mode_unknown", {"-m", "Bandwidth"}, 1, "invalid -m value 'Bandwidth': expected all,", false},
                      StatusCase{"state_unknown", {"-s", "guest"}, 1, "invalid -s value 'guest'", false},
                      StatusCase{"cpu_not_on_machine", {"-c", "0-96"}, 1, "this machine has CPUs 0-95 only", false},
                      StatusCase{"cpu_only_offline", {"-c", "93,95"}, 1, "every CPU listed is offline", false},
                      StatusCase{"cpu_checked_before_exec", {"-c", "96", "-e", "ls"}, 1, "invalid -c value '96'", false},
                      StatusCase{"outkeyword_too_long", {"-k", std::string(201, 'k')}, 1, "at most 200", false},
                      StatusCase{"outkeyword_shell_text", {"-k", "x;rm -rf ~"}, 1, "invalid -k value", false},
                      StatusCase{"outkeyword_slash", {"-k", "../x"}, 1, "invalid -k value", false}),
    [](const auto& info) { return std::string(info.param.name); });

// dest stays empty unless given, and it is kept as typed, including a trailing slash. The attached
// forms "-dnight" and "--dest=out" are read like the separate ones.
TEST_F(OstrumCommandLine, DestNamesTheResultsDirectory)
{
    struct Case {
        std::vector<std::string> words;
        const char* dest;
    };
    for (const Case& c : {Case{{}, ""}, Case{{"-d", "/srv/results"}, "/srv/results"}, Case{{"--dest", "out/"}, "out/"},
                          Case{{"--dest=out"}, "out"}, Case{{"-dnight", "-t", "2"}, "night"}}) {
        const Parsed p = Parse(c.words);
        ASSERT_EQ(p.status, -1) << p.err << p.out;
        EXPECT_EQ(p.options.dest, c.dest);
    }
}

// -K picks threads of the measured process: without one it would be
// ignored while the whole system is measured.
TEST_F(OstrumCommandLine, ThreadKeywordsNeedAProcess)
{
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    // A -p of -1 counts as no process, so -K is refused with it. An empty -K is accepted without
    // any process. The order of -p and -K does not matter.
    for (const Case& c : {Case{{"-K", "IO"}, 1}, Case{{"-K", "IO", "-p", "-1"}, 1}, Case{{"-K", "IO", "-p", "7"}, -1},
                          Case{{"-K", "IO", "-e", "ls"}, -1}, Case{{"-p", "7", "-K", "IO"}, -1}, Case{{"-K", ""}, -1}}) {
        const Parsed p = Parse(c.words);
        EXPECT_EQ(p.status, c.status) << testing::PrintToString(c.words) << p.err;
        if (c.status == 1) {
            EXPECT_EQ(p.err, "-K needs -p or -e: its keywords pick threads of the measured process by name\n");
        }
    }
}

// --grouped takes the size of a group from the machine's model; a model
// that does not give it refuses the option, saying which models do.
TEST_F(OstrumCommandLine, GroupedTakesTheModelsCounters)
{
    // groupCounters is the string that --grouped puts into params: "12" on q60-2s and "6" on q50.
    // The "other" machine's model gives no such count, so the option is refused there.
    struct Case {
        const char* machine;
        std::vector<std::string> words;
        int status;
        const char* groupCounters;  // the params' value when the run goes on
    };
    const Case cases[] = {
        {"q60-2s", {"--grouped"}, -1, "12"},
        {"q50", {"-m", "cache-miss", "--grouped"}, -1, "6"},
        {"q60-2s", {}, -1, nullptr},
        {"other", {"--grouped"}, 1, nullptr},
    };
    for (const Case& c : cases) {
        UseMachine(c.machine);
        const Parsed p = Parse(c.words);
        ASSERT_EQ(p.status, c.status) << c.machine << p.err;
        if (c.status == 1) {
            // rfind(text, 0) == 0 is a prefix test: the refusal must begin with this sentence and
            // name a model that does give the count.
            EXPECT_EQ(p.err.rfind("--grouped needs the number of programmable counters of this processor's core PMU", 0),
                      0u)
                << p.err;
            EXPECT_NE(p.err.find("Q60"), std::string::npos) << p.err;
            EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << "one line";
            continue;
        }
        EXPECT_EQ(p.options.grouped, c.groupCounters != nullptr) << c.machine;
        const auto found = p.options.params.find("groupCounters");
        if (c.groupCounters == nullptr) {
            // Without --grouped, params must not gain a groupCounters key at all; this is more
            // than checking that it holds an empty value.
            EXPECT_EQ(found, p.options.params.end()) << "without the option nothing changes";
        } else {
            ASSERT_NE(found, p.options.params.end()) << c.machine;
            EXPECT_EQ(found->second, c.groupCounters) << c.machine;
        }
    }
}

// Each model offers the modes its description gives reports for: "all"
// measures those, and a mode it lacks is refused like an unknown one.
struct ModelModeCase {
    const char* name;
    const char* machine;
    std::vector<std::string> words;
    int status;
    std::vector<std::string> modesOn;  // when the run goes on
    const char* refusal;               // when it does not
};

class OstrumCommandLineModelModes : public OstrumCommandLine, public ::testing::WithParamInterface<ModelModeCase> {};

// Each case switches machine before parsing, so the model decides which modes "all" turns on and
// which -m values are refused.
TEST_P(OstrumCommandLineModelModes, ModesFollowTheModel)
{
    const ModelModeCase& c = GetParam();
    UseMachine(c.machine);
    const Parsed p = Parse(c.words);
    ASSERT_EQ(p.status, c.status) << p.err;
    if (c.status == 1) {
        // The refusal lists only the modes this model offers. So the same "-m prefetch" gets a
        // different message on q50 than on q60b-1s.
        EXPECT_EQ(p.err, std::string(c.refusal) + "\n");
        return;
    }
    // Both the modes that are on and the expected list are sorted before comparing, so the map's
    // order and the case's listing order don't matter.
    std::vector<std::string> on;
    for (const auto& [mode, set] : p.options.modes) {
        if (set) {
            on.push_back(mode);
        }
    }
    std::sort(on.begin(), on.end());
    std::vector<std::string> expected = c.modesOn;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(on, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Models, OstrumCommandLineModelModes,
    ::testing::Values(
        ModelModeCase{"q60_all", "q60-2s", {}, -1, {"bandwidth", "cache-miss", "access", "prefetch", "topdown"}, ""},
        ModelModeCase{"q60b_all", "q60b-1s", {"-m", "all"}, -1, {"bandwidth", "cache-miss", "access", "topdown"}, ""},
        ModelModeCase{"q50_all", "q50", {"-m", "all"}, -1, {"bandwidth", "cache-miss"}, ""},
        ModelModeCase{"q50_cache_miss", "q50", {"-m", "cache-miss"}, -1, {"cache-miss"}, ""},
        ModelModeCase{"q50_topdown", "q50", {"-m", "topdown"}, 1, {},
                      "invalid -m value 'topdown': expected all, bandwidth or cache-miss"},
        ModelModeCase{"q50_access", "q50", {"--mode", "access"}, 1, {},
                      "invalid -m value 'access': expected all, bandwidth or cache-miss"},
        ModelModeCase{"q50_prefetch", "q50", {"-m", "prefetch"}, 1, {},
                      "invalid -m value 'prefetch': expected all, bandwidth or cache-miss"},
        ModelModeCase{"q60b_prefetch", "q60b-1s", {"-m", "prefetch"}, 1, {},
                      "invalid -m value 'prefetch': expected all, bandwidth, cache-miss, access or topdown"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RequestCase {
    const char* name;
    std::vector<std::string> words;
    CommandLineRequest request;
};

// This uses TestWithParam directly rather than the fixture, because RequestOf is called without
// any machine being set up.
class OstrumCommandLineRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(OstrumCommandLineRequest, HelpAndVersionAreFoundBeforeAnyValueIsJudged)
{
    const RequestCase& c = GetParam();
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "ostrum");
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(&w[0]);
    }
    // given is a copy of the pointers before the terminator. After RequestOf returns, argv must
    // still hold them in the same order, so the later full parse sees the words as typed.
    const std::vector<char*> given = argv;
    argv.push_back(nullptr);
    EXPECT_EQ(RequestOf(static_cast<int>(words.size()), argv.data()), c.request);
    // The run's parse still reads the words in the order given.
    EXPECT_EQ(std::vector<char*>(argv.begin(), argv.end() - 1), given);
}

// The first of -h and -v decides the request. A -h taken as the value of -k, or found after -e,
// does not count. An unknown option before -h gives Run, which leaves the full parse to refuse it.
// A bad value before -h still gives Help. Words with no options give Help, matching the lone_word
// status case.
INSTANTIATE_TEST_SUITE_P(
    Requests, OstrumCommandLineRequest,
    ::testing::Values(RequestCase{"no_argument", {}, CommandLineRequest::Run},
                      RequestCase{"help", {"-h"}, CommandLineRequest::Help},
                      RequestCase{"help_long", {"--help"}, CommandLineRequest::Help},
                      RequestCase{"version", {"-v"}, CommandLineRequest::Version},
                      RequestCase{"version_long", {"-t", "2", "--version"}, CommandLineRequest::Version},
                      RequestCase{"only_words", {"word", "more"}, CommandLineRequest::Help},
                      RequestCase{"help_after_options", {"-m", "topdown", "-d", "/srv", "-h"}, CommandLineRequest::Help},
                      RequestCase{"help_after_bad_value", {"-i", "abc", "-h"}, CommandLineRequest::Help},
                      RequestCase{"first_of_help_and_version", {"-v", "-h"}, CommandLineRequest::Version},
                      RequestCase{"help_as_a_value", {"-k", "-h"}, CommandLineRequest::Run},
                      RequestCase{"unknown_option_first", {"-x", "-h"}, CommandLineRequest::Run},
                      RequestCase{"help_in_the_command", {"word", "-m", "all", "-e", "ls", "-h"}, CommandLineRequest::Run},
                      RequestCase{"a_run", {"word", "-m", "all", "-t", "1"}, CommandLineRequest::Run}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OstrumCommandLine, VersionLine)
{
    // -v ends with status 0 and prints exactly one version line to out.
    const Parsed p = Parse({"-v"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, "Version: 5.1  Build Time: 20241209103814\n");
}

// For each machine, the help is cut between the -m header and the -s header and compared exactly,
// so the listed modes must match the model, in order. The default CPU range follows the machine as
// well.
TEST_F(OstrumCommandLine, HelpListsTheModesOfTheModel)
{
    const std::string all = "             all          : get all info\n";
    const std::string bandwidth = "             bandwidth    : get L1/L2/L3/DDR bandwidth\n";
    const std::string miss = "             cache-miss   : get cache miss ratio\n";
    const std::string access = "             access       : get cache and ddr access local and remote info\n";
    const std::string prefetch = "             prefetch     : get prefetch hit info\n";
    const std::string topdown = "             topdown      : get topdown\n";
    struct Case {
        const char* machine;
        std::string modeLines;  // the lines after the -m line, in order
        const char* cpus;
    };
    for (const Case& c : {Case{"q60-2s", all + bandwidth + miss + access + prefetch + topdown, "default: 0-95\n"},
                          Case{"q60b-1s", all + bandwidth + miss + access + topdown, "default: 0-47\n"},
                          Case{"q50", all + bandwidth + miss, "default: 0-31\n"},
                          Case{"other", all + bandwidth + miss, "default: 0-7\n"}}) {
        UseMachine(c.machine);
        const Parsed p = Parse({"-h"});
        const std::string modeHead = "          -m, --mode <mode>                       (optional)      default: all\n";
        const std::string stateHead = "          -s, --state <mode>";
        const size_t from = p.out.find(modeHead);
        const size_t to = p.out.find(stateHead);
        ASSERT_NE(from, std::string::npos) << c.machine;
        ASSERT_NE(to, std::string::npos) << c.machine;
        EXPECT_EQ(p.out.substr(from + modeHead.size(), to - from - modeHead.size()), c.modeLines) << c.machine;
        EXPECT_NE(p.out.find("          -c, --cpu <cpu list>                      (optional)      " + std::string(c.cpus)),
                  std::string::npos)
            << c.machine;
        // The usage text must open with a newline right before " Usage:"; rfind(..., 0) == 0
        // checks that it is a prefix.
        EXPECT_EQ(p.out.rfind("\n Usage: ostrum [OPTIONS...] \n", 0), 0u);
        EXPECT_NE(p.out.find(" Example3 (set parameters) : ostrum -m topdown -t 1 -i 1 -e ./stream \n\n"), std::string::npos);
    }
}

}  // namespace
