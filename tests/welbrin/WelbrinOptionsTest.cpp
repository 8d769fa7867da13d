/*
 * Drives ParseWelbrinOptions through tables of argument lists, checking the action it picks and
 * the values it keeps, then checks the one-line refusals for typos, the wording of value refusals,
 * the textfile directory option, and the exact help and version texts. Parse adds the program name
 * and hands the parser defaults with the CPU list "0-7" and 8 cores. Any field not given therefore
 * reads as 5 seconds, pid -1, CPU list "0-7" and an empty keyword. Refuse marks a value that
 * failed its check; HelpRefused marks a malformed command line, whose refusal is the single line
 * shown with the help.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WelbrinOptions.h"

namespace {

using Action = WelbrinOptions::Action;

// The expected result of one argument list. For Refuse, Help and HelpRefused, only the action is
// compared, so the remaining fields there just repeat the defaults.
struct OptionCase {
    std::vector<std::string> args;  // after the program name
    Action action;
    int seconds;
    int pid;
    std::string cpuList;
    std::string keyword;
    std::string logLevel;  // "" when -l is not given
};

// argv points into the strings of words, so words must outlive the parse call; `&word[0]` gives
// the writable `char*` that an argv holds. With coreCount 8, CPUs 0 to 7 exist and "-c 8" names
// one past the last.
WelbrinOptions Parse(const std::vector<std::string>& args, int coreCount = 8)
{
    std::vector<std::string> words = {"welbrin"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(&word[0]);
    }
    // A trailing null entry, as in the argv given to main, where `argv[argc]` is null.
    argv.push_back(nullptr);
    WelbrinOptions defaults;
    defaults.cpuList = "0-7";
    return ParseWelbrinOptions(static_cast<int>(words.size()), argv.data(), defaults, coreCount);
}

// Some rows fix the order rules. With "-p 1234 -p 99" the last value wins. "-t 3 -v -x" gives
// Version with 3 seconds: -t is kept, -v stops the reading, and -x is never seen. A lone "foo"
// shows the help, while "-t 4 foo" runs with 4 seconds. 86400 is the largest accepted time and
// 86401 the first refused.
const OptionCase kCases[] = {
    {{}, Action::Run, 5, -1, "0-7", "", ""},
    {{"-t", "3", "-k", "ci", "-p", "1356", "-c", "0-3"}, Action::Run, 3, 1356, "0-3", "ci", ""},
    {{"--times=10"}, Action::Run, 10, -1, "0-7", "", ""},
    // A long option's value is attached with '=' or is the next word.
    {{"--times", "10"}, Action::Run, 10, -1, "0-7", "", ""},
    {{"--pid", "42", "--cpu", "2", "--outkeyword", "k", "--log", "warn"}, Action::Run, 5, 42, "2", "k", "warn"},
    {{"-t", "86400"}, Action::Run, 86400, -1, "0-7", "", ""},
    {{"-p", "1234", "-p", "99"}, Action::Run, 5, 99, "0-7", "", ""},
    {{"--cpu=1,3-4", "--outkeyword=run.2_b-c", "--pid=7"}, Action::Run, 5, 7, "1,3-4", "run.2_b-c", ""},
    {{"-l", "info"}, Action::Run, 5, -1, "0-7", "", "info"},
    {{"--log=debug"}, Action::Run, 5, -1, "0-7", "", "debug"},
    {{"-v"}, Action::Version, 5, -1, "0-7", "", ""},
    {{"--version"}, Action::Version, 5, -1, "0-7", "", ""},
    {{"-t", "3", "-v", "-x"}, Action::Version, 3, -1, "0-7", "", ""},
    {{"-h"}, Action::Help, 5, -1, "0-7", "", ""},
    {{"-h", "x"}, Action::Help, 5, -1, "0-7", "", ""},
    {{"--help"}, Action::Help, 5, -1, "0-7", "", ""},
    {{"foo"}, Action::Help, 5, -1, "0-7", "", ""},
    // A unique prefix of a long option is that option.
    {{"--ti=3"}, Action::Run, 3, -1, "0-7", "", ""},
    {{"-t", "4", "foo"}, Action::Run, 4, -1, "0-7", "", ""},
    // Refused: these texts reach shell commands run as root.
    {{"-t", "abc"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "0"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "-3"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "99999999999"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "86401"}, Action::Refuse, 5, -1, "0-7", "", ""},
    // A number is the whole word, never the part of it a conversion reads.
    {{"-t", "10abc"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "1.5"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-t", "1e9"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"--times=3abc"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"--times", "2s"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"--times="}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", "abc"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", ""}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", "1e3"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", "12abc"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", "0"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-p", "-1"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"--pid", "+5"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-c", "0-3;reboot"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-c", "3-1"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-c", "8"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-k", "a b"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-k", "$(id)"}, Action::Refuse, 5, -1, "0-7", "", ""},
    {{"-k", "../x"}, Action::Refuse, 5, -1, "0-7", "", ""},
};

TEST(WelbrinOptionsTest, ReadsEveryCase)
{
    for (const auto& c : kCases) {
        std::string shown;
        // Each argument is shown in brackets, so an empty one and one holding a space stay visible
        // in the trace: "-p" "" reads "[-p] []".
        for (const auto& a : c.args) {
            shown += " [" + a + "]";
        }
        SCOPED_TRACE("args:" + shown);
        const WelbrinOptions options = Parse(c.args);
        EXPECT_EQ(options.action, c.action);
        // A refusal must say something, and must fit on one line.
        if (c.action == Action::Refuse) {
            EXPECT_FALSE(options.refusal.empty());
            EXPECT_EQ(options.refusal.find('\n'), std::string::npos);
            continue;
        }
        // A help action carries no values worth comparing, so the field checks stop here.
        if (c.action == Action::Help || c.action == Action::HelpRefused) {
            continue;
        }
        EXPECT_EQ(options.seconds, c.seconds);
        EXPECT_EQ(options.pid, c.pid);
        EXPECT_EQ(options.cpuList, c.cpuList);
        EXPECT_EQ(options.keyword, c.keyword);
        // Whether -l was given is inferred from the expected level: an empty expectation means not
        // given.
        EXPECT_EQ(options.logLevelGiven, !c.logLevel.empty());
        EXPECT_EQ(options.logLevel, c.logLevel);
    }
}

// A typo shows the help and ends the run with status 1: one line says which
// word was wrong, and nothing after it is read.
TEST(WelbrinOptionsTest, TyposAreRefusedWithTheHelp)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // The first bad word is named even when valid options follow it ("-t 7 -x -p 12"). An attached
    // value is left out of the name: "--dry-run=1" is reported as '--dry-run'. "-x -v" refuses
    // before -v is read.
    const Case cases[] = {
        {{"-x"}, "unrecognized option '-x'"},
        {{"-t", "7", "-x", "-p", "12"}, "unrecognized option '-x'"},
        {{"--dry-run"}, "unrecognized option '--dry-run'"},
        {{"-t", "3", "--dry-run=1"}, "unrecognized option '--dry-run'"},
        {{"--help=now"}, "option '--help' takes no argument"},
        {{"-t"}, "option -t requires an argument"},
        {{"-k", "ci", "-p"}, "option -p requires an argument"},
        // Every long option with a value refuses to go without one.
        {{"--times"}, "option '--times' requires an argument"},
        {{"-t", "2", "--pid"}, "option '--pid' requires an argument"},
        {{"--cpu"}, "option '--cpu' requires an argument"},
        {{"--outkeyword"}, "option '--outkeyword' requires an argument"},
        {{"--log"}, "option '--log' requires an argument"},
        {{"--version=1"}, "option '--version' takes no argument"},
        {{"-x", "-v"}, "unrecognized option '-x'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const WelbrinOptions options = Parse(c.args);
        EXPECT_EQ(options.action, Action::HelpRefused);
        EXPECT_EQ(options.refusal, c.line);
    }
}

TEST(WelbrinOptionsTest, RefusalNamesTheValueAndWhatIsAccepted)
{
    // A refusal quotes the rejected text and shows an accepted form. The CPU-list example
    // "0-3,8,10-11" mixes a range, a single CPU and a second range.
    const WelbrinOptions cpu = Parse({"-c", "0-3;reboot"});
    EXPECT_NE(cpu.refusal.find("0-3;reboot"), std::string::npos);
    EXPECT_NE(cpu.refusal.find("0-3,8,10-11"), std::string::npos);
    const WelbrinOptions keyword = Parse({"-k", "a b"});
    EXPECT_NE(keyword.refusal.find("letters, digits"), std::string::npos);
    const WelbrinOptions seconds = Parse({"-t", "0"});
    EXPECT_NE(seconds.refusal.find("from 1 to 86400"), std::string::npos);
    const WelbrinOptions pid = Parse({"-p", "12abc"});
    EXPECT_NE(pid.refusal.find("\"12abc\""), std::string::npos);
}

// node_exporter's directory is named in full; whether it may serve is
// judged by the program before it collects anything.
TEST(WelbrinOptionsTest, ReadsTheTextfileDirectory)
{
    // The directory is kept exactly as written, even relative and holding a space, and a second
    // occurrence replaces the first. An empty value is a bad value (Refuse), while a missing value
    // is a malformed line (HelpRefused).
    const struct {
        std::vector<std::string> args;
        Action action;
        std::string dir;
    } cases[] = {
        {{}, Action::Run, ""},
        {{"--textfile-dir=/var/lib/prometheus/node-exporter"}, Action::Run, "/var/lib/prometheus/node-exporter"},
        {{"-t", "2", "--textfile-dir", "relative dir"}, Action::Run, "relative dir"},
        {{"--textfile-dir=/a", "--textfile-dir=/b"}, Action::Run, "/b"},
        {{"--textfile-dir="}, Action::Refuse, ""},
        {{"--textfile-dir"}, Action::HelpRefused, ""},
        // One dash: -t with the rest as its value, which is no number.
        {{"-textfile-dir=/a"}, Action::Refuse, ""},
    };
    for (const auto& c : cases) {
        const WelbrinOptions options = Parse(c.args);
        // Only the last argument is shown on failure; with no arguments, "(none)".
        const std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(options.action, c.action) << shown;
        EXPECT_EQ(options.textfileDir, c.dir) << shown;
    }
    // The full refusal for an empty directory, word for word.
    EXPECT_EQ(Parse({"--textfile-dir="}).refusal,
              "invalid textfile directory \"\" for --textfile-dir: name the directory node_exporter reads, such as "
              "/var/lib/prometheus/node-exporter");
}

TEST(WelbrinOptionsTest, HelpTextCarriesTheProgramPath)
{
    const std::string help = WelbrinHelpText("/opt/welbrin");
    const std::vector<std::string> expectedLines = {
        "",
        "  Usage: /opt/welbrin [OPTIONS...] ",
        "          -t <collect seconds>      (optional)      default: 5",
        "          -k <output_dir keywords>  (optional)  ",
        "          -p <process pid>          (optional)  ",
        "          -c <cpu list>             (optional)  ",
        "          -l <log level>            (optional)      default: error",
        "          --textfile-dir=<dir>      (optional)      the run's figures for node_exporter, in <dir>",
        "          -v (show version)         (optional)  ",
        "",
        "  Example1 (set parameters) : /opt/welbrin  -t  5  -k  test  -p  1356",
        "  Example2 (set parameters) : /opt/welbrin  -t  5  -k  test  -c  0-3",
        "  Example3 (default)        : /opt/welbrin",
        "",
    };
    // Every expected line, blank ones included, ends in "\n", so the help text ends in a newline
    // after its final empty line.
    std::string expected;
    for (const auto& line : expectedLines) {
        expected += line + "\n";
    }
    EXPECT_EQ(help, expected);
    // The version text is one fixed line ending in a newline.
    EXPECT_EQ(WelbrinVersionText(), "Version: 5.2  Build Time: 20241213022434\n");
}

}  // namespace
