/*
 * Checks the escaping functions: PrintableText and PrintableLine for one value, PrintableLines for
 * multi-line output, PrintableExcerpt for a bounded summary, and IsPrintableText as the test of
 * their output. Controls, DEL and bytes outside valid UTF-8 become a backslash-x escape, and
 * UTF-8-encoded C1 controls become a backslash-u escape; other valid characters pass through.
 * PrintableText keeps tab and backslash, while PrintableLine escapes tab and doubles backslash, so
 * a literal backslash sequence cannot pass for an escape.
 */
#include "PrintableText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PrintableCase {
    const char* name;
    std::string input;
    std::string text;  // PrintableText
    std::string line;  // PrintableLine
};

// Invalid sequences are escaped byte by byte: an overlong form, a surrogate, a code point past
// U+10FFFF and a sequence cut short. A lead byte followed by ASCII is escaped too, but the ASCII
// byte itself is kept.
const PrintableCase kCases[] = {
    {"plain ascii", "java -Xmx1g", "java -Xmx1g", "java -Xmx1g"},
    {"tab kept in text, shown in a line", "a\tb", "a\tb", "a\\x09b"},
    {"window title change", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07", "\\x1b]0;owned\\x07"},
    {"cursor up and erase", "x\x1b[1A\x1b[2K", "x\\x1b[1A\\x1b[2K", "x\\x1b[1A\\x1b[2K"},
    {"newline and carriage return", "a\nb\rc", "a\\x0ab\\x0dc", "a\\x0ab\\x0dc"},
    {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
    {"NUL inside", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"C1 control NEL", "a\xc2\x85z", "a\\u0085z", "a\\u0085z"},
    {"C1 CSI", "\xc2\x9b" "2J", "\\u009b2J", "\\u009b2J"},
    {"first character past C1 kept", "\xc2\xa0", "\xc2\xa0", "\xc2\xa0"},
    {"non-ASCII names stay readable", "n\xc3\xa9ron \xe6\x97\xa5\xf0\x9f\x94\xa5",
     "n\xc3\xa9ron \xe6\x97\xa5\xf0\x9f\x94\xa5", "n\xc3\xa9ron \xe6\x97\xa5\xf0\x9f\x94\xa5"},
    {"stray continuation byte", "a\x80z", "a\\x80z", "a\\x80z"},
    {"lone 8-bit C1 byte", "a\x9b" "2J", "a\\x9b2J", "a\\x9b2J"},
    {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\\xf4\\x90\\x80\\x80"},
    {"sequence cut short at the end", "ab\xe6\x97", "ab\\xe6\\x97", "ab\\xe6\\x97"},
    {"sequence broken by ASCII", "\xe6z", "\\xe6z", "\\xe6z"},
    {"backslash kept in text, doubled in a line", "a\\x1b", "a\\x1b", "a\\\\x1b"},
};

TEST(PrintableTextTest, ShowsEveryControlAndBadByteVisibly)
{
    for (const PrintableCase& c : kCases) {
        EXPECT_EQ(PrintableText(c.input), c.text) << c.name;
        EXPECT_EQ(PrintableLine(c.input), c.line) << c.name;
    }
}

TEST(PrintableTextTest, ResultIsAlwaysPrintable)
{
    // Every byte value, alone and after a lead byte, comes out as text that
    // holds no control and is valid UTF-8, so printing it twice changes
    // nothing more.
    for (int first = 0; first < 256; first++) {
        // The second bytes are NUL, escape, a letter, two continuation bytes and a lead byte, so
        // each first byte is tried both completing and breaking a sequence.
        for (const int second : {0x00, 0x1b, 0x41, 0x85, 0xbf, 0xc2}) {
            std::string input;
            input += static_cast<char>(first);
            input += static_cast<char>(second);
            const std::string shown = PrintableText(input);
            EXPECT_TRUE(IsPrintableText(shown)) << first << " " << second;
            // The output is unchanged on a second pass because every escape is made of ASCII and
            // PrintableText keeps backslashes as they are.
            EXPECT_EQ(PrintableText(shown), shown);
            for (const char c : shown) {
                const unsigned char byte = static_cast<unsigned char>(c);
                // Tab is the only byte below 0x20 that may survive.
                EXPECT_TRUE(byte >= 0x20 || byte == '\t') << first << " " << second;
                EXPECT_NE(byte, 0x7f);
            }
        }
    }
}

TEST(PrintableTextTest, LinesKeepTheirEndsAndNothingElse)
{
    // Newline is the only line end kept. Each line is escaped as by PrintableText, so tabs stay, a
    // bad byte just before a newline does not swallow it, and a UTF-8 C1 next-line is escaped
    // rather than split on.
    const struct {
        const char* name;
        std::string input;
        std::string shown;
    } cases[] = {
        {"lines of a tool's output", "a\tb\nc\n", "a\tb\nc\n"},
        {"empty lines kept", "\n\nx", "\n\nx"},
        {"carriage return cannot overwrite", "Dry run\rOwned  \n", "Dry run\\x0dOwned  \n"},
        {"escapes on every line", "\x1b[2J\n\x1b[1A\x1b[2K", "\\x1b[2J\n\\x1b[1A\\x1b[2K"},
        {"bad byte at a line end", "ab\xe6\ncd", "ab\\xe6\ncd"},
        {"C1 next line is no line end", "a\xc2\x85z", "a\\u0085z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableLines(c.input), c.shown) << c.name;
    }
}

TEST(PrintableTextTest, ExcerptCutsBetweenCharactersAndEscapes)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string excerpt;
    };
    // limit counts bytes of the shown text, not counting the added ellipsis, and a piece that
    // would pass it is dropped whole. Under 4, abc plus a two-byte character would take 5 bytes,
    // so the cut falls after c; under 2, a doubled backslash would make 3. Tab and backslash are
    // shown as PrintableLine shows them, and the trailing carriage return leaves nothing in the
    // excerpt.
    const Case cases[] = {
        {"plain words", 240, "plain words"},
        {"esc \x1b]0;title\x07 bell", 240, "esc \\x1b]0;title\\x07 bell"},
        {"tab\there\r", 240, "tab\\x09here"},
        {"caf\xc3\xa9 ok", 240, "caf\xc3\xa9 ok"},
        {"abcdefgh", 4, "abcd..."},
        {"abcd", 4, "abcd"},
        {"ab\x1b[2J", 4, "ab..."},     // never half an escape
        {"ab\x1b[2J", 6, "ab\\x1b..."},
        {"a\xc2\x85z", 6, "a..."},     // \u0085 is six characters
        {"abc\xc3\xa9", 4, "abc..."},  // never half a character
        {"a\\b", 2, "a..."},          // nor half a doubled backslash
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableExcerpt(c.text, c.limit), c.excerpt) << c.text;
    }
}

TEST(PrintableTextTest, TellsPrintableTextApart)
{
    // Tab and valid multi-byte text pass, and an empty string counts as printable.
    EXPECT_TRUE(IsPrintableText("java\tmain \xc3\xa9"));
    EXPECT_TRUE(IsPrintableText(""));
    EXPECT_FALSE(IsPrintableText("a\x1b[2J"));
    EXPECT_FALSE(IsPrintableText("a\xff"));
    EXPECT_FALSE(IsPrintableText("a\xc2\x85"));
}

TEST(PrintableTextTest, LinesKeepTheirEndsAndLoseTheirControls)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Name : a\x1b]0;owned\x07\nNext : b\n", "Name : a\\x1b]0;owned\\x07\nNext : b\n"},
        // A carriage return or a cursor move inside a line cannot rewrite an
        // earlier one.
        {"ok\r\x1b[1A\x1b[2Kforged\nlast", "ok\\x0d\\x1b[1A\\x1b[2Kforged\nlast"},
        {"\n\n", "\n\n"},
        {"", ""},
        {"bad \xff\n\xc2\x85", "bad \\xff\n\\u0085"},
    };
    // Each line is escaped on its own, so a control right after a newline, as in the last case, is
    // still caught.
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableLines(c.text), c.shown) << c.text;
    }
}

}  // namespace
