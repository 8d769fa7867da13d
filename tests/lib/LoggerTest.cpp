/*
 * Checks Logger's level filtering, line layout, the accessors for its last line, the escaping of
 * control text, the length cap, writing to the log file and output from many threads at once,
 * together with the free time-stamp and WriteFile helpers. Log is filtered by the global
 * g_loglevel string; LogShow ignores that setting. Both print a line to stdout and append the same
 * line to m_logFile. The fixture saves and restores g_loglevel and points the log file into a
 * temporary directory, so the tests neither leak their setting nor write to the default path.
 */
#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Logger.h"
#include "PrintableText.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "common.h"

namespace {

// The stamp is "YYYY-MM-DD hh:mm:ss.mmm", which is 23 characters.
const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_loglevel;
        m_logger.m_logFile = m_dir.Sub("test.log");
    }
    void TearDown() override { g_loglevel = m_saved; }

    // The message goes through "%s", so any '%' in it is printed literally and never read as a
    // format directive.
    std::string CaptureLog(int level, const char* file, int line, const std::string& message)
    {
        ::testing::internal::CaptureStdout();
        m_logger.Log(level, file, line, "%s", message.c_str());
        return ::testing::internal::GetCapturedStdout();
    }

    TempDir m_dir;
    Logger m_logger;
    std::string m_saved;
};

TEST_F(LoggerTest, ConstructorSetsTemplatesAndDefaults)
{
    Logger fresh;
    EXPECT_EQ(fresh.m_logLevel, "DEBUG");
    EXPECT_EQ(fresh.m_logOutString, "");
    EXPECT_EQ(fresh.m_logFormat, " %s | %20s:%-4d | %-5s : %s");
    EXPECT_EQ(fresh.m_logShowFormat, " %s | %-5s : %s");
    // Only the default path's length is pinned here; its contents are not checked.
    EXPECT_EQ(fresh.m_logFile.size(), 21u);
}

TEST_F(LoggerTest, LevelNames)
{
    // Levels outside the known ones are named DEBUG.
    const std::vector<std::pair<int, std::string>> cases = {
        {ERROR, "ERROR"}, {WARN, "WARN"}, {INFO, "INFO"}, {DEBUG, "DEBUG"},
        {NONE, "NONE"},   {7, "DEBUG"},   {-5, "DEBUG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_logger.GetLogLevel(c.first), c.second) << c.first;
    }
}

TEST_F(LoggerTest, FilteringBySetting)
{
    struct Case {
        const char* setting;
        std::map<int, bool> printed;
    };
    // An empty setting silences Log entirely. An unknown setting such as "verbose" behaves like
    // "debug", and NONE-level lines appear under any non-empty setting.
    const std::vector<Case> cases = {
        {"", {{NONE, false}, {ERROR, false}, {WARN, false}, {INFO, false}, {DEBUG, false}}},
        {"debug", {{NONE, true}, {ERROR, true}, {WARN, true}, {INFO, true}, {DEBUG, true}}},
        {"info", {{NONE, true}, {ERROR, true}, {WARN, true}, {INFO, true}, {DEBUG, false}}},
        {"warn", {{NONE, true}, {ERROR, true}, {WARN, true}, {INFO, false}, {DEBUG, false}}},
        {"error", {{NONE, true}, {ERROR, true}, {WARN, false}, {INFO, false}, {DEBUG, false}}},
        {"none", {{NONE, true}, {ERROR, false}, {WARN, false}, {INFO, false}, {DEBUG, false}}},
        {"verbose", {{NONE, true}, {ERROR, true}, {WARN, true}, {INFO, true}, {DEBUG, true}}},
    };
    for (const Case& c : cases) {
        g_loglevel = c.setting;
        for (const auto& level : c.printed) {
            const std::string out = CaptureLog(level.first, "F.cpp", 1, "filtered?");
            EXPECT_EQ(!out.empty(), level.second) << "setting '" << c.setting << "' level " << level.first;
        }
        // LogShow ignores the setting.
        ::testing::internal::CaptureStdout();
        m_logger.LogShow(DEBUG, "%s", "always");
        EXPECT_NE(::testing::internal::GetCapturedStdout(), "") << c.setting;
    }
}

TEST_F(LoggerTest, LineShapes)
{
    g_loglevel = "debug";
    struct Case {
        int level;
        const char* file;
        int line;
        std::string message;
        std::string expectedAfterStamp;  // empty: no stamp, whole line expected in `whole`
        std::string whole;
    };
    // A line is a space, the stamp, " | ", then file:line right-aligned in 20 columns with the
    // line number left-aligned in 4, then the level padded to 5. Longer names push the columns
    // out. NONE prints only a space and the message, with no stamp and with '%' taken literally.
    const std::vector<Case> cases = {
        {INFO, "LinuxOperate.cpp", 60, "shell cmd: ls", " |     LinuxOperate.cpp:60   | INFO  : shell cmd: ls", ""},
        {ERROR, "a.cpp", 12345, "x", " |                a.cpp:12345 | ERROR : x", ""},
        {WARN, "AVeryLongSourceFileName.cpp", 7, "w", " | AVeryLongSourceFileName.cpp:7    | WARN  : w", ""},
        {DEBUG, "d.cpp", 3, "", " |                d.cpp:3    | DEBUG : ", ""},
        {NONE, "n.cpp", 9, "abc", "", " abc"},
        {NONE, "n.cpp", 9, "%s%n", "", " %s%n"},
    };
    for (const Case& c : cases) {
        const std::string out = CaptureLog(c.level, c.file, c.line, c.message);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back(), '\n');
        const std::string line = out.substr(0, out.size() - 1);
        if (c.expectedAfterStamp.empty()) {
            EXPECT_EQ(line, c.whole);
        } else {
            // 24 is the leading space plus the 23-character stamp.
            ASSERT_GE(line.size(), 24u) << line;
            EXPECT_EQ(line[0], ' ');
            EXPECT_TRUE(std::regex_match(line.substr(1, 23), kStamp)) << line;
            EXPECT_EQ(line.substr(24), c.expectedAfterStamp);
        }
        // After each call the logger keeps the printed line without its newline, the bare message
        // and the level's name.
        EXPECT_EQ(m_logger.LastOutString(), line);
        EXPECT_EQ(m_logger.LastMessages(), c.message);
        EXPECT_EQ(m_logger.LastLevel(), m_logger.GetLogLevel(c.level));
        // The same line was appended to the log file.
        const std::vector<std::string> fileLines = Lines(TempDir::Read(m_logger.m_logFile));
        ASSERT_FALSE(fileLines.empty());
        EXPECT_EQ(fileLines.back(), line);
    }
}

// An operation's entry trace as the macros write it: through the source
// file's own `log`, tagged with the file's base name (never its directories)
// and the line, the message being the operation's own signature.
namespace traced {
// The entry-trace macro writes through a logger named `log` found by ordinary lookup, so this one
// inside namespace traced is the one used.
Logger log;

std::string Operation(int count, const std::string& name)
{
    (void)count;
    (void)name;
    QUENDAR_LOG_ENTRY();
    return log.LastMessages();
}
}  // namespace traced

TEST_F(LoggerTest, EntryTraceNamesTheFunctionAndTheSourceFile)
{
    g_loglevel = "debug";
    traced::log.m_logFile = m_dir.Sub("traced.log");
    ::testing::internal::CaptureStdout();
    const std::string message = traced::Operation(3, "x");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The message carries the function's qualified name with its parameter types. The tag uses
    // only the file's base name, and the trace is logged at DEBUG.
    EXPECT_NE(message.find("traced::Operation(int, const std::string&)"), std::string::npos) << message;
    EXPECT_NE(out.find(" LoggerTest.cpp:"), std::string::npos) << out;
    EXPECT_EQ(out.find("/LoggerTest.cpp"), std::string::npos) << out;
    EXPECT_NE(out.find("| DEBUG : " + message + "\n"), std::string::npos) << out;

    // Like every Log line, the trace follows the level setting.
    g_loglevel = "info";
    ::testing::internal::CaptureStdout();
    // With the setting at "info", the DEBUG-level trace prints nothing.
    traced::Operation(3, "x");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LoggerTest, LogShowShapes)
{
    // LogShow lines have the same stamp and level shape as Log lines, but no file:line column.
    const std::vector<std::pair<int, std::string>> cases = {
        {ERROR, " | ERROR : boom 7"}, {INFO, " | INFO  : boom 7"}, {DEBUG, " | DEBUG : boom 7"}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        m_logger.LogShow(c.first, "boom %d", 7);
        std::string line = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        EXPECT_TRUE(std::regex_match(line.substr(1, 23), kStamp)) << line;
        EXPECT_EQ(line.substr(24), c.second);
    }
    ::testing::internal::CaptureStdout();
    m_logger.LogShow(NONE, "%s", "raw");
    // At NONE, LogShow also drops the stamp and prints only a space and the message.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " raw\n");
}

TEST_F(LoggerTest, LongMessagesAreCut)
{
    g_loglevel = "debug";
    const std::string huge(70000, 'x');
    struct Case {
        int level;
        size_t messageLength;
    };
    // Both the stored message and the printed line, stamp included, are cut to 65535 characters,
    // and the newline comes after the cut.
    for (const Case& c : std::vector<Case>{{NONE, 65535}, {INFO, 65535}}) {
        const std::string out = CaptureLog(c.level, "cut.cpp", 1, huge);
        EXPECT_EQ(m_logger.LastMessages().size(), c.messageLength);
        EXPECT_EQ(out.size(), 65535u + 1) << "a whole line is limited to 65,535 characters";
    }
}

TEST_F(LoggerTest, TextFromOutsideIsShownVisibly)
{
    // A process name, a command line or a tool's output in a message: on
    // the terminal and in the log file, nothing in it may change the
    // window's title, clear the screen or rewrite an earlier line.
    g_loglevel = "debug";
    struct Case {
        const char* name;
        int level;
        std::string message;
        std::string shown;  // the line after the tag
    };
    const std::vector<Case> cases = {
        {"window title", INFO, "comm \x1b]0;owned\x07 x", "comm \\x1b]0;owned\\x07 x"},
        {"screen clear", NONE, "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
        {"cursor up and erase", NONE, "a\x1b[1A\x1b[2KDry run: nothing would change",
         "a\\x1b[1A\\x1b[2KDry run: nothing would change"},
        {"carriage return", WARN, "ok\rgone", "ok\\x0dgone"},
        {"C1 next line and CSI", INFO, "a\xc2\x85" "b\xc2\x9b" "2J", "a\\u0085b\\u009b2J"},
        {"invalid UTF-8", NONE, "caf\xe9 \xff", "caf\\xe9 \\xff"},
        {"names in any script stay", INFO, "n\xc3\xa9ron \xe6\x97\xa5", "n\xc3\xa9ron \xe6\x97\xa5"},
        {"a tool's lines stay lines", NONE, "l1\n\x1b[2Jl2\tx", "l1\n\\x1b[2Jl2\tx"},
    };
    for (const Case& c : cases) {
        for (const bool show : {false, true}) {
            ::testing::internal::CaptureStdout();
            if (show) {
                m_logger.LogShow(c.level, "%s", c.message.c_str());
            } else {
                m_logger.Log(c.level, "o.cpp", 1, "%s", c.message.c_str());
            }
            const std::string out = ::testing::internal::GetCapturedStdout();
            const std::string logged = TempDir::Read(m_logger.m_logFile);
            ASSERT_GE(out.size(), c.shown.size() + 1) << c.name;
            EXPECT_EQ(out.substr(out.size() - c.shown.size() - 1), c.shown + "\n") << c.name << " shown " << show;
            ASSERT_GE(logged.size(), out.size()) << c.name;
            // The log file must end with exactly the text printed on stdout, and LastMessages
            // holds the escaped form.
            EXPECT_EQ(logged.substr(logged.size() - out.size()), out) << c.name << " logged " << show;
            EXPECT_EQ(m_logger.LastMessages(), c.shown) << c.name;
        }
    }
    const std::string logged = TempDir::Read(m_logger.m_logFile);
    EXPECT_EQ(PrintableLines(logged), logged) << "nothing in the log file but text and line ends";
}

TEST_F(LoggerTest, LongLineIsCutAtACharacter)
{
    g_loglevel = "debug";
    std::string names;
    // 30000 three-byte characters make 90000 bytes, well past the 65535 limit.
    for (int i = 0; i < 30000; i++) {
        names += "\xe6\x97\xa5";  // three bytes each, one character
    }
    // One of three shifts puts the limit inside a character, whatever the
    // length of the tag.
    for (const int level : {NONE, INFO}) {
        // With shifts of 0, 1 and 2 bytes, one case is bound to land the limit inside a character.
        // Dropping that partial character removes at most two bytes, so the length must fall
        // between 65533 and 65535.
        for (const size_t shift : {0, 1, 2}) {
            std::string out = CaptureLog(level, "cut.cpp", 1, std::string(shift, 'a') + names);
            ASSERT_EQ(out.back(), '\n');
            out.pop_back();
            EXPECT_LE(out.size(), 65535u);
            EXPECT_GE(out.size(), 65533u);
            EXPECT_TRUE(IsPrintableText(out)) << "the line ends with a whole character, level " << level << " shift "
                                              << shift;
        }
    }
}

TEST_F(LoggerTest, LogFileDirectoryIsCreated)
{
    // The intermediate directories a and b do not exist yet; the first write has to create them.
    m_logger.m_logFile = m_dir.Sub("a/b/quendar.log");
    ::testing::internal::CaptureStdout();
    m_logger.LogShow(NONE, "%s", "first");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(TempDir::Read(m_logger.m_logFile), " first\n");
}

TEST_F(LoggerTest, UnwritableLogFileStillPrints)
{
    // /dev/null is not a directory, so this path can never be created, yet the line must still
    // reach stdout.
    m_logger.m_logFile = "/dev/null/cannot/be";
    ::testing::internal::CaptureStdout();
    m_logger.LogShow(NONE, "%s", "still here");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " still here\n");
}

TEST_F(LoggerTest, ManyThreadsKeepLinesWhole)
{
    g_loglevel = "debug";
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    const std::string marker = "mt" + std::to_string(::getpid());
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < kLines; ++i) {
                // Payload lengths vary so torn writes would show.
                const std::string payload(static_cast<size_t>((t * 97 + i * 31) % 3000), static_cast<char>('a' + t));
                if (i % 2 == 0) {
                    m_logger.Log(INFO, "Threads.cpp", t, "%s t%d i%d %s end", marker.c_str(), t, i, payload.c_str());
                } else {
                    m_logger.LogShow(WARN, "%s t%d i%d %s end", marker.c_str(), t, i, payload.c_str());
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    // A header is either Log's (INFO, Threads.cpp with a one-digit line padded to 4) or LogShow's
    // (WARN, with no file column). A line whose header matches neither would reveal mixed writes.
    const std::regex head(" " + std::string(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})") +
                          R"( \| (?:         Threads.cpp:\d {4}\| INFO |WARN ) : )");
    for (const std::string& source : {out, TempDir::Read(m_logger.m_logFile)}) {
        std::map<int, int> perThread;
        for (const std::string& line : Lines(source)) {
            const size_t at = line.find(marker);
            ASSERT_NE(at, std::string::npos) << line.substr(0, 200);
            ASSERT_TRUE(std::regex_match(line.substr(0, at), head)) << line.substr(0, 200);
            int t = -1;
            int i = -1;
            int used = 0;
            const std::string tail = line.substr(at + marker.size());
            // %n records how many characters were consumed but is not counted, so a full match
            // returns 2.
            ASSERT_EQ(std::sscanf(tail.c_str(), " t%d i%d %n", &t, &i, &used), 2) << tail.substr(0, 100);
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kThreads);
            const std::string payload(static_cast<size_t>((t * 97 + i * 31) % 3000), static_cast<char>('a' + t));
            // An empty payload leaves "t0 i0  end". The " %n" skips both spaces, so only "end"
            // remains.
            EXPECT_EQ(tail.substr(static_cast<size_t>(used)), payload + (payload.empty() ? "end" : " end"));
            ++perThread[t];
        }
        // Every thread's 150 lines must be present and whole, both on stdout and in the file.
        ASSERT_EQ(perThread.size(), static_cast<size_t>(kThreads));
        for (const auto& count : perThread) {
            EXPECT_EQ(count.second, kLines) << "thread " << count.first;
        }
    }
}

TEST(LogTimeTest, MillisecondsArePaddedAndTruncated)
{
    // With TZ set to UTC and tzset called, local time equals UTC, so the expected texts are fixed.
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    // Microseconds are truncated to milliseconds rather than rounded: 5999 µs prints as .005.
    // Values below 100 ms are zero-padded to three digits.
    const std::vector<std::pair<struct timeval, std::string>> cases = {
        {{0, 5000}, "1970-01-01 00:00:00.005"},
        {{0, 5999}, "1970-01-01 00:00:00.005"},
        {{86399, 999999}, "1970-01-01 23:59:59.999"},
        {{1700000000, 120000}, "2023-11-14 22:13:20.120"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatLogLocalTime(c.first), c.second);
    }
    EXPECT_EQ(GetLogLocalTimeWithMs().size(), 23u);
}

TEST(LogWriteFileTest, AppendsWithNewlineAndSkipsUnopenable)
{
    TempDir dir;
    const std::string path = dir.Sub("w.log");
    // Each call appends its text plus a newline, so the empty call leaves a blank line between
    // "one" and "two".
    WriteFile("one", path);
    WriteFile("", path);
    WriteFile("two", path);
    EXPECT_EQ(TempDir::Read(path), "one\n\ntwo\n");
    // WriteFile does not create missing directories, so nothing is written, and the test expects
    // the read to return empty text.
    WriteFile("lost", dir.Sub("missing/dir/x.log"));
    EXPECT_EQ(TempDir::Read(dir.Sub("missing/dir/x.log")), "");
}

}  // namespace
