/*
 * Checks the text CurlConfig builds for curl's config file. Quote wraps a value in double quotes
 * with escapes, Build writes one option per line from an HttpRequest, and KeyProbe writes a config
 * that only learns the key a server presents. The tests read the result line by line and compare
 * the option word before the first space, so what matters is which options appear, not their
 * values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "CurlConfig.h"

namespace {

// getline drops each newline, so a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The option word of a config line.
std::string OptionOf(const std::string& line)
{
    // With no space, find gives npos and the whole line is the option, as for a bare flag such as
    // insecure.
    return line.substr(0, line.find(' '));
}

HttpRequest Request(const std::string& password)
{
    HttpRequest r;
    r.method = "GET";
    r.url = "https://10.0.0.9/redfish/v1/";
    r.user = "admin";
    r.password = password;
    return r;
}

TEST(CurlConfig, QuotesWhatCurlWouldOtherwiseRead)
{
    // Quotes and backslashes are escaped; newline, tab and carriage return become \n, \t and \r;
    // an empty value still gets its two quotes.
    struct Case {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"two\nlines", "\"two\\nlines\""},
        {"tab\tcr\r", "\"tab\\tcr\\r\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurlConfig::Quote(c.value), c.quoted) << c.value;
    }
}

TEST(CurlConfig, NoPasswordAddsOrChangesAnOption)
{
    // An ordinary password's config is the reference. Each hostile password must give the same
    // line count and the same option word on every line, so nothing in it can close the value and
    // begin another option.
    const std::string plainConfig = CurlConfig::Build(Request("secret"));
    const std::vector<std::string> hostile = {
        "x\"\nurl = \"https://elsewhere/", "x\\\"\ninsecure", "\"", "\\", "a b\tc\rd\ve", "-K /etc/shadow",
    };
    for (const auto& password : hostile) {
        std::vector<std::string> plain = Lines(plainConfig);
        std::vector<std::string> lines = Lines(CurlConfig::Build(Request(password)));
        ASSERT_EQ(lines.size(), plain.size()) << password;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(OptionOf(lines[i]), OptionOf(plain[i])) << password;
        }
    }
}

TEST(CurlConfig, TrustFollowsTheRequest)
{
    // A CA file adds cacert. A pin adds pinnedpubkey with insecure and drops cacert, even when a
    // CA file is also given.
    struct Case {
        std::string caFile;
        std::string pin;
        bool wantsCacert;
        bool wantsInsecure;
        bool wantsPin;
    } cases[] = {
        {"", "", false, false, false},
        {"/tree/etc/bmc-ca.pem", "", true, false, false},
        {"", "sha256//abc=", false, true, true},
        {"/tree/etc/bmc-ca.pem", "sha256//abc=", false, true, true},
    };
    for (const auto& c : cases) {
        HttpRequest r = Request("pw");
        r.caFile = c.caFile;
        r.pinnedKey = c.pin;
        std::string config = CurlConfig::Build(r);
        // The leading newline matches an option only at the start of a line, not inside a value.
        EXPECT_EQ(config.find("\ncacert = ") != std::string::npos, c.wantsCacert) << config;
        EXPECT_EQ(config.find("\ninsecure\n") != std::string::npos, c.wantsInsecure) << config;
        EXPECT_EQ(config.find("\npinnedpubkey = ") != std::string::npos, c.wantsPin) << config;
    }
}

// Learning the key a BMC presents sends nothing: no credentials, and a
// pin no key has ends the connection at the handshake, before any request.
TEST(CurlConfig, TheKeyProbeSendsNeitherCredentialsNorARequest)
{
    const std::vector<std::string> lines = Lines(CurlConfig::KeyProbe("https://10.0.0.9/redfish/v1/", 30));
    std::vector<std::string> options;
    for (const auto& line : lines) {
        options.push_back(OptionOf(line));
    }
    for (const char* absent : {"user", "data-raw", "header", "cacert", "request"}) {
        // Options that would send credentials or a request must be absent; each probe option must
        // appear exactly once.
        EXPECT_EQ(std::count(options.begin(), options.end(), absent), 0) << absent;
    }
    for (const char* present : {"verbose", "insecure", "proto", "noproxy", "max-time"}) {
        EXPECT_EQ(std::count(options.begin(), options.end(), present), 1) << present;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("pinnedpubkey = \"") + CurlConfig::kNobodysPin + "\""),
              lines.end());
    // The timeout argument becomes a quoted max-time value: 30 gives "30".
    EXPECT_NE(std::find(lines.begin(), lines.end(), "max-time = \"30\""), lines.end());
}

TEST(CurlConfig, OnlyAChangeCarriesABody)
{
    HttpRequest get = Request("pw");
    EXPECT_EQ(CurlConfig::Build(get).find("data"), std::string::npos);
    HttpRequest patch = Request("pw");
    patch.method = "PATCH";
    patch.body = "{\"Attributes\":{\"A\":\"x\\\"y\"}}";
    std::string config = CurlConfig::Build(patch);
    // The body goes through Quote, so its inner quotes and backslash are escaped, and the method
    // is set with request.
    EXPECT_NE(config.find("data-raw = " + CurlConfig::Quote(patch.body)), std::string::npos) << config;
    EXPECT_NE(config.find("request = \"PATCH\""), std::string::npos) << config;
}

}  // namespace
