#include "PlainLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrintableText.h"
#include "ReportCodec.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

// What reaches a plain line stays one printable line that the decoder never
// takes for an encoded report.
TEST(PlainLine, EscapesControlBytesAndBackslashes)
{
    const std::vector<EscapeCase> cases = {
        {"plain", "IO|RPC", "IO|RPC"},
        {"encoded_line_break", std::string("a\x07") + "b", "a\\x07b"},
        {"encoded_space", std::string("a\x1d") + "b", "a\\x1db"},
        {"line_break_and_escape", "a\nb\x1b[2J", "a\\x0ab\\x1b[2J"},
        {"delete_and_nul", std::string("x\x7f\0y", 4), "x\\x7f\\x00y"},
        {"backslash_kept_apart", "a\\x07", "a\\\\x07"},
        {"utf8_kept", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"c1_next_line", "a\xc2\x85" "b", "a\\u0085b"},
        {"c1_csi_clear", "\xc2\x9b" "2J", "\\u009b2J"},
        {"invalid_utf8", "caf\xe9 \xff", "caf\\xe9 \\xff"},
        {"window_title", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
    };
    for (const EscapeCase& c : cases) {
        const std::string shown = PlainLine::Escape(c.text);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_FALSE(ReportCodec::IsEncodedLine(shown)) << c.name;
    }
}

// Whatever bytes a process puts in its arguments, the line shown for them
// is never taken for an encoded report and never holds a control.
TEST(PlainLine, NoByteSequenceReachesTheLineRaw)
{
    for (int first = 0; first < 256; ++first) {
        for (const int second : {0x07, 0x1d, 0x0a, 0x85, 0xa0}) {
            const std::string text = {static_cast<char>(first), static_cast<char>(0xc2), static_cast<char>(second)};
            const std::string shown = PlainLine::Escape(text);
            EXPECT_FALSE(ReportCodec::IsEncodedLine(shown)) << first << " " << second;
            EXPECT_TRUE(IsPrintableText(shown)) << first << " " << second;
        }
    }
}

}  // namespace
