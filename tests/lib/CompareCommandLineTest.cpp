// The comparisons' command line: runs alone and groups of runs, the base
// first, and one line for what does not read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompareCommandLine.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

// Each case lists the arguments after the program name, with the expected parse. Groups come in
// the order given, and each bare run is its own group. The defaults are json false, output empty
// and minChangePercent 5.
TEST(CompareCommandLineTest, RunsAloneAndGroupsReadInOrder)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Groups groups;
        bool json;
        std::string output;
        double minChange;
    };
    // The same run may stand in two groups. Only a repeat inside one group is refused, as the next
    // test shows.
    const std::vector<Case> cases = {
        {"two runs, as always", {"a", "b"}, {{"a"}, {"b"}}, false, "", 5},
        {"three runs, each its own group", {"a", "b", "c", "--json"}, {{"a"}, {"b"}, {"c"}}, true, "", 5},
        {"two groups", {"--group", "a", "b", "c", "--group", "d", "e", "f"}, {{"a", "b", "c"}, {"d", "e", "f"}},
         false, "", 5},
        {"a run alone, then a group", {"a", "--group", "b", "c"}, {{"a"}, {"b", "c"}}, false, "", 5},
        // An option ends a group: a run after it stands alone.
        {"a group ended by an option", {"--group", "a", "b", "--json", "c"}, {{"a", "b"}, {"c"}}, true, "", 5},
        {"options anywhere", {"-o", "out.json", "--group", "a", "b", "--min-change", "2.5", "--group", "c", "d"},
         {{"a", "b"}, {"c", "d"}}, false, "out.json", 2.5},
        {"a threshold of 0", {"a", "b", "--min-change", "0"}, {{"a"}, {"b"}}, false, "", 0},
        {"the same run in two groups", {"--group", "a", "b", "--group", "a", "c"}, {{"a", "b"}, {"a", "c"}}, false,
         "", 5},
        {"one run alone", {"a"}, {{"a"}}, false, "", 5},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure in this loop with the case's name.
        SCOPED_TRACE(c.what);
        CompareCommandLine line;
        std::string error;
        ASSERT_TRUE(ParseCompareCommandLine(c.args, line, error)) << error;
        EXPECT_EQ(line.groups, c.groups);
        EXPECT_EQ(line.json, c.json);
        EXPECT_EQ(line.output, c.output);
        // Compared as exact doubles; 2.5, 5 and 0 are exactly representable, so no tolerance is
        // needed.
        EXPECT_EQ(line.minChangePercent, c.minChange);
    }
}

// Every case must fail. Its error must contain the given text, stay on one line and hold no raw
// escape byte.
TEST(CompareCommandLineTest, WhatDoesNotReadIsRefusedWithOneLine)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string said;  // in the line
    };
    // The bound for --min-change runs from 0 to 1000, and nan, inf and trailing text are refused.
    // Duplicates are matched after normalising paths: 'a' and 'a/' match, as do 'runs/a' and
    // './runs/a'. The message quotes the second spelling with its group number counted from 1. A
    // bare run counts as a group, so after 'x' the group is number 2.
    const std::vector<Case> cases = {
        {"an unknown option", {"a", "b", "--bogus"}, "unknown option '--bogus'"},
        {"a group without runs", {"--group", "--json", "a"}, "--group takes one run or more"},
        {"a group at the end", {"a", "--group"}, "--group takes one run or more"},
        {"-o without a file", {"a", "b", "-o"}, "-o takes one FILE"},
        {"-o twice", {"a", "b", "-o", "x", "-o", "y"}, "-o takes one FILE, once"},
        {"--min-change without a value", {"a", "b", "--min-change"}, "--min-change takes one PERCENT"},
        {"--min-change twice", {"a", "b", "--min-change", "3", "--min-change", "4"}, "once"},
        {"--min-change below 0", {"a", "b", "--min-change", "-1"}, "not '-1'"},
        {"--min-change past its bound", {"a", "b", "--min-change", "1000.5"}, "from 0 to 1000"},
        {"--min-change not a number", {"a", "b", "--min-change", "5%"}, "not '5%'"},
        {"--min-change of nan", {"a", "b", "--min-change", "nan"}, "not 'nan'"},
        {"--min-change of infinity", {"a", "b", "--min-change", "inf"}, "not 'inf'"},
        {"a run twice in a group", {"--group", "a", "b", "a/"}, "group 1 names 'a/' twice"},
        {"a run twice, written otherwise", {"x", "--group", "runs/a", "./runs/a"}, "group 2 names './runs/a' twice"},
        {"control bytes in an option", {"a", "--\x1b[31m"}, "'--\\x1b[31m'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompareCommandLine line;
        std::string error;
        EXPECT_FALSE(ParseCompareCommandLine(c.args, line, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // The option's escape byte must be written as the text \x1b in the message, never passed
        // through raw.
        EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    }
}

TEST(CompareCommandLineTest, RunsAreCountedOverEveryGroup)
{
    CompareCommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCompareCommandLine({"a", "--group", "b", "c", "d"}, line, error)) << error;
    // RunCount sums over every group: one run alone plus three in the group gives 4.
    EXPECT_EQ(RunCount(line), 4u);
}

}  // namespace
