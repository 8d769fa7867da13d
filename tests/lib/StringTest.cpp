/*
 * Checks the String helper's splitting, substring lookup, keyword filtering, formatting, joining,
 * argv rewriting and column layout. Most tests run a table of inputs through one method and
 * compare each result with the expected text. A single file-scope String instance serves every
 * test. Many cases pin edge behaviour: empty input, indexes out of range or at the integer
 * extremes, unclosed quotes, a 65535-character cut, and text wider than its column.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "String.h"

namespace {

using Strings = std::vector<std::string>;

// Shared by every test below.
String s;

// The results differ by separator. A comma keeps an inner empty piece ("a,,b," gives a, "", b) but
// drops the trailing one. Runs of spaces give no empty pieces. An empty text gives no pieces, and
// "," gives one empty piece.
TEST(StringSplitTest, SingleSeparator)
{
    struct Case {
        std::string text;
        char split;
        Strings pieces;
    };
    const std::vector<Case> cases = {
        {"a,,b,", ',', {"a", "", "b"}},
        {"  a  b ", ' ', {"a", "b"}},
        {"", ',', {}},
        {",", ',', {""}},
        {"abc", ',', {"abc"}},
        {"l1\nl2\n\nl4", '\n', {"l1", "l2", "", "l4"}},
    };
    for (const Case& c : cases) {
        Strings pieces;
        s.StringSplit(c.text, c.split, pieces);
        EXPECT_EQ(pieces, c.pieces) << "'" << c.text << "'";
    }
}

// Pieces are appended after what the vector already holds; it is not cleared first.
TEST(StringSplitTest, AppendsToTheVector)
{
    Strings pieces = {"old"};
    s.StringSplit("x;y", ';', pieces);
    EXPECT_EQ(pieces, (Strings{"old", "x", "y"}));
}

// The text is split by each separator in turn, and the pieces are flattened in text order.
TEST(StringSplitTest, MultiLevel)
{
    struct Case {
        std::string text;
        std::vector<char> splits;
        Strings pieces;
    };
    const std::vector<Case> cases = {
        {"a:1;b:2", {';', ':'}, {"a", "1", "b", "2"}},
        {"a:1;b:2", {';'}, {"a:1", "b:2"}},
        {"a=1,2;b=3", {';', '=', ','}, {"a", "1", "2", "b", "3"}},
        {"", {';', ':'}, {}},
    };
    for (const Case& c : cases) {
        Strings pieces;
        s.StringSplit(c.text, c.splits, pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// Positions are one-based from the front, and negative ones count from the back. Zero, any
// position past the piece count, and both integer extremes give "".
TEST(StringSplitTest, SubStrings)
{
    struct Case {
        std::string text;
        int number;
        std::string piece;
    };
    const std::vector<Case> cases = {
        {"x y z", 1, "x"}, {"x y z", -1, "z"}, {"x y z", 3, "z"}, {"x y z", -3, "x"},
        {"x y z", 4, ""},  {"x y z", 0, ""},   {"x y z", -4, ""}, {"", 1, ""},
        // The extremes are outside the pieces too (no overflow counting back).
        {"x y z", INT_MAX, ""}, {"x y z", INT_MIN, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.GetSplitSubStr(c.text, c.number, ' '), c.piece) << c.number;
    }
    // Positions count over the flattened pieces: "a:1;b:2" splits into a, 1, b, 2, so 3 is "b" and
    // -1 is "2".
    EXPECT_EQ(s.GetSplitSubStrWithMultiSplit("a:1;b:2", 3, {';', ':'}), "b");
    EXPECT_EQ(s.GetSplitSubStrWithMultiSplit("a:1;b:2", -1, {';', ':'}), "2");
    EXPECT_EQ(s.GetSplitSubStrWithMultiSplit("a:1;b:2", 5, {';', ':'}), "");
}

// Quotes group words and are removed. Text next to a quote joins it: ab"x y" gives "abx y". An
// empty quoted pair gives no word, and an unclosed quote runs to the end of the text.
TEST(StringSplitTest, CommandLineWords)
{
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"run \"a b\" 'z'", {"run", "a b", "z"}},
        {"ab\"x y\"", {"abx y"}},
        {"", {}},
        {"   ", {}},
        {"a  b", {"a", "b"}},
        {"\"\" x", {"x"}},
        {"'mixed\" end", {"mixed", "end"}},
        {"\"open to the end", {"open to the end"}},
        {"A=1 B='two words' C=3", {"A=1", "B=two words", "C=3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.GetVecorBySplitStr(c.first), c.second) << c.first;
    }
}

// With a separator, or against a vector, only whole pieces match: "b" is not found in "a,bc,d".
// Against a word list, every word must be present, and an empty list always matches.
TEST(StringCheckTest, Finds)
{
    EXPECT_TRUE(s.CheckSub(std::string("hello world"), std::string("lo w")));
    EXPECT_FALSE(s.CheckSub(std::string("hello"), std::string("world")));
    EXPECT_TRUE(s.CheckSub("a,bc,d", "bc", ','));
    EXPECT_FALSE(s.CheckSub("a,bc,d", "b", ','));
    EXPECT_TRUE(s.CheckSub(Strings{"x", "yy"}, "yy"));
    EXPECT_FALSE(s.CheckSub(Strings{"x", "yy"}, "y"));
    EXPECT_TRUE(s.CheckSub("cpu cycles", Strings{"cpu", "cycles"}));
    EXPECT_FALSE(s.CheckSub("cpu cycles", Strings{"cpu", "instructions"}));
    EXPECT_TRUE(s.CheckSub("anything", Strings{}));
    EXPECT_TRUE(s.CheckSub("braced list", {"braced", "list"}));
}

// CheckEmpty is true only for a vector holding exactly one empty string. The prefix check does no
// trimming, and an empty prefix always matches.
TEST(StringCheckTest, EmptyAndStart)
{
    const std::vector<std::pair<Strings, bool>> empties = {
        {{""}, true}, {{}, false}, {{"", ""}, false}, {{"x"}, false}};
    for (const auto& c : empties) {
        EXPECT_EQ(s.CheckEmpty(c.first), c.second) << c.first.size();
    }
    EXPECT_TRUE(s.CheckStartsWiteStr("#comment", "#"));
    EXPECT_TRUE(s.CheckStartsWiteStr("abc", ""));
    EXPECT_FALSE(s.CheckStartsWiteStr("ab", "abc"));
    EXPECT_FALSE(s.CheckStartsWiteStr(" #", "#"));
}

// A line is kept when it holds every include word and no exclude word. An exclude list of one
// empty string excludes nothing, but an empty exclude list yields no lines. An empty include list
// keeps every line. The count and the first line must agree with the full list.
TEST(StringCheckTest, MultiLineKeywords)
{
    const std::string text = "cpu0 busy idle\ncpu1 busy\nmem free\ncpu2 idle busy";
    struct Case {
        Strings include;
        Strings exclude;
        Strings lines;
    };
    const std::vector<Case> cases = {
        {{"busy"}, {""}, {"cpu0 busy idle", "cpu1 busy", "cpu2 idle busy"}},
        {{"busy", "cpu"}, {"idle"}, {"cpu1 busy"}},
        {{"busy"}, {"idle", "cpu2"}, {"cpu0 busy idle", "cpu1 busy"}},
        {{"busy"}, {}, {}},
        {{"nothing"}, {""}, {}},
        {{}, {""}, {"cpu0 busy idle", "cpu1 busy", "mem free", "cpu2 idle busy"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.GetMultiLineKeywordAll(text, c.include, c.exclude), c.lines);
        EXPECT_EQ(s.MultiLineCheckSub(text, c.include, c.exclude), static_cast<int>(c.lines.size()));
        EXPECT_EQ(s.GetMultiLineKeyword(text, c.include, c.exclude), c.lines.empty() ? "" : c.lines.front());
    }
}

TEST(StringBuildTest, FormatAndCut)
{
    // Output is cut to 65535 characters.
    EXPECT_EQ(s.GetCFormatStr("%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
    EXPECT_EQ(s.GetCFormatStr("%s", std::string(70000, 'y').c_str()).size(), 65535u);
    EXPECT_EQ(s.GetCFormatStr("%s", ""), "");
}

// Only spaces are trimmed; tabs and newlines stay. A text of spaces alone comes back unchanged.
TEST(StringBuildTest, RemoveSpaceBothEnd)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b  ", "a b"}, {"   ", "   "}, {"", ""}, {"\ta\n", "\ta\n"}, {" x", "x"}};
    for (const auto& c : cases) {
        EXPECT_EQ(s.RemoveSpaceBothEnd(c.first), c.second) << "'" << c.first << "'";
    }
}

// Times 0 means replace everywhere. A shrinking replacement repeats until no match is left, so
// "aaaa" ends as "a". A replacement that contains the old text is applied once per occurrence, as
// "abab" doubling shows. An empty old text changes nothing.
TEST(StringBuildTest, ReplaceSub)
{
    struct Case {
        std::string text, oldSub, newSub;
        int times;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a.b.c", ".", "/", 0, "a/b/c"},
        {"a.b.c", ".", "/", 1, "a/b.c"},
        {"aaaa", "aa", "a", 0, "a"},
        {"x", "x", "xx", 0, "xx"},
        {"abab", "ab", "abab", 0, "abababab"},
        {"none", "z", "y", 0, "none"},
        {"abc", "", "z", 0, "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.ReplaceSub(c.text, c.oldSub, c.newSub, c.times), c.result) << c.text;
    }
}

// GetListStr puts a space before each item. transferVectoStr joins with single spaces and trims
// the ends of the result.
TEST(StringBuildTest, Joins)
{
    EXPECT_EQ(s.GetListStr({"a", "b"}), " a b");
    EXPECT_EQ(s.GetListStr({}), "");
    EXPECT_EQ(s.transferVectoStr({"a", "b", "c"}), "a b c");
    EXPECT_EQ(s.transferVectoStr({" a", "b "}), "a b");
    EXPECT_EQ(s.transferVectoStr({}), "");
}

// An argument holding a space is wrapped in single quotes. A quoted first argument gets a leading
// space. The count-taking and null-terminated overloads must build the same line.
TEST(StringBuildTest, InputParams)
{
    struct Case {
        Strings args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"prog", "-e", "ls -l"}, "prog -e 'ls -l'"},
        {{"prog"}, "prog"},
        {{"my prog", "x"}, " 'my prog' x"},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<char>> storage;
        std::vector<char*> argv;
        for (const std::string& a : c.args) {
            storage.emplace_back(a.begin(), a.end());
            storage.back().push_back('\0');
        }
        // Pointers are taken only once storage has stopped growing, so none of them refers to a
        // buffer that has moved.
        for (auto& a : storage) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(s.GetInputParams(static_cast<int>(c.args.size()), argv.data()), c.line);
        EXPECT_EQ(s.GetInputParams(argv.data()), c.line);
    }
}

TEST(StringBuildTest, Argv)
{
    char a0[] = "tool";
    char a1[] = "-x";
    char a2[] = "keep";
    char a3[] = "-y";
    char* input[] = {a0, a1, a2, a3, nullptr};
    char buffers[8][32];
    char* output[8];
    for (int i = 0; i < 8; ++i) {
        output[i] = buffers[i];
    }
    // The call puts "newtool" in place of the program name, drops -x and -y, and appends "--add"
    // and "one" as separate words. The words are written into the caller's 32-byte buffers, and
    // the list ends with a null pointer.
    char** built = s.GetArgv(4, input, output, "newtool", "-x -y", "--add one");
    Strings got;
    for (int i = 0; built[i] != nullptr; ++i) {
        got.push_back(built[i]);
    }
    EXPECT_EQ(got, (Strings{"newtool", "keep", "--add", "one"}));

    // The output pointers are reset so the second call starts from the same buffers, whatever the
    // first call left in the array.
    for (int i = 0; i < 8; ++i) {
        output[i] = buffers[i];
    }
    built = s.GetArgv(input, output, "z");
    got.clear();
    for (int i = 0; built[i] != nullptr; ++i) {
        got.push_back(built[i]);
    }
    EXPECT_EQ(got, (Strings{"tool", "-x", "keep", "-y", "z"}));
}

// Centering puts the odd fill character on the right, as in "--ab---". A text wider than the width
// comes back unchanged, and an unknown type gives "". The vector form pads each item to width
// divided by item count: 9 / 2 = 4, giving "   a" and "  bb".
TEST(StringLayoutTest, FormatLen)
{
    struct Case {
        std::string text;
        int len;
        std::string type;
        char fill;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"ab", 7, "center", '-', "--ab---"},
        {"abcdef", 3, "center", '-', "abcdef"},
        {"abcdef", 3, "left", ' ', "abcdef"},
        {"ab", 5, "left", '.', "ab..."},
        {"ab", 5, "right", ' ', "   ab"},
        {"ab", 5, "middle", ' ', ""},
        {"", 3, "center", '#', "###"},
        {"abc", 4, "center", '*', "abc*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.FormatLen(c.text, c.len, c.type, c.fill), c.result) << c.text << " " << c.type;
    }
    EXPECT_EQ(s.FormatLen(Strings{"a", "bb"}, 9, "right", ' '), "   a  bb");
    EXPECT_EQ(s.FormatLen(Strings{}, 9, "right", ' '), "");
}

// Lines of the two texts are paired, the left padded to 4 and the right to 3, joined by "|", and
// each row ends with a newline. The shorter side is filled with blanks. A left line wider than 4
// is not cut.
TEST(StringLayoutTest, ParseToOneLine)
{
    struct Case {
        std::string left, right;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a\nbb", "x\ny", "a   |x  \nbb  |y  \n"},
        {"a\nb\nc", "x", "a   |x  \nb   |   \nc   |   \n"},
        {"", "x", "    |x  \n"},
        {"", "", ""},
        {"toolong", "r", "toolong|r  \n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.ParseToOneLine(c.left, c.right, 4, 3, '\n', "|"), c.result) << c.left;
    }
}

}  // namespace
