#include "JsonQuote.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

TEST(JsonQuote, EscapesWhatJsonRequiresAndNothingElse)
{
    using namespace std::string_literals;
    // The s suffix makes std::string literals, so the embedded NUL is kept rather than ending the
    // text.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"Performance", "\"Performance\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\boot\\", "\"C:\\\\boot\\\\\""},
        {"\\\"", "\"\\\\\\\"\""},
        {"a\bb\fc\nd\re\tf", "\"a\\bb\\fc\\nd\\re\\tf\""},
        {"\x01\x1f\x0b"s, "\"\\u0001\\u001f\\u000b\""},
        {"nul\0byte"s, "\"nul\\u0000byte\""},
        // DEL, '/' and non-ASCII (valid UTF-8 or not) pass as they are.
        {"\x7f/", "\"\x7f/\""},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac\""},
        {"\xff\xfe", "\"\xff\xfe\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonQuoted(c.first), c.second) << c.first;
        // Appended after what a text already holds, which stays.
        std::string text = "{\"k\":";
        AppendJsonQuoted(text, c.first);
        EXPECT_EQ(text, "{\"k\":" + c.second) << c.first;
    }
}

TEST(JsonQuote, EveryControlByteBecomesAnEscape)
{
    // Each of the 32 control bytes must come out with a backslash right after the opening quote,
    // and no byte below 0x20 may be left in the result.
    for (int byte = 0; byte < 0x20; ++byte) {
        const std::string quoted = JsonQuoted(std::string(1, static_cast<char>(byte)));
        ASSERT_GE(quoted.size(), 4u) << byte;
        EXPECT_EQ(quoted[1], '\\') << byte;
        for (const char ch : quoted) {
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << byte;
        }
    }
}

}  // namespace
