// The run record: the text Welbrin writes (laid out for people, the same
// bytes from one version to the next) and how a record is read back,
// whatever an older Welbrin or a damaged disk left.

#include "RunRecord.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The replacement bytes that stand in for any input byte that is not valid UTF-8. The cases
// compare against it, not against the bytes they put in.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A record of a real run, read and written again, gives the same bytes:
// member order, indentation, an item per line, times to the millisecond.
TEST(RunRecordTest, WritesTheRecordItReadsByteForByte)
{
    // The whole fixture is kept as text so the last assertion can compare every byte, including
    // layout, against what the writer produces.
    const std::string text = TempDir::Read(std::string(WELBRIN_REPORT_FIXTURES) + "/run-welbrin_run.json");
    // Stops before parsing if nothing was read, so an empty read fails here rather than as a parse
    // error further on.
    ASSERT_FALSE(text.empty());
    RunRecord r;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(text, r, reason)) << reason;
    // These spot checks show that the reader really filled the fields: the second phase's perf
    // sampling time, and a reason holding an escaped quote, a tab and a backslash. Without them, a
    // reader and writer that both dropped data could still pass the byte comparison.
    ASSERT_EQ(r.cost.size(), 2u);
    EXPECT_DOUBLE_EQ(r.cost[1].perfSampling.system, 0.384);
    ASSERT_EQ(r.tasks.size(), 3u);
    EXPECT_EQ(r.tasks[1].reason, "perf exited with status 1: \"no access\"\tC:\\perf");
    // Writing the parsed record must reproduce the file exactly, with times printed to three
    // decimals.
    EXPECT_EQ(RunRecordToJson(r), text);
}

// What the writer makes of values JSON cannot hold as they are.
TEST(RunRecordTest, WritesAnyTextAsValidJson)
{
    // In the last two cases `readBack` differs from `host`, because the writer replaces bad bytes
    // instead of failing.
    struct Case {
        const char* name;
        std::string host;
        std::string written;  // the host's line in the record
        std::string readBack;
    };
    // A stray byte and a multibyte sequence cut off at the end each become one replacement
    // character, both in the written text and after reading back.
    const std::vector<Case> cases = {
        {"plain", "db01", "\"db01\"", "db01"},
        {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
        {"control bytes", std::string("a\x01\nb"), "\"a\\u0001\\nb\"", std::string("a\x01\nb")},
        {"UTF-8 kept", "h\xC3\xB6st", "\"h\xC3\xB6st\"", "h\xC3\xB6st"},
        {"a stray byte", "db\xFF" "01", "\"db" + kReplacement + "01\"", "db" + kReplacement + "01"},
        {"a cut sequence", "db\xC3", "\"db" + kReplacement + "\"", "db" + kReplacement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r;
        r.host = c.host;
        // The host also goes into a task's name and reason, so the same escaping is checked inside
        // the tasks array, not only for the top-level member.
        r.tasks = {{"pidstat " + c.host, "failed", c.host}};
        const std::string text = RunRecordToJson(r);
        // Searching for the whole line, with its two-space indent and trailing comma, pins the
        // layout as well as the escaping.
        EXPECT_NE(text.find("\n  \"host\": " + c.written + ",\n"), std::string::npos) << text;
        RunRecord back;
        std::string reason;
        ASSERT_TRUE(RunRecordFromJson(text, back, reason)) << reason;
        EXPECT_EQ(back.host, c.readBack);
        ASSERT_EQ(back.tasks.size(), 1u);
        EXPECT_EQ(back.tasks[0].name, "pidstat " + c.readBack);
        EXPECT_EQ(back.tasks[0].reason, c.readBack);
    }
}

// A time that could not be measured leaves the record readable.
TEST(RunRecordTest, WritesATimeThatIsNotFiniteAsNull)
{
    RunRecord r;
    ReportCost c;
    c.phase = "first wave";
    // NaN and infinity have no JSON form. The expected text shows both written as null, while 0.25
    // keeps three decimals and the unset welbrin times print as 0.000.
    c.wallSeconds = std::nan("");
    c.tools.user = HUGE_VAL;
    c.tools.system = 0.25;
    r.cost = {c};
    const std::string text = RunRecordToJson(r);
    // A cost entry sits on one line, with members in the order phase, wall_s, welbrin, tools.
    EXPECT_NE(text.find("{\"phase\": \"first wave\", \"wall_s\": null, \"welbrin\": {\"user_s\": 0.000, "
                        "\"system_s\": 0.000}, \"tools\": {\"user_s\": null, \"system_s\": 0.250}"),
              std::string::npos)
        << text;
    RunRecord back;
    std::string reason;
    ASSERT_TRUE(RunRecordFromJson(text, back, reason)) << reason;
    ASSERT_EQ(back.cost.size(), 1u);
    // null reads back as 0, not NaN, so a read record holds only finite times.
    EXPECT_EQ(back.cost[0].wallSeconds, 0);
    EXPECT_EQ(back.cost[0].tools.user, 0);
    EXPECT_EQ(back.cost[0].tools.system, 0.25);
}

// Records that are read: whatever is missing or of the wrong type reads as
// not known, never as a failure.
TEST(RunRecordTest, ReadsWhatItCanOfAnyRecord)
{
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const RunRecord&)> check;
    };
    const std::vector<Case> cases = {
        {"only the schema", "{\"schema_version\": 1}",
         [](const RunRecord& r) {
             // The host is empty even though the loop sets it before parsing. Reading replaces the
             // whole record, not just the members present.
             EXPECT_EQ(r.host, "");
             EXPECT_EQ(r.pid, -1);
             EXPECT_EQ(r.memoryKiB, 0);
             EXPECT_TRUE(r.tasks.empty());
             EXPECT_TRUE(r.cost.empty());
         }},
        {"an older Welbrin: no own_cost",
         "{\n  \"schema_version\": 1,\n  \"host\": \"db01\",\n  \"pid\": 1234,\n  \"tasks_from\": \"driver\",\n"
         "  \"tasks\": [\n    {\"name\": \"perf stat\", \"outcome\": \"ok\", \"reason\": \"\"}\n  ]\n}\n",
         [](const RunRecord& r) {
             EXPECT_EQ(r.host, "db01");
             EXPECT_EQ(r.pid, 1234);
             // A record without own_cost reads with no phases.
             EXPECT_TRUE(r.cost.empty());
             ASSERT_EQ(r.tasks.size(), 1u);
             EXPECT_EQ(r.tasks[0].outcome, "ok");
         }},
        {"wrong types",
         "{\"schema_version\": 1, \"host\": 5, \"pid\": \"12\", \"cpus_online\": 2.9, \"memory_kib\": 1e300,"
         " \"start_epoch\": true, \"tasks\": {\"name\": \"x\"}, \"own_cost\": \"none\"}",
         [](const RunRecord& r) {
             EXPECT_EQ(r.host, "");
             EXPECT_EQ(r.pid, -1);
             // 2.9 gives 2, while 1e300, too large for the field, gives 0 like the other mistyped
             // members.
             EXPECT_EQ(r.cpusOnline, 2);
             EXPECT_EQ(r.memoryKiB, 0);
             EXPECT_EQ(r.startEpoch, 0);
             // tasks given as an object and own_cost given as text both read as empty lists.
             EXPECT_TRUE(r.tasks.empty());
             EXPECT_TRUE(r.cost.empty());
         }},
        {"items of the wrong type or without a name",
         "{\"schema_version\": 1, \"tasks\": [1, null, {\"outcome\": \"ok\"}, {\"name\": \"pidstat\", \"outcome\": 3}],"
         " \"own_cost\": [[], {\"wall_s\": 1}, {\"phase\": \"first wave\", \"wall_s\": \"2\", \"tools\": 7,"
         " \"welbrin\": {\"user_s\": 0.5, \"system_s\": null}}]}",
         [](const RunRecord& r) {
             // Of the four task items, only the last is kept. A number, null and an item without a
             // name are dropped; a named item whose outcome is not text gets outcome "unknown".
             ASSERT_EQ(r.tasks.size(), 1u);
             EXPECT_EQ(r.tasks[0].name, "pidstat");
             EXPECT_EQ(r.tasks[0].outcome, "unknown");
             // Cost entries follow the same rule: the empty array and the entry without a phase
             // are dropped. In the kept entry, wall_s as text, tools as a number and a null system
             // time each read as 0, while the valid 0.5 survives.
             ASSERT_EQ(r.cost.size(), 1u);
             EXPECT_EQ(r.cost[0].wallSeconds, 0);
             EXPECT_EQ(r.cost[0].tools.user, 0);
             EXPECT_EQ(r.cost[0].welbrin.user, 0.5);
             EXPECT_EQ(r.cost[0].welbrin.system, 0);
         }},
        // Times as Welbrin writes them and as any other JSON writer would.
        {"times with and without trailing zeros",
         "{\"schema_version\": 1, \"own_cost\": [{\"phase\": \"a\", \"wall_s\": 3.500}, {\"phase\": \"b\", \"wall_s\": 3.5},"
         " {\"phase\": \"c\", \"wall_s\": 3}, {\"phase\": \"d\", \"wall_s\": 35e-1}]}",
         [](const RunRecord& r) {
             ASSERT_EQ(r.cost.size(), 4u);
             for (const ReportCost& c : r.cost) {
                 // Trailing zeros, an integer and an exponent all parse to the same double: phase
                 // c to 3, the rest to 3.5.
                 EXPECT_DOUBLE_EQ(c.wallSeconds, c.phase == "c" ? 3.0 : 3.5) << c.phase;
             }
         }},
        // An older Welbrin wrote names byte for byte.
        {"bytes that are not UTF-8",
         "{\"schema_version\": 1, \"host\": \"db\xFF" "01\", \"tasks\": [{\"name\": \"pidstat \xC3\", \"outcome\": \"ok\"}]}",
         [](const RunRecord& r) {
             // Invalid bytes inside a string are replaced on reading just as on writing, whereas a
             // raw control byte is refused in the last test.
             EXPECT_EQ(r.host, "db" + kReplacement + "01");
             ASSERT_EQ(r.tasks.size(), 1u);
             EXPECT_EQ(r.tasks[0].name, "pidstat " + kReplacement);
         }},
        {"escapes", "{\"schema_version\": 1, \"host\": \"\\u00e9\\ud83d\\ude00\\/\\b\"}",
         [](const RunRecord& r) { EXPECT_EQ(r.host, "\xC3\xA9\xF0\x9F\x98\x80/\b"); }},
        {"a member twice: the last counts", "{\"schema_version\": 1, \"host\": \"a\", \"host\": \"b\"}",
         [](const RunRecord& r) { EXPECT_EQ(r.host, "b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r;
        // Set before each parse so that the checks show absent fields do not keep an earlier
        // value.
        r.host = "left from before";
        std::string reason;
        // Every case here must parse. Only malformed JSON and an unknown schema are refused.
        ASSERT_TRUE(RunRecordFromJson(c.text, r, reason)) << reason;
        c.check(r);
    }
}

// The machine's context: written as the support library writes it, with the
// pending flag and line beside it, and read back whole; a record without
// one, or with one damaged, reads with the reason the page shows.
TEST(RunRecordTest, KeepsTheMachinesContextAndThePendingLine)
{
    MachineContext context;
    context.hostName = "lab<1>";
    context.kernelRelease = "6.6.0";
    context.sysctls = {{"vm.swappiness", "60"}};
    FirmwareInterface bios;
    bios.device = "quendar-bios";
    // The attribute without a value checks that an absent value round-trips as absent, not as
    // empty text.
    bios.attributes = {{"HwPrefetcher", "Disabled"}, {"Smt", std::nullopt}};
    // Unset, false and true. Only true makes the record report changes pending.
    for (const std::optional<bool> pending : {std::optional<bool>(), std::optional<bool>(false),
                                              std::optional<bool>(true)}) {
        SCOPED_TRACE(pending ? (*pending ? "pending" : "not pending") : "no flag");
        bios.pendingReboot = pending;
        context.firmwareInterfaces = {bios};
        RunRecord r;
        r.context = context;
        const std::string text = RunRecordToJson(r);
        const bool expected = pending.value_or(false);
        // The flag is written as a top-level member for all three states, false when unset.
        EXPECT_NE(text.find(std::string("\n  \"bios_changes_pending\": ") + (expected ? "true" : "false") + ",\n"),
                  std::string::npos)
            << text;
        // The pending line appears in the text only when the flag is true.
        EXPECT_EQ(text.find(kBiosChangesPendingLine) != std::string::npos, expected) << text;
        RunRecord back;
        std::string reason;
        ASSERT_TRUE(RunRecordFromJson(text, back, reason)) << reason;
        ASSERT_TRUE(back.context.has_value());
        // The context comes back equal, including an unset flag, and rewriting it yields the same
        // bytes.
        EXPECT_EQ(*back.context, context);
        EXPECT_EQ(BiosChangesPending(back), expected);
        EXPECT_EQ(RunRecordToJson(back), text);
    }
    struct Case {
        const char* name;
        std::string text;
        std::string note;
    };
    // Each case lacks a usable context, and contextNote explains why: the context is absent, the
    // whole member is damaged, or a named field has the wrong type.
    const std::vector<Case> cases = {
        {"an older Welbrin", "{\"schema_version\": 1, \"host\": \"db01\"}", "holds no machine"},
        {"context of the wrong type", "{\"schema_version\": 1, \"context\": [1]}", "damaged"},
        {"a field of the wrong type", "{\"schema_version\": 1, \"context\": {\"host_name\": 7}}", "host_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r;
        std::string reason;
        ASSERT_TRUE(RunRecordFromJson(c.text, r, reason)) << reason;
        // A damaged context is dropped whole rather than partly filled, and the read still
        // succeeds.
        EXPECT_FALSE(r.context.has_value());
        EXPECT_FALSE(BiosChangesPending(r));
        EXPECT_NE(r.contextNote.find(c.note), std::string::npos) << r.contextNote;
        // With no context, the writer leaves out the member entirely rather than writing it empty
        // or null.
        EXPECT_EQ(RunRecordToJson(r).find("\"context\""), std::string::npos);
    }
}

// Records that are refused, with a reason the page shows.
TEST(RunRecordTest, RefusesWhatIsNoRecordWithTheReason)
{
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    // A missing schema_version and one given as text both report -1, so any schema other than 1 is
    // refused with the value it was read as.
    const std::vector<Case> cases = {
        {"empty", "", "unexpected end of input"},
        {"cut short", "{\"schema_version\": 1", "unexpected end of input"},
        {"not JSON", "schema_version = 1", "syntax error"},
        {"text after the document", "{\"schema_version\": 1} trailing", "expected end of input"},
        {"a control byte in a string", "{\"schema_version\": 1, \"host\": \"a\x01\"}", "control character"},
        {"a lone surrogate", "{\"schema_version\": 1, \"host\": \"\\ud83d\"}", "surrogate"},
        {"a number too large", "{\"schema_version\": 1, \"memory_kib\": 1e999}", "number overflow"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"no schema", "{\"host\": \"db01\"}", "unknown schema_version -1"},
        {"a newer schema", "{\"schema_version\": 7}", "unknown schema_version 7"},
        {"a schema as text", "{\"schema_version\": \"1\"}", "unknown schema_version -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord r;
        std::string reason;
        EXPECT_FALSE(RunRecordFromJson(c.text, r, reason));
        // Matched as a substring, so wording around the key phrase may change.
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The exception's raw identifier must never reach the reason the page shows.
        EXPECT_EQ(reason.find("json.exception"), std::string::npos) << reason;
    }
}

}  // namespace
