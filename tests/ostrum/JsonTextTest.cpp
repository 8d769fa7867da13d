// JSON pieces written straight into a text: the bytes the JSON library
// writes for the same values, whatever the value.
#include "JsonText.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Dumped(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonText, StringsAsTheLibraryWritesAndReadsThem)
{
    using namespace std::string_literals;
    const std::string cases[] = {
        "",
        "L1D_CACHE",
        "say \"hi\" \\ there",
        "a\bb\fc\nd\re\tf\x01\x1f\x7f/",
        "nul\0byte"s,
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        // Not UTF-8: a stray continuation, a cut sequence, a byte never
        // used, an overlong form, a surrogate; each with plain text after.
        "a\x80z",
        "a\xc3z",
        "a\xe2\x82z",
        "\xff\xfe",
        "a\xc0\xafz",
        "a\xed\xa0\x80z",
        "cut at the end \xe2\x82",
    };
    for (const std::string& value : cases) {
        std::string text = "[1,";
        JsonText::AppendString(text, value);
        EXPECT_EQ(text, "[1," + Dumped(Json(value))) << Dumped(Json(value));
        // And as it reads back, in place of what the text held.
        std::string back = "what the text held before";
        JsonText::AssignReadBack(back, value);
        EXPECT_EQ(back, Json::parse(Dumped(Json(value))).get<std::string>()) << Dumped(Json(value));
    }
}

TEST(JsonText, NumbersAsTheLibraryWritesThem)
{
    const double doubles[] = {
        0.0, -0.0, 1.0, -2.5, 0.1, 1.0 / 3, 0.25, 1e-7, 123456789.125, 1e21, 1e22, 1.7976931348623157e308,
        5e-324, 2.2250738585072014e-308, 100.0, 99.99, std::nan(""), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
    };
    for (const double value : doubles) {
        std::string text = "x";
        JsonText::AppendDouble(text, value);
        EXPECT_EQ(text, "x" + Dumped(Json(value))) << value;
    }
    for (const int64_t value : {std::numeric_limits<int64_t>::min(), int64_t{-1}, int64_t{0}, int64_t{42},
                                std::numeric_limits<int64_t>::max()}) {
        std::string text = "x";
        JsonText::AppendInteger(text, value);
        EXPECT_EQ(text, "x" + Dumped(Json(value))) << value;
    }
    for (const uint64_t value : {uint64_t{0}, uint64_t{1296000000000}, std::numeric_limits<uint64_t>::max()}) {
        std::string text = "x";
        JsonText::AppendUnsigned(text, value);
        EXPECT_EQ(text, "x" + Dumped(Json(value))) << value;
    }
    std::string text = "{";
    JsonText::AppendKey(text, "time_enabled_ns");
    EXPECT_EQ(text, "{\"time_enabled_ns\":");
}

}  // namespace
