/*
 * Checks three text helpers. ParseCpuList reads comma-separated CPU numbers and ranges into
 * CpuListText. AffinityListText writes a CPU set back in that form. IsKeywordText accepts plain
 * characters only. The parse cases pin down where the parser stops: ranges read before the first
 * fault are kept, fault says what kind of fault it is, and item holds the offending text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CpuList.h"
#include "KeywordText.h"

namespace {

using Fault = CpuListText::Fault;
using Ranges = std::vector<std::pair<long, long>>;

// Every CPU list the tools have been given, good and bad: the parser reads
// the items up to the first fault and names that item.
TEST(CpuListTest, ParsesItemsUpToTheFirstFault)
{
    struct Case {
        std::string text;
        Ranges ranges;
        Fault fault;
        std::string item;
    };
    // Leading zeros read as decimal ("007" is 7), and duplicates and unsorted items are kept as
    // given. An empty item from a stray comma faults with an empty item string. Signs, spaces,
    // hex, shell text and an eleven-digit number are refused whole even with no digit limit given,
    // while nine digits are read.
    const std::vector<Case> cases = {
        {"0", {{0, 0}}, Fault::None, ""},
        {"0-3", {{0, 3}}, Fault::None, ""},
        {"0,2-3", {{0, 0}, {2, 3}}, Fault::None, ""},
        {"0-3,8", {{0, 3}, {8, 8}}, Fault::None, ""},
        {"10-20,30,31", {{10, 20}, {30, 30}, {31, 31}}, Fault::None, ""},
        {"5-5", {{5, 5}}, Fault::None, ""},
        {"8,1,1", {{8, 8}, {1, 1}, {1, 1}}, Fault::None, ""},
        {"0-63", {{0, 63}}, Fault::None, ""},
        {"007", {{7, 7}}, Fault::None, ""},
        {"999999999", {{999999999, 999999999}}, Fault::None, ""},
        {"", {}, Fault::Empty, ""},
        {"a", {}, Fault::NotAnItem, "a"},
        {"1,a", {{1, 1}}, Fault::NotAnItem, "a"},
        {"0,", {{0, 0}}, Fault::NotAnItem, ""},
        {",0", {}, Fault::NotAnItem, ""},
        {"1,,2", {{1, 1}}, Fault::NotAnItem, ""},
        {"1-", {}, Fault::NotAnItem, "1-"},
        {"-", {}, Fault::NotAnItem, "-"},
        {"-1", {}, Fault::NotAnItem, "-1"},
        {"-2", {}, Fault::NotAnItem, "-2"},
        {"0--3", {}, Fault::NotAnItem, "0--3"},
        {"1-2-3", {}, Fault::NotAnItem, "1-2-3"},
        {" 1", {}, Fault::NotAnItem, " 1"},
        {"0 1", {}, Fault::NotAnItem, "0 1"},
        {"+1", {}, Fault::NotAnItem, "+1"},
        {"0x3", {}, Fault::NotAnItem, "0x3"},
        {"0;id", {}, Fault::NotAnItem, "0;id"},
        {"$(id)", {}, Fault::NotAnItem, "$(id)"},
        {"0-3\nid", {}, Fault::NotAnItem, "0-3\nid"},
        {"99999999999", {}, Fault::NotAnItem, "99999999999"},
        {"3-1", {}, Fault::Backwards, "3-1"},
        {"0-2,5-4,9", {{0, 2}}, Fault::Backwards, "5-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("list: [" + c.text + "]");
        const CpuListText list = ParseCpuList(c.text);
        EXPECT_EQ(list.ranges, c.ranges);
        EXPECT_EQ(list.fault, c.fault);
        EXPECT_EQ(list.item, c.item);
        // Ok() is true exactly when fault is None.
        EXPECT_EQ(list.Ok(), c.fault == Fault::None);
    }
}

TEST(CpuListTest, DigitLimitIsTheCallers)
{
    // Each text exceeds the digit limit paired with it. With that limit it faults, and without one
    // the same text parses. In "0-1234567" the limit applies to each bound.
    const std::vector<std::pair<std::string, size_t>> refused = {{"1234567", 6}, {"0-1234567", 6}, {"10", 1}};
    for (const auto& c : refused) {
        EXPECT_EQ(ParseCpuList(c.first, c.second).fault, Fault::NotAnItem) << c.first;
        EXPECT_TRUE(ParseCpuList(c.first).Ok()) << c.first;
    }
    // Six digits under a limit of six pass, so the limit is inclusive.
    EXPECT_EQ(ParseCpuList("123456", 6).ranges, (Ranges{{123456, 123456}}));
}

TEST(CpuListTest, AffinityListIsWrittenAsTasksetWritesIt)
{
    // Three or more consecutive CPUs collapse to a range, while a run of two stays as two items,
    // as 0,1 and 7,8 show. An empty set gives "".
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{}, ""},
        {{0}, "0"},
        {{0, 1}, "0,1"},
        {{0, 1, 2}, "0-2"},
        {{0, 1, 2, 3, 8, 10, 11}, "0-3,8,10,11"},
        {{1, 3, 5}, "1,3,5"},
        {{0, 1, 3, 4, 5, 7, 8}, "0,1,3-5,7,8"},
        {{62, 63, 64, 65}, "62-65"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AffinityListText(c.first), c.second) << c.second;
    }
}

TEST(KeywordTextTest, OnlyPlainCharacters)
{
    // Letters, digits, underscore, dot and hyphen pass at any length, the empty string and ".."
    // included. Whitespace, slashes, shell characters, quotes, non-ASCII bytes and a NUL are
    // refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},          {"ci", true},        {"run_2.b-c", true}, {"ABC123", true},   {"z9Z0", true},
        {std::string(300, 'k'), true},             {"a b", false},      {"a/b", false},     {"$(id)", false},
        {"`id`", false},     {"a;b", false},      {"x'y", false},      {"\xc3\xa9", false}, {"a\nb", false},
        {"a\tb", false},     {"a*", false},       {"..", true},        {"a+b", false},      {std::string(1, '\0'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsKeywordText(c.first), c.second) << "[" << c.first << "]";
    }
}

}  // namespace
