/*
 * Table tests for InputCheck's validators of user-supplied words (whole numbers within bounds, CPU
 * lists and keywords) and for ShellQuote, which is checked by passing quoted text through a real
 * shell.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "InputCheck.h"
#include "RunCommand.h"

namespace {

TEST(InputCheckTest, WholeNumber)
{
    struct Case {
        std::string text;
        long long low;
        long long high;
        bool ok;
        int value;
    };
    // Bounds are inclusive at both ends, and only plain decimal digits are accepted. Leading zeros
    // as in 007 pass, but a sign, a blank, a point, an exponent or a 0x prefix fails. -1 fails
    // even though it lies within -5..10.
    const Case cases[] = {
        {"5", 1, 10, true, 5},
        {"1", 1, 10, true, 1},
        {"10", 1, 10, true, 10},
        {"007", 1, 10, true, 7},
        {"2147483647", 1, INT_MAX, true, INT_MAX},
        // Out of range, at either end and past what an int holds.
        {"0", 1, 10, false, 0},
        {"11", 1, 10, false, 0},
        {"2147483648", 1, INT_MAX, false, 0},
        {"99999999999999999999999", 1, INT_MAX, false, 0},
        // Only the whole word counts: no part of it is taken.
        {"10abc", 1, 100, false, 0},
        {"1e3", 1, 10000, false, 0},
        {"1.5", 1, 10, false, 0},
        {"12 ", 1, 100, false, 0},
        {" 12", 1, 100, false, 0},
        {"+7", 1, 10, false, 0},
        {"-1", -5, 10, false, 0},
        {"0x10", 1, 100, false, 0},
        {"", 1, 10, false, 0},
        {"abc", 1, 10, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: [" + c.text + "]");
        // 12345 is a sentinel: on failure value must come back untouched, and on success it holds
        // the parsed number.
        int value = 12345;
        EXPECT_EQ(InputCheck::WholeNumber(c.text, c.low, c.high, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 12345);
    }
}

TEST(InputCheckTest, CpuList)
{
    struct Case {
        std::string text;
        int coreCount;
        bool ok;
    };
    // Entries are numbers or ascending ranges joined by single commas, each below coreCount. 1-1
    // is allowed but 3-1 is not. With a coreCount of 0 the list 0-63 passes, so here zero sets no
    // upper bound.
    const Case cases[] = {
        {"0", 4, true},        {"0-3", 4, true},       {"0,2-3", 4, true},   {"1-1", 4, true},
        {"0-63", 0, true},     {"4", 4, false},        {"0-4", 4, false},    {"3-1", 4, false},
        {"", 4, false},        {"0,", 4, false},       {",0", 4, false},     {"0--3", 4, false},
        {"0-1-2", 4, false},   {"-1", 4, false},       {"0 1", 4, false},    {"0;id", 4, false},
        {"$(id)", 4, false},   {"0-3\nid", 4, false},  {"a", 4, false},      {"+1", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("list: [" + c.text + "] cores " + std::to_string(c.coreCount));
        std::string reason;
        EXPECT_EQ(InputCheck::IsCpuList(c.text, c.coreCount, reason), c.ok);
        // reason is empty exactly when the list is accepted, so every rejection must say why.
        EXPECT_EQ(reason.empty(), c.ok);
    }
}

TEST(InputCheckTest, Keyword)
{
    // The empty string counts as a keyword. ASCII letters, digits, underscore, dot and hyphen
    // pass, while blanks, slashes, shell characters, quotes, non-ASCII bytes and newlines fail.
    for (const std::string ok : {"", "ci", "run_2.b-c", "ABC123"}) {
        EXPECT_TRUE(InputCheck::IsKeyword(ok)) << ok;
    }
    for (const std::string bad : {"a b", "a/b", "$(id)", "`id`", "a;b", "x'y", "\xc3\xa9", "a\nb"}) {
        EXPECT_FALSE(InputCheck::IsKeyword(bad)) << bad;
    }
}

// A quoted text must reach a program as exactly one argument, unchanged.
TEST(InputCheckTest, ShellQuoteSurvivesTheShell)
{
    for (const std::string text : {"plain", "two words", "it's", "'", "$(id) `id` $HOME", "a\\b\"c", "", "x\ny"}) {
        // printf writes each argument followed by |, so one argument yields text|. Had "two words"
        // split, the output would be two|words|, and the empty string must still give a lone |.
        const CommandResult result = RunCommand("printf '%s|' " + InputCheck::ShellQuote(text));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, text + "|") << text;
    }
}

}  // namespace
