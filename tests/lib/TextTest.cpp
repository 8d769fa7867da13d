/*
 * Checks the Text helpers through tables of cases: alignment names and padding, placing two texts
 * side by side row by row, picking split pieces counted from either end, the length cap of Format,
 * trimming named blanks and joining parts. Each case's expected string spells out the exact
 * spacing. A change to a padding rule or to where a separator goes therefore shows up as a string
 * mismatch that names the case.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "Text.h"

namespace {

using Strings = std::vector<std::string>;

TEST(TextLayoutTest, AlignmentsByNameAndPadding)
{
    // Names match exactly and case-sensitively; anything else, the empty string included, gives
    // nullopt.
    EXPECT_EQ(Text::AlignNamed("left"), Text::Align::Left);
    EXPECT_EQ(Text::AlignNamed("right"), Text::Align::Right);
    EXPECT_EQ(Text::AlignNamed("center"), Text::Align::Center);
    for (const char* unknown : {"", "Left", "centre", "middle"}) {
        EXPECT_EQ(Text::AlignNamed(unknown), std::nullopt) << unknown;
    }
    struct Case {
        std::string text;
        int width;
        Text::Align align;
        char fill;
        std::string padded;
    };
    // Centering puts the odd fill on the right: "ab" in 7 leaves 5 fill, 2 before and 3 after,
    // while in 6 it splits 2 and 2. A width below the text's length, a negative one included,
    // returns the text unchanged.
    const std::vector<Case> cases = {
        {"ab", 7, Text::Align::Center, '-', "--ab---"},
        {"ab", 6, Text::Align::Center, '-', "--ab--"},
        {"ab", 5, Text::Align::Left, '.', "ab..."},
        {"ab", 5, Text::Align::Right, ' ', "   ab"},
        // Report cells never lose digits: a longer text stays whole.
        {"abcdef", 3, Text::Align::Center, '-', "abcdef"},
        {"abcdef", 3, Text::Align::Right, ' ', "abcdef"},
        {"x", -4, Text::Align::Center, '-', "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Pad(c.text, c.width, c.align, c.fill), c.padded) << c.text << " to " << c.width;
        // appended, it leaves what the text held before alone
        std::string appended = "|x ";
        Text::AppendPadded(appended, c.text, c.width, c.align, c.fill);
        EXPECT_EQ(appended, "|x " + c.padded) << c.text << " to " << c.width;
    }
}

TEST(TextLayoutTest, SideBySideRows)
{
    struct Case {
        const char* what;
        std::string left;
        std::string right;
        char separator;
        std::string joined;
    };
    // Called below with a left width of 5, a right width of 4 and "| " between: "ab" becomes "ab
    // ", then "| ", then "x   ". A missing row on the shorter side is all fill, a trailing
    // separator opens no extra row, an empty middle row is kept, and an overlong row is written
    // whole without padding. Each output row ends with the separator character, which is why the
    // space-separated case ends in spaces and not a newline.
    const std::vector<Case> cases = {
        {"rows padded, the shorter side one space", "ab\ncd\n", "x\n", '\n', "ab   | x   \ncd   |     \n"},
        {"the right side longer", "a", "x\ny\nz", '\n', "a    | x   \n     | y   \n     | z   \n"},
        {"an empty row kept", "a\n\nb", "", '\n', "a    |     \n     |     \nb    |     \n"},
        {"a row longer than its side", "abcdefg\n", "wxyzw\n", '\n', "abcdefg| wxyzw\n"},
        {"nothing on either side", "", "", '\n', ""},
        // spaces as separators: runs of them are one
        {"space separated", "a  b", "x", ' ', "a    | x    b    |      "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::SideBySide(c.left, c.right, 5, 4, c.separator, "| "), c.joined) << c.what;
    }
}

TEST(TextSplitTest, PiecesCountedFromEitherEnd)
{
    const Strings pieces = Text::Split("x y z", ' ');
    struct Case {
        int number;
        std::string piece;
    };
    // The extremes stay outside the pieces instead of wrapping round.
    const std::vector<Case> cases = {{1, "x"}, {3, "z"}, {-1, "z"}, {-3, "x"}, {0, ""},
                                     {4, ""},  {-4, ""}, {INT_MAX, ""}, {INT_MIN, ""}};
    // Pieces count from 1 at the front and from -1 at the back. Zero and anything past either end
    // give an empty string, down to INT_MIN, whose negation does not fit in an int.
    for (const Case& c : cases) {
        EXPECT_EQ(Text::PieceAt(pieces, c.number), c.piece) << c.number;
    }
    EXPECT_EQ(Text::PieceAt({}, -1), "");
    // With no separators SplitLevels yields no pieces at all; with several, it splits by each in
    // turn and returns the innermost pieces flattened in order.
    EXPECT_EQ(Text::SplitLevels("a:1;b:2", {}), Strings{});
    EXPECT_EQ(Text::SplitLevels("a:1;b:2", {';', ':'}), (Strings{"a", "1", "b", "2"}));
}

TEST(TextBuildTest, FormatIsCutAtTheLimit)
{
    // Output longer than kFormatLimit is cut to exactly kFormatLimit characters, while output of
    // exactly that length is kept whole.
    const std::string longer(Text::kFormatLimit + 100, 'y');
    EXPECT_EQ(Text::Format("%s", longer.c_str()), longer.substr(0, Text::kFormatLimit));
    const std::string exact(Text::kFormatLimit, 'z');
    EXPECT_EQ(Text::Format("%s", exact.c_str()), exact);
    EXPECT_EQ(Text::Format("%d-%s", 7, "x"), "7-x");
    // Around the size formatted without a buffer of its own.
    for (size_t size : {255u, 256u, 257u, 1000u}) {
        // Each result is one character longer than the text, so sizes 255 and 256 land on either
        // side of 256 characters.
        const std::string text(size, 'w');
        EXPECT_EQ(Text::Format("%s%d", text.c_str(), 5), text + "5") << size;
    }
}

TEST(TextBuildTest, TrimTakesOnlyTheBlanksNamedFromBothEnds)
{
    struct Case {
        std::string text;
        std::string blanks;
        std::string trimmed;
    };
    // Only characters listed in blanks are removed, and only from the two ends: inner blanks stay,
    // and so does any unlisted character such as a trailing line end.
    const std::vector<Case> cases = {
        {" \t a b \r\n", " \t\r\n", "a b"},
        // A line end is no blank unless named: a line read with its end
        // keeps it.
        {" a\t\r\n", " \t\r", "a\t\r\n"},
        {"\ta ", " ", "\ta"},
        {"x", " ", "x"},
        // Nothing but blanks is nothing, unlike TrimSpaces.
        {"   ", " ", ""},
        {" \t\r", " \t\r", ""},
        {"", " ", ""},
        {"--a-b--", "-", "a-b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Trim(c.text, c.blanks), c.trimmed) << "[" << c.text << "]";
    }
    EXPECT_EQ(Text::TrimSpaces("   "), "   ");
}

TEST(TextBuildTest, JoinPutsTheSeparatorOnlyAfterText)
{
    struct Case {
        Strings parts;
        std::string separator;
        std::string joined;
    };
    // A separator is written before a part only once some earlier part has been written. Leading
    // empty parts therefore vanish, later empty parts still get their separator ("a", "" gives "a;
    // "), and parts that are all empty give an empty string.
    const std::vector<Case> cases = {
        {{}, ", ", ""},
        {{"a"}, ", ", "a"},
        {{"a", "b", "c"}, ", ", "a, b, c"},
        {{"run", "2024", "x"}, "/", "run/2024/x"},
        {{"a", "b"}, "", "ab"},
        // Empty parts at the start leave no separator behind; later ones
        // keep theirs, so a gap in a list stays visible.
        {{"", "", "a", "b"}, "; ", "a; b"},
        {{"a", "", "b"}, "; ", "a; ; b"},
        {{"a", ""}, "; ", "a; "},
        {{"", ""}, "; ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::Join(c.parts, c.separator), c.joined) << "separator [" << c.separator << "]";
    }
}

}  // namespace
