/*
 * Checks how the Redfish backend and client handle a BMC's JSON and curl runs: reading fields out
 * of answers, shaping typed-in values to send back, picking refusal messages, vetting host
 * addresses, reading an attribute registry, and judging a finished run against its bounds. Every
 * test is table-driven. A local Case array holds inputs and expected results, and a loop checks
 * each row, streaming the row's key so a failure names it. Parse is shared by all of them.
 */
#include <gtest/gtest.h>

#include "RedfishBackend.h"

namespace {

// Parse returns the document even when parsing fails. The failure is only an EXPECT, so the test
// goes on with whatever doc holds and prints the parser's error text.
JsonDocument Parse(const std::string& text)
{
    JsonDocument doc;
    std::string error;
    EXPECT_TRUE(JsonDocument::Parse(text, doc, error)) << error;
    return doc;
}

TEST(RedfishFields, FollowPathsThroughObjectsAndArrays)
{
    // The document mixes nested objects and arrays of objects with and without the wanted member.
    // It also holds integers too large for 64 bits, escaped strings including a surrogate pair,
    // and the member Again written twice.
    const JsonDocument nic = Parse(R"({"Status":{"Health":"OK"},"SpeedMbps":1000,"FullDuplex":true,
        "IPv4Addresses":[{"Address":"192.168.0.10"},{"Gateway":"x"},{"Address":"10.0.0.2"}],
        "NameServers":["a.example","b.example"],"Empty":null,
        "Watts":[{"W":1.50},{"W":1e3},{"W":-0.5E+3}],"Bytes":123456789012345678901234567890,
        "Serial":18446744073709551615,"Name":"\u00e9t\u00e9 \ud83d\ude00","Id":"a\/b",
        "Again":{"Watts":1.50,"Volts":[2.50]},"Again":{"Watts":3,"Volts":[4]}})");
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"Status/Health", "OK"},
        {"SpeedMbps", "1000"},
        {"FullDuplex", "true"},
        {"IPv4Addresses/*/Address", "192.168.0.10, 10.0.0.2"},
        {"NameServers", "a.example, b.example"},
        {"Empty", ""},
        {"Status/Missing", ""},
        {"SpeedMbps/*", ""},
        {"Status", ""},
        // Numbers read as the BMC wrote them.
        {"Watts/*/W", "1.50, 1e3, -0.5E+3"},
        {"Bytes", "123456789012345678901234567890"},
        {"Serial", "18446744073709551615"},
        {"Name", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"},
        {"Id", "a/b"},
        // A member named twice is read as its last value.
        {"Again/Watts", "3"},
        {"Again/Volts", "4"},
    };
    for (const auto& c : cases) {
        // FieldText is given the document and a start node separately, so it walks from Root()
        // here.
        EXPECT_EQ(RedfishBackend::FieldText(nic, nic.Root(), c.path), c.text) << c.path;
    }
}

TEST(RedfishFields, ValuesTakeTheTypeOfTheCurrentOne)
{
    // current is the JSON text of the value the BMC holds now, text is what the user typed, and
    // sent is the JSON TypedValue must produce.
    struct Case {
        const char* current;
        const char* text;
        const char* sent;  // empty: refused
    } cases[] = {
        {"\"Enabled\"", "Disabled", "\"Disabled\""},
        {"\"Enabled\"", "12", "\"12\""},
        {"\"\"", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"0", "2", "2"},
        {"0", "-1.5", "-1.5"},
        {"0.5", "1.50", "1.50"},
        {"0", "1e3", "1e3"},
        {"0", "123456789012345678901234567890", "123456789012345678901234567890"},
        {"0", " 2", ""},
        {"0", "\"2\"", ""},
        {"0", "01", ""},
        {"0", "two", ""},
        {"0", "2 ", ""},
        {"true", "FALSE", "false"},
        {"false", "true", "true"},
        {"false", "yes", ""},
        {"\"\"", "\xc3\xa9\x01", "\"\xc3\xa9\\u0001\""},
    };
    for (const auto& c : cases) {
        std::string out;
        std::string why;
        const JsonDocument current = Parse(c.current);
        bool ok = RedfishBackend::TypedValue(current.Root(), c.text, out, why);
        // A refusal must put the typed text into why, so the user sees exactly what was turned
        // down.
        if (*c.sent == '\0') {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_NE(why.find(c.text), std::string::npos) << why;
        } else {
            // ASSERT ends the test at the first accepted case that is refused, instead of going on
            // to compare an unset out.
            ASSERT_TRUE(ok) << c.text << ": " << why;
            EXPECT_EQ(out, c.sent);
        }
    }
}

TEST(RedfishFields, RefusalMessagesComeFromTheExtendedInfo)
{
    // ErrorMessage prefers the Message of each ExtendedInfo entry, joined with '; ' and skipping
    // entries without one. Without ExtendedInfo it falls back to error.message, and a body without
    // an error object gives empty text.
    EXPECT_EQ(RedfishClient::ErrorMessage(Parse(R"({"error":{"message":"general",
        "@Message.ExtendedInfo":[{"Message":"first"},{"MessageId":"x"},{"Message":"second"}]}})")),
              "first; second");
    EXPECT_EQ(RedfishClient::ErrorMessage(Parse(R"({"error":{"message":"general"}})")), "general");
    EXPECT_EQ(RedfishClient::ErrorMessage(Parse(R"({"Attributes":{}})")), "");
}

// Validate returns empty text for an acceptable host and a reason otherwise. It must refuse empty
// text, shell and quote characters, spaces, slashes, userinfo, an empty or non-numeric port, a
// port above 65535 and a bracketed address with no port.
TEST(RedfishFields, AddressesThatAreNoHostAreRefusedBeforeCurlRuns)
{
    for (const char* host : {"", "bmc;reboot", "a b", "h/x", "h\"", "user@h", "10.0.0.9:", "10.0.0.9:x",
                             "10.0.0.9:70000", "[fe80::1]:"}) {
        RedfishClient client({host, "admin", "pw", "", "", {}});
        EXPECT_NE(client.Validate(), "") << host;
    }
    // Accepted forms are names, IPv4 addresses, IPv6 addresses bare or in brackets, and any of the
    // bracketed or plain forms followed by a numeric port.
    for (const char* host : {"10.0.0.9", "bmc-1.example", "10.0.0.9:8443", "fe80::1", "[fe80::1]:443"}) {
        RedfishClient client({host, "admin", "pw", "", "", {}});
        EXPECT_EQ(client.Validate(), "") << host;
    }
    // A colon in the user name is refused, and the reason must quote ':'.
    RedfishClient colonUser({"10.0.0.9", "ad:min", "pw", "", "", {}});
    EXPECT_NE(colonUser.Validate().find("':'"), std::string::npos);
}

}  // namespace

namespace {

// An attribute registry's entries become what the values are judged by;
// a type nothing can be checked against says so.
TEST(RedfishRegistry, EntriesGiveTypesAllowedValuesAndBounds)
{
    // The last entry has no AttributeName, so it cannot be keyed and must be dropped. The size
    // check below relies on that.
    const JsonDocument registry = Parse(R"({"RegistryEntries":{"Attributes":[
        {"AttributeName":"Turbo","Type":"Enumeration","Value":[{"ValueName":"Enabled"},{"ValueName":"Disabled"}]},
        {"AttributeName":"Cores","Type":"Integer","LowerBound":0,"UpperBound":24,"ScalarIncrement":2},
        {"AttributeName":"Phone","Type":"String","MinLength":0,"MaxLength":20},
        {"AttributeName":"Flag","Type":"Boolean"},
        {"AttributeName":"Secret","Type":"Password"},
        {"AttributeName":"Empty","Type":"Enumeration","Value":[]},
        {"Type":"Enumeration"}]}})");
    const auto attrs = RedfishBackend::RegistryAttributes(registry);
    struct Case {
        const char* name;
        const char* type;
        const char* shown;  // allowed values, bounds, or why nothing is published
    } cases[] = {
        {"Turbo", "Enumeration", "Enabled Disabled"},
        {"Cores", "Integer", "0..24/2"},
        {"Phone", "String", "0..20/"},
        {"Flag", "Boolean", "true false"},
        {"Secret", "Password", "the BMC's attribute registry gives it the type 'Password', which pellora cannot check"},
        {"Empty", "Enumeration", "the BMC's attribute registry lists no values for it"},
    };
    // Six named entries against seven in the registry shows the nameless one was left out.
    EXPECT_EQ(attrs.size(), std::size(cases));
    for (const auto& c : cases) {
        ASSERT_EQ(attrs.count(c.name), 1u) << c.name;
        const Attribute& a = attrs.at(c.name);
        std::string shown;
        // shown is built so later sources override earlier ones: first the allowed list, then
        // bounds as lower..upper/step, then the unpublished reason. Cores thus shows 0..24/2, and
        // Phone, which has no step, shows 0..20/.
        for (const auto& v : a.allowed) {
            shown += (shown.empty() ? "" : " ") + v;
        }
        if (!a.lower.empty() || !a.upper.empty()) {
            shown = a.lower + ".." + a.upper + "/" + a.step;
        }
        if (!a.unpublished.empty()) {
            shown = a.unpublished;
        }
        EXPECT_EQ(a.type, c.type) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

// How a finished curl run is judged: which bound the BMC passed, if any.
TEST(RedfishFields, ABmcPassingABoundIsToldApartFromOtherFailures)
{
    // The expected words 'deadline of 7 s passed' tie the argument to seconds.
    const BmcLimits limits = BmcLimits::StartingNow(7);
    struct Case {
        int status;
        const char* err;
        bool outTooLarge, deadlinePassed;
        LimitBreach breach;
        const char* words;
    };
    // The runner's own flags decide first: with status -1, deadlinePassed or outTooLarge names the
    // breach. Otherwise curl's status and its stderr text decide. Status 63 means an answer that
    // was too large, and 28 counts as too slow only with the low-speed message.
    const Case cases[] = {
        {-1, "", false, true, LimitBreach::kDeadline, "deadline of 7 s passed"},
        {-1, "", true, false, LimitBreach::kAnswerTooLarge, "larger than 8 MiB"},
        {63, "curl: (63) Maximum file size exceeded", false, false, LimitBreach::kAnswerTooLarge, "larger than 8 MiB"},
        {28, "curl: (28) Operation too slow. Less than 100 bytes/sec transferred the last 60 seconds", false, false,
         LimitBreach::kTooSlow, "slower than 100 bytes/s for 60 s"},
        // The per-request time bound is an ordinary failure, not a breach.
        {28, "curl: (28) Operation timed out after 300000 milliseconds", false, false, LimitBreach::kNone, ""},
        {7, "curl: (7) Failed to connect", false, false, LimitBreach::kNone, ""},
        {0, "", false, false, LimitBreach::kNone, ""},
    };
    for (const auto& c : cases) {
        ChildResult run;
        run.status = c.status;
        run.err = c.err;
        run.outTooLarge = c.outTooLarge;
        run.deadlinePassed = c.deadlinePassed;
        std::string why;
        SCOPED_TRACE(c.err);
        // The request label is passed in so why can name both the bound that was passed and the
        // request that passed it.
        EXPECT_EQ(RedfishClient::BreachOf(run, "GET /redfish/v1/Systems", limits, why), c.breach);
        if (c.breach != LimitBreach::kNone) {
            EXPECT_NE(why.find(c.words), std::string::npos) << why;
            EXPECT_NE(why.find("GET /redfish/v1/Systems"), std::string::npos) << why;
            // A breach must map to a nonzero status so that it never reads as success.
            EXPECT_NE(BreachStatus(c.breach), 0);
        }
    }
    // Each bound has a status of its own, apart from a plain failure (1)
    // and a wrong command line (2).
    EXPECT_EQ(BreachStatus(LimitBreach::kAnswerTooLarge), 3);
    EXPECT_EQ(BreachStatus(LimitBreach::kTooSlow), 4);
    EXPECT_EQ(BreachStatus(LimitBreach::kDeadline), 5);
}

}  // namespace
