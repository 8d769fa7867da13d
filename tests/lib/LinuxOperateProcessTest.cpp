/*
 * Runs real child processes through LinuxOperate's runners and checks what each one returns.
 * RunShell stores output and status in runShellRetStr and runShellRetCode, while RunShellThread
 * and RunExecve return them as a pair. RunProgram returns a RunResult with CPU time, and
 * ForkRunBackGround starts a child without waiting and returns its pid; the tests inspect that
 * child through /proc, then kill and reap it. Status is the exit code, or 128 plus the signal for
 * a child killed by one. The fixture saves and restores the global g_loglevel around each test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LinuxOperate.h"
#include "TempDir.h"
#include "common.h"

namespace {

using Strings = std::vector<std::string>;

// Reads one file of the child's /proc entry, such as cmdline or environ, whose items are
// NUL-separated.
std::string ReadProcFile(int pid, const char* name)
{
    return TempDir::Read("/proc/" + std::to_string(pid) + "/" + name);
}

// The child of a fork has not always replaced its image yet when fork
// returns; wait (without any time limit that could fail the test) until it
// has, or has ended.
std::string CmdlineAfterExec(int pid, const std::string& expected)
{
    std::string cmdline;
    for (int i = 0; i < 1000; ++i) {
        cmdline = ReadProcFile(pid, "cmdline");
        // While the image is being replaced the command line reads empty
        // for a moment; only the expected text ends the wait.
        if (cmdline == expected) {
            break;
        }
        ::usleep(10000);
    }
    // After 1,000 tries 10 ms apart, the last reading is returned as it is, so a mismatch shows in
    // the caller's EXPECT with the text actually seen.
    return cmdline;
}

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = g_loglevel; }
    void TearDown() override { g_loglevel = m_saved; }
    std::string m_saved;
    // This is the environment text the runners fall back on when none is given; the RunExecve
    // environment test expects exactly this PATH line.
    LinuxOperate m_op{"PATH=/usr/bin:/bin"};
};

struct ShellCase {
    std::string command;
    std::string output;
    int status;
};

// One trailing line end is dropped, so 'x\n\n' gives "x\n" and 'one\r' gives "one". RunShell does
// not capture error output. The %% in the printf reaches the output as a literal %s%n. A shell
// killed by a signal, or one whose child was, yields 128 plus that signal.
const std::vector<ShellCase> kShellCases = {
    {"printf 'a\\nb\\n'", "a\nb", 0},
    {"true", "", 0},
    {"printf 'one\\r'", "one", 0},
    {"printf 'x\\n\\n'", "x\n", 0},
    {"echo out; exit 3", "out", 3},
    {"printf '%%s%%n'", "%s%n", 0},
    {"kill -TERM $$", "", 128 + SIGTERM},
    {"sh -c 'kill -KILL $$'", "", 128 + SIGKILL},
    {"exec sh -c 'kill -SEGV $$'", "", 128 + SIGSEGV},
    {"echo err >&2", "", 0},
};

TEST_F(ProcessTest, RunShellCapturesOutputAndStatus)
{
    for (const ShellCase& c : kShellCases) {
        ::testing::internal::CaptureStdout();
        const int status = m_op.RunShell(c.command, 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(m_op.runShellRetCode, c.status) << c.command;
        EXPECT_EQ(m_op.runShellRetStr, c.output) << c.command;
    }
}

TEST_F(ProcessTest, RunShellThreadReturnsAndLeavesTheObject)
{
    for (const ShellCase& c : kShellCases) {
        ::testing::internal::CaptureStdout();
        const auto result = m_op.RunShellThread(c.command, 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.first, c.output) << c.command;
        EXPECT_EQ(result.second, c.status) << c.command;
    }
    // RunShellThread never writes these members, so they still hold what the object had before any
    // RunShell call.
    EXPECT_EQ(m_op.runShellRetCode, -1);
    EXPECT_EQ(m_op.runShellRetStr, "");
}

TEST_F(ProcessTest, RunShellThreadShowFlagPrintsTheOutputOnceMore)
{
    // With an empty log level nothing else is echoed, so the captured text comes from the show
    // flag alone.
    g_loglevel = "";
    for (int flag : {0, 1}) {
        ::testing::internal::CaptureStdout();
        m_op.RunShellThread("echo shown-text", flag);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, flag == 1 ? "shown-text\n" : "") << flag;
    }
}

TEST_F(ProcessTest, OutputIsEchoedLiterallyAsRawLines)
{
    g_loglevel = "debug";
    ::testing::internal::CaptureStdout();
    // The output holds printf conversions; finding them verbatim in the echo shows the output is
    // written as data and not used as a format.
    const auto result = m_op.RunShellThread("printf '%%s%%n %%d\\n'", 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.first, "%s%n %d");
    EXPECT_NE(out.find("\n %s%n %d\n"), std::string::npos) << out;
}

TEST_F(ProcessTest, OutputIsEchoedPrintableAndCapturedByteForByte)
{
    // A tool's output may carry what a hostile process put in its name or
    // arguments: the caller gets it unchanged (result files keep it), the
    // echo shows it visibly. A character that a read splits in two still
    // reads as itself in the echo.
    g_loglevel = "debug";
    const std::string hostile = "t \x1b]0;owned\x07 \x1b[2J\x1b[1A\x1b[2K \xc2\x85 \xff end";
    // The first line's character is cut by the first 256-byte read of the
    // execve runner, the second's by the 1,023-byte line reads of the shell
    // runner.
    const std::string script = "printf '%0255d\\303\\251\\n' 0; printf '%01022d\\303\\251\\n' 0; "
                               "printf 't \\033]0;owned\\007 \\033[2J\\033[1A\\033[2K \\302\\205 \\377 end\\n'";
    const std::string longLine = std::string(1022, '0') + "\xc3\xa9";
    const std::string shortLine = std::string(255, '0') + "\xc3\xa9";
    struct Case {
        const char* runner;
        std::function<std::pair<std::string, int>()> run;
    };
    const std::vector<Case> cases = {
        {"shell", [&] { return m_op.RunShellThread(script, 0); }},
        {"execve", [&] { return m_op.RunExecve("/bin/sh", Strings{"sh", "-c", script}, "", 0); }},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const auto result = c.run();
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The caller's copy is byte for byte, the split é characters and the control bytes
        // included, minus only the final newline.
        EXPECT_EQ(result.first, shortLine + "\n" + longLine + "\n" + hostile) << c.runner;
        // The echo holds no raw escape byte, bell byte or two-byte C1 character; the next check
        // looks for the visible forms that replace them.
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << c.runner << ": " << out;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << c.runner;
        EXPECT_EQ(out.find("\xc2\x85"), std::string::npos) << c.runner;
        EXPECT_NE(out.find("t \\x1b]0;owned\\x07 \\x1b[2J\\x1b[1A\\x1b[2K \\u0085 \\xff end"), std::string::npos)
            << c.runner << ": " << out;
        // Counts é in the echo: both split characters must appear whole, never as \xc3 or \xa9
        // escapes of their halves.
        size_t whole = 0;
        for (size_t at = out.find("\xc3\xa9"); at != std::string::npos; at = out.find("\xc3\xa9", at + 1)) {
            whole++;
        }
        EXPECT_EQ(whole, 2u) << c.runner << ": split characters echoed whole";
        EXPECT_EQ(out.find("\\xc3"), std::string::npos) << c.runner << ": " << out;
        EXPECT_EQ(out.find("\\xa9"), std::string::npos) << c.runner << ": " << out;
    }
}

TEST_F(ProcessTest, RunExecveWithArgumentVector)
{
    struct Case {
        Strings argv;
        std::string output;
        int status;
    };
    // Unlike RunShell, this runner returns error output merged with standard output, and argv[0]
    // reaches the program as given, so $0 prints my-name.
    const std::vector<Case> cases = {
        {{"sh", "-c", "printf 'a\\nb\\n'"}, "a\nb", 0},
        {{"sh", "-c", "exit 3"}, "", 3},
        {{"sh", "-c", "echo to-stderr >&2"}, "to-stderr", 0},
        {{"sh", "-c", "printf '%%s%%n'"}, "%s%n", 0},
        {{"sh", "-c", "kill -TERM $$"}, "", 128 + SIGTERM},
        {{"my-name", "-c", "echo $0"}, "my-name", 0},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const auto result = m_op.RunExecve("/bin/sh", c.argv, "", 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.first, c.output) << c.argv.back();
        EXPECT_EQ(result.second, c.status) << c.argv.back();
    }
}

TEST_F(ProcessTest, RunExecveEnvironment)
{
    struct Case {
        std::string envp;
        std::string output;
    };
    // An empty envp falls back to the object's own environment text. Quotes in envp keep a value
    // with spaces together and are removed.
    const std::vector<Case> cases = {
        {"", "PATH=/usr/bin:/bin"},
        {"A=1 B='two words'", "A=1\nB=two words"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const auto result = m_op.RunExecve("/usr/bin/env", Strings{"env"}, c.envp, 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.first, c.output) << c.envp;
    }
}

TEST_F(ProcessTest, RunExecveOfMissingProgramReportsIt)
{
    ::testing::internal::CaptureStdout();
    const auto result = m_op.RunExecve("/no/such/program", Strings{"program", "arg"}, "", 0);
    ::testing::internal::GetCapturedStdout();
    // A program that cannot be started gives status 1 and a report in the output, not an
    // exception.
    EXPECT_EQ(result.second, 1);
    bool found = false;
    // Splits the output on newlines and looks for a line that equals pathName:/no/such/program as
    // a whole.
    for (size_t at = 0; at != std::string::npos && at < result.first.size();) {
        const size_t end = result.first.find('\n', at);
        const std::string line = result.first.substr(at, end == std::string::npos ? std::string::npos : end - at);
        found = found || line == "pathName:/no/such/program";
        at = end == std::string::npos ? end : end + 1;
    }
    EXPECT_TRUE(found) << result.first;
    EXPECT_NE(result.first.find("program arg "), std::string::npos) << result.first;
}

// Without a shell: the words reach the program as given, the environment is
// exactly the one given (values with spaces whole), output and error output
// come back together, and the program's CPU time is measured.
TEST_F(ProcessTest, RunProgramWithWordsAndEnvironment)
{
    struct Case {
        Strings argv;
        Strings environment;
        std::string output;
        int status;
    };
    const std::vector<Case> cases = {
        {{"/bin/sh", "-c", "printf 'a\\nb\\n'"}, {}, "a\nb", 0},
        {{"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, {}, "out\nerr", 3},
        {{"/bin/sh", "-c", "kill -TERM $$"}, {}, "", 128 + SIGTERM},
        {{"/bin/sh", "-c", "echo \"$0\" \"$1\"", "one word", "'quoted'"}, {}, "one word 'quoted'", 0},
        {{"/usr/bin/env"}, {"A=1", "B=two words"}, "A=1\nB=two words", 0},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const RunResult result = m_op.RunProgram(c.argv, c.environment);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.output, c.output) << c.argv.back();
        EXPECT_EQ(result.status, c.status) << c.argv.back();
        EXPECT_GE(result.cpu.user, 0) << c.argv.back();
    }
    // RunProgram instead throws std::runtime_error, both for a missing program and for an empty
    // word list.
    EXPECT_THROW(m_op.RunProgram(Strings{"/no/such/program"}, {}), std::runtime_error);
    EXPECT_THROW(m_op.RunProgram(Strings{}, {}), std::runtime_error);
}

TEST_F(ProcessTest, RunExecveTextForms)
{
    struct Case {
        std::string line;
        std::string output;
        int status;
    };
    // The one-string form splits words with shell-like quoting and finds a bare program name such
    // as echo along PATH.
    const std::vector<Case> cases = {
        {"echo hello 'big world'", "hello big world", 0},
        {"/bin/echo slash", "slash", 0},
        {"sh -c 'exit 4'", "", 4},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const auto result = m_op.RunExecve(c.line, 0);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.first, c.output) << c.line;
        EXPECT_EQ(result.second, c.status) << c.line;
    }
    ::testing::internal::CaptureStdout();
    // Here the program is given separately and the text supplies its words, so $0 and $1 become
    // first and second.
    const auto split = m_op.RunExecve("/bin/sh", "sh -c 'echo $0-$1' first second", "", 0);
    const auto missing = m_op.RunExecve("no-such-program-anywhere", 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(split.first, "first-second");
    EXPECT_NE(missing.second, 0);
}

TEST_F(ProcessTest, ForkRunBackGroundStartsWithoutWaitingAndDropsProxies)
{
    // The proxy variables in this text are dropped whatever their letter case, while A and B keep
    // their order.
    LinuxOperate op("PATH=/usr/bin:/bin http_proxy=http://p:1 A=1 no_proxy=x HTTPS_PROXY=h B=2");
    ::testing::internal::CaptureStdout();
    const int pid = op.ForkRunBackGround("sleep 10");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GT(pid, 0);
    EXPECT_NE(out.find("parent execute...... " + std::to_string(::getpid())), std::string::npos) << out;
    // sleep\0 is 6 bytes and 10\0 is 3, hence the length 9; giving the length explicitly keeps the
    // embedded NULs.
    const std::string expected("sleep\0" "10\0", 9);
    EXPECT_EQ(CmdlineAfterExec(pid, expected), expected);
    EXPECT_EQ(ReadProcFile(pid, "environ"), std::string("PATH=/usr/bin:/bin\0A=1\0B=2\0", 27));
    int status = 0;
    // WNOHANG returning 0 means the child has not exited, which shows the call did not wait for
    // it; the kill and waitpid that follow reap it.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the child is still running";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// The word-vector form: each word reaches the program as one argument,
// unchanged; the environment given arrives whole except proxy variables
// (any letter case, decided by the name only); a bare name is found along
// that environment's PATH.
TEST_F(ProcessTest, ForkRunBackGroundWordsReachTheProgramUnchanged)
{
    struct Case {
        const char* name;
        Strings argv;
        std::string cmdline;  // /proc/<pid>/cmdline: the words, each ended by a NUL
    };
    const std::vector<Case> cases = {
        {"blanks_inside_a_word", {"sh", "-c", "sleep 10; :", "a b", "c"},
         std::string("sh\0" "-c\0" "sleep 10; :\0" "a b\0" "c\0", 24)},
        {"quotes_and_empty_word", {"sh", "-c", "sleep 10; :", "'x'", "", "\"y"},
         std::string("sh\0" "-c\0" "sleep 10; :\0" "'x'\0" "\0" "\"y\0", 26)},
        {"path_given", {"/bin/sh", "-c", "sleep 10; :"},
         std::string("/bin/sh\0" "-c\0" "sleep 10; :\0", 23)},
    };
    // EMPTY= is kept even though its value is empty. The expected text is 19 + 8 + 21 + 7 = 55
    // bytes.
    const Strings environment = {"PATH=/usr/bin:/bin", "FOO=a b", "http_proxy=http://p:1", "HTTPS_PROXY=h",
                                 "No_Proxy=x", "NOTE=uses_proxy_here", "EMPTY="};
    const std::string expectedEnv("PATH=/usr/bin:/bin\0" "FOO=a b\0" "NOTE=uses_proxy_here\0" "EMPTY=\0", 55);
    for (const Case& c : cases) {
        LinuxOperate op("");  // its own environment text plays no part
        ::testing::internal::CaptureStdout();
        const int pid = op.ForkRunBackGround(c.argv, environment);
        ::testing::internal::GetCapturedStdout();
        ASSERT_GT(pid, 0) << c.name;
        EXPECT_EQ(CmdlineAfterExec(pid, c.cmdline), c.cmdline) << c.name;
        EXPECT_EQ(ReadProcFile(pid, "environ"), expectedEnv) << c.name;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

TEST_F(ProcessTest, ForkRunBackGroundWordsRefusesWhatCannotStart)
{
    struct Case {
        const char* name;
        Strings argv;
        Strings environment;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no_words", {}, {"PATH=/bin"}, "no program named"},
        // found along PATH only: not in the current directory, not elsewhere
        {"not_on_path", {"sleep", "1"}, {"PATH=/nonexistent"}, "No such file or directory"},
        {"missing_path", {"/nonexistent/prog"}, {"PATH=/bin"}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        LinuxOperate op("");
        ::testing::internal::CaptureStdout();
        const int pid = op.ForkRunBackGround(c.argv, c.environment);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // A child that cannot start makes the call return -1 and print "failed to execute"
        // together with the reason.
        EXPECT_EQ(pid, -1) << c.name;
        EXPECT_NE(out.find("failed to execute"), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.name << ": " << out;
    }
}

TEST_F(ProcessTest, ConcurrentRunShellThreadAndRunExecve)
{
    // Sized beforehand so that each thread writes only its own element and the vector never
    // reallocates while the threads run.
    std::vector<std::pair<std::string, int>> results(6);
    std::vector<std::thread> threads;
    ::testing::internal::CaptureStdout();
    for (int t = 0; t < 6; ++t) {
        // Even threads use RunShellThread and odd ones RunExecve, all on the same object. Each
        // must get back its own text and exit code t, so concurrent calls do not mix their
        // results.
        threads.emplace_back([&, t]() {
            if (t % 2 == 0) {
                results[static_cast<size_t>(t)] = m_op.RunShellThread("echo t" + std::to_string(t) + "; exit " + std::to_string(t), 0);
            } else {
                results[static_cast<size_t>(t)] =
                    m_op.RunExecve("/bin/sh", Strings{"sh", "-c", "echo t" + std::to_string(t) + "; exit " + std::to_string(t)}, "", 0);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ::testing::internal::GetCapturedStdout();
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(results[static_cast<size_t>(t)].first, "t" + std::to_string(t));
        EXPECT_EQ(results[static_cast<size_t>(t)].second, t);
    }
}

}  // namespace
