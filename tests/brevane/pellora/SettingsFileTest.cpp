/*
 * Checks how pellora reads its settings file: one JSON object whose members become name-value
 * pairs in file order. Strings are unescaped, while numbers and booleans are kept as their written
 * text. Parameterized suites cover what is read, what is refused with a reason, and malformed text
 * refused with a byte offset. A round trip through SettingsJson ties the reader to Brevane's
 * writer, and Load is tried on a missing path, a directory and a real temporary file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "SettingsFile.h"
#include "SettingsJson.h"

namespace {

struct SettingsCase {
    const char* text;
    // The expected pairs are compared in order with ==, so both order and text must match.
    std::vector<Setting> settings;
};

class SettingsFileReads : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFileReads, NamesAndValuesInOrder)
{
    std::vector<Setting> settings;
    std::string error;
    ASSERT_TRUE(SettingsFile::Parse(GetParam().text, settings, error)) << error;
    EXPECT_EQ(settings, GetParam().settings);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileReads, ::testing::Values(
    SettingsCase{"{\"A\" : \"1\",\"B\" : \"2\"}", {{"A", "1"}, {"B", "2"}}},
    SettingsCase{"{\"Tag\" : \"say \\\"hi\\\"\"}", {{"Tag", "say \"hi\""}}},
    SettingsCase{"{\"Path\" : \"C:\\\\boot\\\\\"}", {{"Path", "C:\\boot\\"}}},
    SettingsCase{"{\"Order\" : \"Pxe:1;Hdd:0\"}", {{"Order", "Pxe:1;Hdd:0"}}},
    SettingsCase{"{\"Cores\" : 4, \"Smt\" : true}", {{"Cores", "4"}, {"Smt", "true"}}},
    SettingsCase{"{}", {}},
    SettingsCase{" {\n\t\"b\" : false ,\r\n \"a\" : \"x\" } ", {{"b", "false"}, {"a", "x"}}},
    // Numbers are handed on as written, whatever a double would make of them.
    SettingsCase{"{\"Ratio\" : 1.50, \"Big\" : 1e3, \"Neg\" : -0.5e+3, \"Exp\" : 2E-2}",
                 {{"Ratio", "1.50"}, {"Big", "1e3"}, {"Neg", "-0.5e+3"}, {"Exp", "2E-2"}}},
    SettingsCase{"{\"U64\" : 12345678901234567890, \"Beyond\" : 123456789012345678901234567890,"
                 " \"Min\" : -9223372036854775808}",
                 {{"U64", "12345678901234567890"}, {"Beyond", "123456789012345678901234567890"},
                  {"Min", "-9223372036854775808"}}},
    // Escapes become the characters they stand for.
    SettingsCase{"{\"Slash\" : \"a\\/b\", \"Tab\" : \"1\\t2\\n\", \"Ctl\" : \"\\u0001\"}",
                 {{"Slash", "a/b"}, {"Tab", "1\t2\n"}, {"Ctl", "\x01"}}},
    SettingsCase{"{\"Name\" : \"\\u00e9\\u20ac\", \"Face\" : \"\\ud83d\\ude00\", \"Raw\" : \"\xc3\xa9\"}",
                 {{"Name", "\xc3\xa9\xe2\x82\xac"}, {"Face", "\xf0\x9f\x98\x80"}, {"Raw", "\xc3\xa9"}}},
    SettingsCase{"{\"Zero\" : -0, \"Point\" : -0.0, \"Plain\" : 0}", {{"Zero", "-0"}, {"Point", "-0.0"}, {"Plain", "0"}}},
    // A name given twice keeps its first place and its last value.
    SettingsCase{"{\"k\" : \"1\", \"j\" : \"2\", \"k\" : \"3\"}", {{"k", "3"}, {"j", "2"}}},
    SettingsCase{"{\"k\" : 1.50, \"j\" : 2.50, \"k\" : 7}", {{"k", "7"}, {"j", "2.50"}}}));

// Brevane writes the file the tool reads: every setting it can queue comes
// back as it was written, in order, whatever its bytes.
TEST(SettingsFileFromBrevane, ReadsBackWhatBrevaneWrites)
{
    // Names and values hold quotes, backslashes, control bytes, UTF-8, separators and surrounding
    // spaces. Each must come through SettingsJson's escaping and Parse's unescaping unchanged, and
    // {} checks an empty list.
    const std::vector<std::vector<Setting>> cases = {
        {},
        {{"CustomPowerPolicy", "Performance"}},
        {{"B", "2"}, {"A", "1"}, {"C", "3"}},
        {{"BootOrder", "Pxe:1;Hdd:0"}, {"Tag", "0: 1, \"x\" : 2"}},
        {{"Q\"uote", "say \"hi\""}, {"Back\\slash", "C:\\boot\\"}},
        {{"Ctl", "a\nb\tc\x01\x1f\x7f"}, {"Utf8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"}},
        {{"Empty", ""}, {"Spaces", "  both ends  "}},
    };
    for (const std::vector<Setting>& written : cases) {
        std::vector<Setting> read;
        std::string error;
        ASSERT_TRUE(SettingsFile::Parse(SettingsJson(written), read, error)) << SettingsJson(written) << ": " << error;
        EXPECT_EQ(read, written) << SettingsJson(written);
    }
}

struct RefusalCase {
    const char* text;
    const char* reason;
};

class SettingsFileRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SettingsFileRefuses, SayingWhy)
{
    // The vector is prefilled so the size check can show that a refused file leaves the caller's
    // settings as they were.
    std::vector<Setting> settings = {{"kept", "as is"}};
    std::string error;
    EXPECT_FALSE(SettingsFile::Parse(GetParam().text, settings, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
    EXPECT_EQ(settings.size(), 1u);
}

// Array, null and object values are refused with the member's name 'A'. An empty name is refused,
// and the unclosed run of '[' is refused as invalid JSON.
INSTANTIATE_TEST_SUITE_P(Files, SettingsFileRefuses, ::testing::Values(
    // What an unescaping writer makes of a value holding a quote.
    RefusalCase{"{\"Tag\" : \"say \"hi\"\"}", "not valid JSON"},
    RefusalCase{"[\"A\", \"1\"]", "one JSON object"},
    RefusalCase{"{\"A\" : [1]}", "'A'"},
    RefusalCase{"{\"A\" : null}", "'A'"},
    RefusalCase{"{\"A\" : {\"x\":1}}", "'A'"},
    RefusalCase{"{\"\" : \"1\"}", "empty name"},
    RefusalCase{"{\"A\" : [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", "not valid JSON"}));

class SettingsFileMalformed : public ::testing::TestWithParam<const char*> {};

// Text that is not exactly one JSON value is refused with the place where it
// went wrong, never read half-way.
TEST_P(SettingsFileMalformed, IsRefusedWithThePlace)
{
    std::vector<Setting> settings = {{"kept", "as is"}};
    std::string error;
    EXPECT_FALSE(SettingsFile::Parse(GetParam(), settings, error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
    EXPECT_NE(error.find("at byte"), std::string::npos) << error;
    EXPECT_EQ(settings.size(), 1u);
}

// The cases cover trailing commas, bare or single-quoted names, leading zeros, cut-off numbers and
// literals, bad escapes, lone surrogates, a raw newline in a string, and text after the object.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsFileMalformed, ::testing::Values(
    "", "{", "{\"a\" 1}", "{\"a\":1,}", "{\"a\":[1,]}", "{\"a\":[1 2]}", "{a:1}", "{'a':1}", "{\"a\":01}",
    "{\"a\":1.}", "{\"a\":-}", "{\"a\":1e}", "{\"a\":tru}", "{\"a\":nulls}", "{\"a\":\"open}",
    "{\"a\":\"bad \\q escape\"}", "{\"a\":\"\\u12\"}", "{\"a\":\"\\ud83d\"}", "{\"a\":\"\\ude00\"}",
    "{\"a\":\"raw\nnewline\"}", "{} {}", "{\"a\":1} x", "{\"a\":1} // comment"));

// 60 levels parse and are refused only because an array is not a setting. 100000 levels must end
// in a 'nested too deeply' error, so the depth bound lies between the two.
TEST(SettingsFile, NestingIsBoundedNotFatal)
{
    std::vector<Setting> settings;
    std::string error;
    // Deep but within bounds: read, then refused for the value's kind.
    EXPECT_FALSE(SettingsFile::Parse("{\"A\" : " + std::string(60, '[') + std::string(60, ']') + "}", settings, error));
    EXPECT_NE(error.find("'A'"), std::string::npos) << error;
    // Far too deep: refused as JSON, without exhausting the stack.
    EXPECT_FALSE(SettingsFile::Parse("{\"A\" : " + std::string(100000, '[') + std::string(100000, ']') + "}",
                                     settings, error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(SettingsFile, LoadRefusesWhatIsNoReadableFile)
{
    std::vector<Setting> settings;
    std::string error;
    EXPECT_FALSE(SettingsFile::Load("/nonexistent/settings.json", settings, error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    // '/' exists but is a directory, which gives a different reason than a missing path.
    EXPECT_FALSE(SettingsFile::Load("/", settings, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(SettingsFile, LoadReadsAFile)
{
    // mkstemp replaces XXXXXX with a unique suffix and opens the file, and unlink removes it once
    // Load has read it.
    char path[] = "/tmp/pellora-settings-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The file holds {"Tag" : "a\\b \"c\""}, and the escapes must be undone exactly once, giving
    // a\b "c".
    const std::string text = "{\"Tag\" : \"a\\\\b \\\"c\\\"\"}";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    std::vector<Setting> settings;
    std::string error;
    EXPECT_TRUE(SettingsFile::Load(path, settings, error)) << error;
    unlink(path);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].second, "a\\b \"c\"");
}

}  // namespace
