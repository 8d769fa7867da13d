#include "PlainLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    };
    for (const EscapeCase& c : cases) {
        const std::string shown = PlainLine::Escape(c.text);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_FALSE(ReportCodec::IsEncodedLine(shown)) << c.name;
    }
}

}  // namespace
