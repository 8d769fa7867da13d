/*
 * Runs real programs through RunChild to check that it feeds standard input and keeps standard
 * output and error apart. It also checks that only the given arguments and environment reach the
 * child, and that a child is ended once it passes an output bound or a deadline. In ChildResult,
 * status is the exit code, or -1 when the child was ended or killed; flags and a failure text say
 * why.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

TEST(ChildProcess, FeedsInputAndKeepsBothOutputsApart)
{
    // Arguments start with argv[0]; the empty list is the environment, and the last string is
    // standard input.
    ChildResult r = RunChild("/bin/sh", {"sh", "-c", "cat; echo oops >&2; exit 3"}, {}, "line one\nline two");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "line one\nline two");
    EXPECT_EQ(r.err, "oops\n");
}

TEST(ChildProcess, LargeInputAndOutputDoNotBlockEachOther)
{
    // More than a pipe holds in both directions at once.
    std::string input(1 << 20, 'x');
    // cat writes as it reads, so RunChild must drain output while it is still writing input.
    ChildResult r = RunChild("/bin/cat", {"cat"}, {}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), input.size());
    EXPECT_EQ(r.out, input);
}

TEST(ChildProcess, TheChildGetsExactlyTheEnvironmentAndArgumentsGiven)
{
    // Under sh -c the words after the script become $0 and $1. "$(id)" arriving unexpanded shows
    // that no shell stands between RunChild and the program.
    ChildResult r = RunChild("/bin/sh", {"sh", "-c", "printf '%s|%s|%s' \"$0\" \"$1\" \"$ONLY\"; env | wc -l", "a b", "$(id)"},
                             {"ONLY=this"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('|', r.out.find('|') + 1)), "a b|$(id)");
    EXPECT_NE(r.out.find("|this"), std::string::npos) << r.out;
}

TEST(ChildProcess, AnEndlessOutputEndsTheChildAtTheBound)
{
    ChildLimits limits;
    limits.maxOut = 100000;
    // yes never ends by itself, so only the 100000-byte bound stops it.
    ChildResult r = RunChild("/usr/bin/yes", {"yes", "answer"}, {}, "", limits);
    EXPECT_TRUE(r.outTooLarge);
    EXPECT_FALSE(r.deadlinePassed);
    EXPECT_EQ(r.status, -1);
    EXPECT_LE(r.out.size(), limits.maxOut);
    // Up to the bound the output is taken as is.
    ChildResult small = RunChild("/bin/sh", {"sh", "-c", "printf 12345"}, {}, "", limits);
    EXPECT_FALSE(small.outTooLarge);
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.out, "12345");
}

TEST(ChildProcess, AChildStillRunningAtTheDeadlineIsEnded)
{
    ChildLimits limits;
    limits.hasDeadline = true;
    // deadline is a point on the steady clock, not a duration.
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Writes a little, then would wait far longer than any test runs.
    ChildResult r = RunChild("/bin/sh", {"sh", "-c", "printf drip; exec sleep 3600"}, {}, "", limits);
    EXPECT_TRUE(r.deadlinePassed);
    EXPECT_FALSE(r.outTooLarge);
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.failure, "");
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
    ChildResult quick = RunChild("/bin/sh", {"sh", "-c", "printf done"}, {}, "", limits);
    EXPECT_FALSE(quick.deadlinePassed);
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(quick.out, "done");
}

TEST(ChildProcess, ErrorOutputIsKeptOnlyUpToItsBound)
{
    ChildLimits limits;
    limits.maxErr = 10;
    ChildResult r = RunChild("/bin/sh", {"sh", "-c", "printf 0123456789abcdef >&2; printf out"}, {}, "", limits);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "0123456789");
    EXPECT_EQ(r.out, "out");
}

TEST(ChildProcess, AProgramThatCannotRunFails)
{
    ChildResult r = RunChild("/nonexistent/curl", {"curl"}, {}, "data");
    EXPECT_NE(r.status, 0);
    // The shell sends itself signal 9, so there is no exit code: status is -1 and failure names
    // the signal.
    ChildResult killed = RunChild("/bin/sh", {"sh", "-c", "kill -9 $$"}, {}, "");
    EXPECT_EQ(killed.status, -1);
    EXPECT_NE(killed.failure.find("signal 9"), std::string::npos) << killed.failure;
}

}  // namespace
