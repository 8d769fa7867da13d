// The Brevane class against the stand-in tool: what it queues, what it
// hands to the tool and what it leaves on disk.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Brevane.h"

namespace fs = std::filesystem;

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// The listing written to listing.txt in SetUp. The AssetTag value holds a colon, and the BootOrder
// value holds two. CustomPowerPolicy is the start of CustomPowerPolicyMode, and Performance
// appears only as a value. PowerLevelOfSocket0 and PowerLevelOfSocket1 share one group name. The
// SetOneParam cases below rely on each of these.
const char* const kListing =
    "AssetTag : rack 4: slot 12\n"
    "BootOrder : Pxe:1;Hdd:0\n"
    "CustomPowerPolicy : Efficiency\n"
    "CustomPowerPolicyMode : Performance\n"
    "HwPrefetcher : Enabled\n"
    "NumaEnable : Enabled\n"
    "PowerLevelOfSocket0 : LEVEL-2\n"
    "PowerLevelOfSocket1 : LEVEL-3\n";

// A file that cannot be opened reads as an empty string, since nothing is inserted from the
// unopened buffer. Applied() and the check test rely on this for a record the tool never wrote.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private copy of the stand-in tool with its own listing and record.
class BrevaneTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory from mkdtemp, with its own copy of the tool under bin and
    // the listing beside it. The tool's record directory, and the fail-, status- and answer- files
    // that tests write into it for a sub-command, live there too. Nothing therefore carries over
    // from one test to the next.
    void SetUp() override
    {
        char dirTemplate[] = "/tmp/brevane-unit.XXXXXX";
        // mkdtemp replaces the XXXXXX in dirTemplate in place and returns null on failure. The
        // ASSERT then stops SetUp before any path is built from it.
        ASSERT_NE(mkdtemp(dirTemplate), nullptr);
        m_dir = dirTemplate;
        fs::create_directories(m_dir / "bin");
        fs::copy_file(fs::path(BREVANE_STANDIN_DIR) / "pellora", m_dir / "bin" / "pellora");
        std::ofstream(m_dir / "listing.txt") << kListing;
    }
    // Removing the whole directory also drops the record of every call made in the test.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Tool() const { return (m_dir / "bin" / "pellora").string(); }

    // The words of every call the tool received, without the program path.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        std::istringstream lines(ReadAll(m_dir / "record" / "calls"));
        for (std::string line; std::getline(lines, line);) {
            // Each recorded line is a run of <word> groups, the program path first. Everything
            // after the first '>' is kept, so "</tmp/x/bin/pellora><getattr>" becomes "<getattr>".
            // With no record file there are no lines and no calls.
            const size_t firstEnd = line.find('>');
            calls.push_back(line.substr(firstEnd + 1));
        }
        return calls;
    }

    // The settings JSON the tool received on setbios, or an empty string when no apply ran.
    std::string Applied() const { return ReadAll(m_dir / "record" / "applied.json"); }

    fs::path m_dir;
};

TEST_F(BrevaneTest, ReadsTheListingOnceWithAnEmptyEnvironment)
{
    // The variable is set only around the constructor, so the single getattr made there is the
    // call that could have seen it. Its absence from the environment record shows the tool ran
    // without the test's environment.
    setenv("BREVANE_LEAK_CHECK", "visible", 1);
    Brevane brevane(Tool(), {"pellora"});
    unsetenv("BREVANE_LEAK_CHECK");
    // m_biosInfo holds the listing without its final newline.
    EXPECT_EQ(brevane.m_biosInfo, std::string(kListing).substr(0, std::string(kListing).size() - 1));
    EXPECT_EQ(Calls(), std::vector<std::string>{"<getattr>"});
    EXPECT_EQ(ReadAll(m_dir / "record" / "environment").find("BREVANE_LEAK_CHECK"), std::string::npos);
    EXPECT_FALSE(brevane.m_hasParamToSet);
}

TEST_F(BrevaneTest, ConnectionOptionsReachTheToolAsWholeWordsAndThePasswordOnADescriptor)
{
    // The password holds a double quote, an apostrophe, a space and a backslash, and the user name
    // holds a space. The call must show -H, the address, -U and "admin user" as separate words,
    // then getattr and --password-fd with a descriptor. The password appears only in the passwords
    // record, byte for byte with a newline.
    Brevane brevane(Tool(), {"pellora", "-H", "10.0.0.7", "-U", "admin user"}, "p\"a's s\\w");
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("<-H><10.0.0.7><-U><admin user><getattr><--password-fd><", 0), 0u) << calls[0];
    EXPECT_EQ(calls[0].find("p\"a's"), std::string::npos) << calls[0];
    EXPECT_EQ(ReadAll(m_dir / "record" / "passwords"), "p\"a's s\\w\n");
    EXPECT_TRUE(brevane.ListingError().empty());
}

TEST_F(BrevaneTest, AListingTheToolCouldNotReadIsNoListing)
{
    // cause is what ListingError keeps. That is the text after "Failure: " on the line that
    // carries it. Without such a line it is the output itself without its newline, and with no
    // output at all it is the exit status sentence.
    struct ListingCase {
        std::string toolSays;
        std::string cause;
    } cases[] = {
        {"Failure: the BMC refused the user name or password (HTTP 401)\n",
         "the BMC refused the user name or password (HTTP 401)"},
        {"curl: something\nFailure: the BMC answered HTTP 500 for /redfish/v1/\nmore\n",
         "the BMC answered HTTP 500 for /redfish/v1/"},
        {"only words\n", "only words"},
        {"", "the tool ended with status 1"},
    };
    for (const auto& c : cases) {
        // The record directory stays across cases, and each case rewrites fail-getattr, so the
        // text read is always that case's own.
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "fail-getattr") << c.toolSays;
        Brevane brevane(Tool(), {"pellora"});
        EXPECT_EQ(brevane.ListingError(), c.cause);
        // A listing that failed leaves m_biosInfo empty, so no later comparison runs against an
        // error text.
        EXPECT_TRUE(brevane.m_biosInfo.empty()) << brevane.m_biosInfo;
    }
}

// queued is the whole m_paramVec expected after one call, and line is a piece of the output to
// find.
struct OneParamCase {
    const char* attr;
    const char* value;
    Settings queued;
    const char* line;  // expected in the output
};

TEST_F(BrevaneTest, SetOneParamQueuesOnlyWhatDiffers)
{
    // Equal values give INFO and queue nothing, while differing ones give WARN with the value in
    // force. A name counts only when it matches a whole listed name, so PowerPolicy and
    // Performance are unsupported. AssetTag is compared up to the first colon of its value ("rack
    // 4"), BootOrder with the whole "Pxe:1;Hdd:0". PowerLevelOfSocket 3 becomes LEVEL-3 for every
    // socket but queues only socket 0, since socket 1 is already LEVEL-3. With 0, both sockets are
    // queued.
    const OneParamCase cases[] = {
        {"CustomPowerPolicy", "Performance", {{"CustomPowerPolicy", "Performance"}},
         "WARN  : Check CustomPowerPolicy's value: Efficiency"},
        {"CustomPowerPolicy", "Efficiency", {}, "INFO  : Check CustomPowerPolicy's value: Efficiency"},
        // A part of a longer name, or a value of another attribute, is not an attribute.
        {"PowerPolicy", "Performance", {}, "WARN  : PowerPolicy is not support on current BIOS version"},
        {"Performance", "x", {}, "WARN  : Performance is not support on current BIOS version"},
        {"CustomPowerPolicyMode", "Performance", {}, "INFO  : Check CustomPowerPolicyMode's value: Performance"},
        {"NoSuchAttribute", "On", {}, "WARN  : NoSuchAttribute is not support on current BIOS version"},
        // The reserved name keeps every colon of its value.
        {"BootOrder", "Pxe:1;Hdd:0", {}, "INFO  : Check BootOrder's value: Pxe:1;Hdd:0"},
        {"BootOrder", "Hdd:0;Pxe:1", {{"BootOrder", "Hdd:0;Pxe:1"}}, "WARN  : Check BootOrder's value: Pxe:1;Hdd:0"},
        // Only the reserved name keeps its colons.
        {"AssetTag", "rack 4", {}, "INFO  : Check AssetTag's value: rack 4"},
        // The group name stands for every socket's attribute.
        {"PowerLevelOfSocket", "3", {{"PowerLevelOfSocket0", "LEVEL-3"}},
         "WARN  : Check PowerLevelOfSocket0's value: LEVEL-2"},
        {"PowerLevelOfSocket", "0", {{"PowerLevelOfSocket0", "LEVEL-0"}, {"PowerLevelOfSocket1", "LEVEL-0"}},
         "WARN  : Check PowerLevelOfSocket1's value: LEVEL-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " = " + c.value);
        // A fresh Brevane per case starts with an empty queue. The return value of SetOneParam and
        // m_hasParamToSet both follow whether anything was queued.
        Brevane brevane(Tool(), {"pellora"});
        testing::internal::CaptureStdout();
        const bool queued = brevane.SetOneParam(c.attr, c.value);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(brevane.m_paramVec, c.queued);
        EXPECT_EQ(queued, !c.queued.empty());
        EXPECT_EQ(brevane.m_hasParamToSet, !c.queued.empty());
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST_F(BrevaneTest, ScenarioFileQueuesItsDifferingSettingsInFileOrder)
{
    Brevane brevane(Tool(), {"pellora"});
    testing::internal::CaptureStdout();
    // A readable scenario file gives status 0. The queue keeps the file's order and only the
    // settings that differ from the listing. An attribute the listing lacks is named as
    // unsupported, and the indented comment line is not echoed.
    EXPECT_EQ(brevane.SetTypeParam(std::string(BREVANE_SCENARIO_DIR) + "/database.cfg"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const Settings expected = {
        {"CustomPowerPolicy", "Performance"},
        {"HwPrefetcher", "Disabled"},
        {"BootOrder", "Hdd:0;Pxe:1"},
        {"PowerLevelOfSocket0", "LEVEL-3"},
    };
    EXPECT_EQ(brevane.m_paramVec, expected);
    EXPECT_NE(out.find("Doing database BIOS performance settings..."), std::string::npos) << out;
    EXPECT_NE(out.find("NoSuchAttribute is not support on current BIOS version"), std::string::npos) << out;
    EXPECT_EQ(out.find("indented comment"), std::string::npos) << out;
}

TEST(BrevaneScenarioValue, TakesThePartBetweenTheFirstTwoHashes)
{
    // ScenarioValue returns the text between the first and second '#', or after a single '#', or
    // the whole text when there is none, trimmed of spaces. So "a#b#c" gives "b", "a#" gives ""
    // and "Low # High" gives "High".
    const std::pair<const char*, const char*> cases[] = {
        {"Performance", "Performance"}, {"x#y", "y"}, {"a#b#c", "b"}, {"#b", "b"},
        {"a#", ""},                     {"Low # High", "High"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Brevane::ScenarioValue(c.first), c.second) << c.first;
    }
}

TEST_F(BrevaneTest, AppliesEscapedSettingsInOneCall)
{
    Brevane brevane(Tool(), {"pellora"});
    // This value carries a double quote and a backslash, and both are escaped with a backslash in
    // the JSON written for the tool.
    brevane.SetOneParam("CustomPowerPolicy", "Per\"for\\mance");
    brevane.SetOneParam("HwPrefetcher", "Disabled");
    const std::string json = (m_dir / "settings.json").string();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(brevane.PelloraSetJsonFile(json));
    const std::string out = testing::internal::GetCapturedStdout();
    // Both queued settings go in one object in queue order, with " : " between name and value.
    const std::string expected = "{\"CustomPowerPolicy\" : \"Per\\\"for\\\\mance\",\"HwPrefetcher\" : \"Disabled\"}";
    EXPECT_EQ(Applied(), expected);
    // The constructor's getattr comes first, followed by a single setbios call that names the JSON
    // file after -f.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"<getattr>", "<setbios><-f><" + json + ">"}));
    EXPECT_NE(out.find("BIOS settings are applied."), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
}

TEST_F(BrevaneTest, ReportsAFailedApplyWithTheToolsOutput)
{
    Brevane brevane(Tool(), {"pellora"});
    // FailThis as a value makes the tool fail the apply. The output must carry Brevane's ERROR
    // line and the tool's own failure line, and never the success line.
    brevane.SetOneParam("HwPrefetcher", "FailThis");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(brevane.PelloraSetJsonFile((m_dir / "settings.json").string()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR : Applying BIOS settings failed"), std::string::npos) << out;
    EXPECT_NE(out.find("Set BIOS attributes: Failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("BIOS settings are applied."), std::string::npos) << out;
}

TEST_F(BrevaneTest, AnApplyTheToolEndsWithAFailureIsAFailureWhateverItSays)
{
    fs::create_directories(m_dir / "record");
    // fail-setbios makes the apply fail, however valid the queued value is.
    std::ofstream(m_dir / "record" / "fail-setbios") << "the BIOS said no\n";
    Brevane brevane(Tool(), {"pellora"});
    brevane.SetOneParam("HwPrefetcher", "Disabled");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(brevane.PelloraSetJsonFile((m_dir / "settings.json").string()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR : Applying BIOS settings failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("BIOS settings are applied."), std::string::npos) << out;
}

// The tool's answer counts as much as its status: an apply it ends with 0
// but whose answer names an error is no success, though no failure word
// stands in its output.
TEST_F(BrevaneTest, AnApplyWhoseAnswerNamesAnErrorIsNoSuccess)
{
    fs::create_directories(m_dir / "record");
    // The Outcome line has a non-empty error field while the tool ends with 0. PelloraSetJsonFile
    // still returns false, and ApplyError holds the field's text.
    std::ofstream(m_dir / "record" / "answer-setbios")
        << "Outcome : {\"applied\":[\"HwPrefetcher\"],\"refused\":[],\"error\":\"the BMC dropped the session\"}\n";
    Brevane brevane(Tool(), {"pellora"});
    brevane.SetOneParam("HwPrefetcher", "Disabled");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(brevane.PelloraSetJsonFile((m_dir / "settings.json").string()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("BIOS settings are applied."), std::string::npos) << out;
    EXPECT_EQ(brevane.ApplyError(), "the BMC dropped the session");
}

// What the tool says of each queued value decides what is sent: a pending
// value is not, a value outside the published ones refuses everything, a
// value it could not judge stays and is named.
TEST_F(BrevaneTest, CheckedValuesLeaveTheQueueRefuseOrStay)
{
    // accepted is what CheckQueued returns, and queue is m_paramVec after it.
    struct Case {
        const char* answer;
        bool accepted;
        Settings queue;
        const char* policyOutcome;  // the dry run's row of CustomPowerPolicy
        const char* said;
    } cases[] = {
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"allowed\"}\n"
         "Check : {\"name\":\"HwPrefetcher\",\"outcome\":\"pending\"}\n",
         true, {{"CustomPowerPolicy", "Performance"}}, "changed",
         "INFO  : HwPrefetcher is already pending for the next restart: Disabled"},
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"not allowed\",\"allowed\":\"Efficiency, Custom\"}\n"
         "Check : {\"name\":\"HwPrefetcher\",\"outcome\":\"allowed\"}\n",
         false, {{"CustomPowerPolicy", "Performance"}, {"HwPrefetcher", "Disabled"}}, "not allowed",
         "ERROR : refusing the request, nothing is applied: CustomPowerPolicy cannot take Performance (allowed: "
         "Efficiency, Custom)"},
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"unchecked\",\"reason\":\"no registry\"}\n",
         true, {{"CustomPowerPolicy", "Performance"}, {"HwPrefetcher", "Disabled"}}, "changed",
         "WARN  : the value Disabled of HwPrefetcher could not be checked: the tool did not judge it"},
    };
    // A pending value leaves the queue with an INFO line. One value that is not allowed refuses
    // the whole request, keeps the queue unchanged and prints the allowed values. A setting the
    // answer does not name stays queued with a warning. Each case ends with a checkbios call
    // naming the JSON file, and nothing is applied.
    for (const auto& c : cases) {
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "answer-checkbios") << c.answer;
        Brevane brevane(Tool(), {"pellora"});
        brevane.SetOneParam("CustomPowerPolicy", "Performance");
        brevane.SetOneParam("HwPrefetcher", "Disabled");
        testing::internal::CaptureStdout();
        EXPECT_EQ(brevane.CheckQueued((m_dir / "settings.json").string()), c.accepted) << c.answer;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(brevane.m_paramVec, c.queue) << c.answer;
        EXPECT_EQ(brevane.m_hasParamToSet, !c.queue.empty());
        EXPECT_EQ(brevane.m_preview.at(0).outcome, c.policyOutcome) << c.answer;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        EXPECT_EQ(Calls().back(), "<checkbios><-f><" + (m_dir / "settings.json").string() + ">");
        EXPECT_EQ(Applied(), "") << "a check applies nothing";
        // The record is removed, so the next case starts with only its own answer and calls.
        fs::remove_all(m_dir / "record");
    }
}

// A value that matches a published one only without regard to case goes
// in the published spelling, and is compared in it: the value in force
// spelt otherwise is already set. Two published values equal but for case
// refuse the request; a value nothing was published for goes as typed.
TEST_F(BrevaneTest, ValuesTakeThePublishedSpelling)
{
    struct Case {
        const char* answer;
        bool accepted;
        Settings queue;
        const char* policyOutcome;  // the dry run's row of CustomPowerPolicy
        std::vector<const char*> said;
    } cases[] = {
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"allowed\",\"published\":\"Efficiency\"}\n"
         "Check : {\"name\":\"HwPrefetcher\",\"outcome\":\"allowed\",\"published\":\"Disabled\"}\n",
         true, {{"HwPrefetcher", "Disabled"}}, "already set",
         {"INFO  : CustomPowerPolicy: 'efficiency' taken as 'Efficiency'\n",
          "INFO  : Check CustomPowerPolicy's value: Efficiency\n",
          "INFO  : HwPrefetcher: 'disabled' taken as 'Disabled'\n"}},
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"ambiguous\",\"reason\":\"'efficiency' matches "
         "Efficiency and EFFICIENCY only without regard to case; give one of them exactly\"}\n"
         "Check : {\"name\":\"HwPrefetcher\",\"outcome\":\"allowed\",\"published\":\"Disabled\"}\n",
         false, {{"CustomPowerPolicy", "efficiency"}, {"HwPrefetcher", "Disabled"}}, "not allowed",
         {"WARN  : Check CustomPowerPolicy's value: Efficiency\n",
          "ERROR : refusing the request, nothing is applied: CustomPowerPolicy cannot take efficiency: 'efficiency' "
          "matches Efficiency and EFFICIENCY only without regard to case; give one of them exactly\n"}},
        {"Check : {\"name\":\"CustomPowerPolicy\",\"outcome\":\"unchecked\",\"reason\":\"no registry\"}\n"
         "Check : {\"name\":\"HwPrefetcher\",\"outcome\":\"unchecked\",\"reason\":\"no registry\"}\n",
         true, {{"CustomPowerPolicy", "efficiency"}, {"HwPrefetcher", "disabled"}}, "changed",
         {"WARN  : Check CustomPowerPolicy's value: Efficiency\n",
          "WARN  : the value efficiency of CustomPowerPolicy could not be checked: no registry\n"}},
    };
    // With published spellings, the published one replaces the typed value. CustomPowerPolicy then
    // equals the value in force and leaves the queue as "already set", while HwPrefetcher goes as
    // "Disabled". An ambiguous value refuses everything, though HwPrefetcher has already been
    // respelled. Unchecked values go as typed and are compared in that spelling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "answer-checkbios") << c.answer;
        Brevane brevane(Tool(), {"pellora"});
        testing::internal::CaptureStdout();
        brevane.SetOneParam("CustomPowerPolicy", "efficiency");
        brevane.SetOneParam("HwPrefetcher", "disabled");
        const std::string before = testing::internal::GetCapturedStdout();
        // Whether the case alone is a change is known only from the check.
        EXPECT_EQ(before.find("CustomPowerPolicy's value"), std::string::npos) << before;
        testing::internal::CaptureStdout();
        EXPECT_EQ(brevane.CheckQueued((m_dir / "settings.json").string()), c.accepted);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(brevane.m_paramVec, c.queue);
        EXPECT_EQ(brevane.m_preview.at(0).outcome, c.policyOutcome);
        for (const char* line : c.said) {
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        }
        // find and rfind agree only when the text appears at most once, so the check prints at
        // most one Check line for CustomPowerPolicy.
        EXPECT_EQ(out.find("Check CustomPowerPolicy's value"), out.rfind("Check CustomPowerPolicy's value"))
            << "one check line: " << out;
        fs::remove_all(m_dir / "record");
    }
}

// How many of the needed settings count as applied: the tool's answer per
// attribute when it gives one, else its success or failure for all.
TEST_F(BrevaneTest, AppliedSettingsAreThoseTheToolNames)
{
    struct Case {
        const char* answer;  // printed before the tool's own line
        const char* value;   // FailThis makes the stand-in fail
        size_t applied;
        const char* applyError;
    } cases[] = {
        {"Outcome : {\"applied\":[\"CustomPowerPolicy\"],\"refused\":[{\"name\":\"HwPrefetcher\",\"reason\":\"no\"}],"
         "\"error\":\"\"}\n",
         "FailThis", 1, ""},
        {"Outcome : {\"applied\":[],\"refused\":[],\"error\":\"cannot connect to the BMC\"}\n", "FailThis", 0,
         "cannot connect to the BMC"},
        {"", "Disabled", 2, ""},
        {"", "FailThis", 0, "Set BIOS attributes: Failed"},
    };
    // Three settings are asked for and NoSuchAttribute is unsupported, so Needed is 3 and at most
    // 2 can be applied. An Outcome answer sets the count even when the tool fails: 1 applied, with
    // HwPrefetcher refused. An Outcome error gives 0 and becomes ApplyError. With no answer,
    // success counts both queued settings, and failure counts none and makes the tool's failure
    // line the ApplyError.
    for (const auto& c : cases) {
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "answer-setbios") << c.answer;
        Brevane brevane(Tool(), {"pellora"});
        brevane.SetOneParam("CustomPowerPolicy", "Performance");
        brevane.SetOneParam("HwPrefetcher", c.value);
        brevane.SetOneParam("NoSuchAttribute", "On");
        testing::internal::CaptureStdout();
        // Only the case where both queued settings apply counts as success.
        EXPECT_EQ(brevane.PelloraSetJsonFile((m_dir / "settings.json").string()), c.applied == 2) << c.answer;
        // ShowShortfall prints "N of 3 settings applied" and names the unsupported attribute. Its
        // output is captured together with the apply's.
        brevane.ShowShortfall();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(brevane.Needed(), 3u);
        EXPECT_EQ(brevane.Applied(), c.applied) << c.answer;
        EXPECT_EQ(brevane.ApplyError(), c.applyError) << c.answer;
        const std::string closing = std::to_string(c.applied) + " of 3 settings applied";
        EXPECT_NE(out.find(closing), std::string::npos) << out;
        EXPECT_NE(out.find("not supported on current BIOS version: NoSuchAttribute"), std::string::npos) << out;
        fs::remove_all(m_dir / "record");
    }
}

TEST_F(BrevaneTest, AGroupTheBiosLacksWhollyIsOneUnsupportedLine)
{
    // This listing has no PowerLevelOfSocket attribute at all.
    std::ofstream(m_dir / "listing.txt") << "CustomPowerPolicy : Efficiency\nPowerSaving : Enabled\n";
    Brevane brevane(Tool(), {"pellora"});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(brevane.SetOneParam("PowerLevelOfSocket", "3"));
    const std::string out = testing::internal::GetCapturedStdout();
    // The group is recorded once under its own name, not once per socket. Its preview row holds
    // the requested value already turned into LEVEL-3.
    EXPECT_EQ(brevane.m_unsupported, std::vector<std::string>{"PowerLevelOfSocket"});
    ASSERT_EQ(brevane.m_preview.size(), 1u);
    EXPECT_EQ(brevane.m_preview[0].name + "|" + brevane.m_preview[0].requested + "|" + brevane.m_preview[0].outcome,
              "PowerLevelOfSocket|LEVEL-3|not supported");
    EXPECT_NE(out.find("WARN  : PowerLevelOfSocket is not support on current BIOS version"), std::string::npos) << out;
}

TEST_F(BrevaneTest, NothingQueuedRunsNoApply)
{
    Brevane brevane(Tool(), {"pellora"});
    // HwPrefetcher is already Enabled, so nothing is queued. The apply then makes no setbios call
    // and writes no JSON file.
    brevane.SetOneParam("HwPrefetcher", "Enabled");
    brevane.PelloraSetJsonFile((m_dir / "settings.json").string());
    EXPECT_EQ(Calls(), std::vector<std::string>{"<getattr>"});
    EXPECT_FALSE(fs::exists(m_dir / "settings.json"));
}

TEST_F(BrevaneTest, ReportsLandInTheDirectoryWhateverItsName)
{
    // The directory name holds ';' and "$(". The reports must land inside it, and no pwned file
    // may appear in the working directory, which holds only if the name never reaches a shell.
    const fs::path dir = m_dir / "reports; touch pwned $(touch pwned2)";
    fs::create_directories(dir);
    Brevane brevane(Tool(), {"pellora", "-H", "10.0.0.7", "-U", "u"}, "p");
    EXPECT_TRUE(brevane.GetHardWareInfo(dir.string()));
    const char* reports[] = {"getbios", "getcpu", "getmemory", "getsyseth", "getpdisk", "getraid", "getpsu"};
    // The expected order is getattr, then each report in the order listed, each carrying the
    // connection words.
    std::vector<std::string> expectedCalls = {"<-H><10.0.0.7><-U><u><getattr>"};
    for (const char* report : reports) {
        EXPECT_EQ(ReadAll(dir / (std::string(report) + "_info.txt")), std::string("report of ") + report + "\n");
        expectedCalls.push_back(std::string("<-H><10.0.0.7><-U><u><") + report + ">");
    }
    std::vector<std::string> calls = Calls();
    for (auto& call : calls) {
        // Each call is cut at --password-fd, so the descriptor number is not compared.
        call = call.substr(0, call.find("<--password-fd>"));
    }
    EXPECT_EQ(calls, expectedCalls);
    // The directory must hold eight entries once the seven reports are written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 8);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(BrevaneTest, AReportNotMadeOrNotSavedIsNotClaimed)
{
    struct ReportCase {
        const char* failing;    // sub-command the tool fails, or null
        bool directMissing;     // the directory is gone before the reports
        const char* line;       // expected ERROR line
        int saved;              // reports saved before the failure
    } cases[] = {
        {"getmemory", false, "ERROR : getmemory failed, ", 2},
        {nullptr, true, "ERROR : write file ", 0},
    };
    // With getmemory failing, getbios and getcpu are saved first and the work stops at the
    // failure. With the directory gone, the first write fails and nothing is saved. Each "save to
    // file" line must match a file actually written.
    for (const auto& c : cases) {
        // Record and reports are cleared, so files from the earlier case do not count.
        fs::remove_all(m_dir / "record");
        fs::create_directories(m_dir / "record");
        if (c.failing != nullptr) {
            std::ofstream(m_dir / "record" / (std::string("fail-") + c.failing)) << "Failure: the BMC said no\n";
        }
        const fs::path dir = m_dir / "reports";
        fs::remove_all(dir);
        if (!c.directMissing) {
            fs::create_directories(dir);
        }
        Brevane brevane(Tool(), {"pellora"});
        testing::internal::CaptureStdout();
        EXPECT_FALSE(brevane.GetHardWareInfo(dir.string()));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        size_t claims = 0;
        for (size_t at = out.find("save to file"); at != std::string::npos; at = out.find("save to file", at + 1)) {
            ++claims;
        }
        EXPECT_EQ(claims, static_cast<size_t>(c.saved)) << out;
        if (!c.directMissing) {
            EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), c.saved);
        }
    }
}

TEST_F(BrevaneTest, ScenarioFileAnotherUserCouldWriteIsRefused)
{
    struct TrustCase {
        uid_t owner;
        mode_t mode;
        bool read;
    } cases[] = {
        {0, 0644, true},
        {0, 0600, true},
        {0, 0664, true},  // group root
        {0, 0646, false},
        {54321, 0644, false},
    };
    // A scenario file is read only when owned by root and writable by root alone. 0664 with group
    // root passes, while 0646 and owner 54321 are refused with status 1 and an ERROR line naming
    // the file. chown to these owners succeeds only when the test runs as root.
    for (const auto& c : cases) {
        const fs::path cfg = m_dir / "scenario.cfg";
        fs::remove(cfg);
        std::ofstream(cfg) << "CustomPowerPolicy : Performance\n";
        ASSERT_EQ(chown(cfg.c_str(), c.owner, 0), 0);
        ASSERT_EQ(chmod(cfg.c_str(), c.mode), 0);
        Brevane brevane(Tool(), {"pellora"});
        testing::internal::CaptureStdout();
        const int status = brevane.SetTypeParam(cfg.string());
        const std::string out = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(out);
        EXPECT_EQ(status, c.read ? 0 : 1);
        EXPECT_EQ(brevane.m_hasParamToSet, c.read);
        EXPECT_EQ(out.find("ERROR : refusing cfg file " + cfg.string()) != std::string::npos, !c.read);
    }
}

TEST_F(BrevaneTest, DirectCommandLineLosesOnlyItsOwnOption)
{
    struct DirectCase {
        std::vector<std::string> args;
        std::string call;    // what the tool receives
        std::string output;  // what the user sees of its answer
    };
    const DirectCase cases[] = {
        {{"./brevane", "-D", "getbios"}, "<getbios>", "report of getbios"},
        {{"./brevane", "-Dgetbios"}, "<getbios>", "report of getbios"},
        {{"./brevane", "--directly", "getbios"}, "<getbios>", "report of getbios"},
        {{"./brevane", "-D", "getbiosdetails", "-A", "Custom Policy"}, "<getbiosdetails><-A><Custom Policy>",
         "stand-in tool: getbiosdetails -A Custom Policy"},
    };
    // Pellora hands the tool the command line without the program name and without -D in any of
    // its three forms: a separate word, attached, or --directly. "-A" and a value with a space
    // pass on as separate words. The tool's output reaches stdout.
    for (const auto& c : cases) {
        // The record is cleared before construction, so Calls holds this case's getattr and the
        // one direct call.
        fs::remove_all(m_dir / "record");
        Brevane brevane(Tool(), {"pellora"});
        testing::internal::CaptureStdout();
        EXPECT_EQ(brevane.Pellora(c.args), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Calls(), (std::vector<std::string>{"<getattr>", c.call}));
        EXPECT_NE(out.find(c.output), std::string::npos) << out;
    }
}

TEST_F(BrevaneTest, DirectCommandLineThroughTheBmcGetsThePasswordOnADescriptor)
{
    // Both the constructor's getattr and the direct getbios call get the password on a descriptor.
    // The passwords record therefore holds it twice, and no call word carries it.
    Brevane brevane(Tool(), {"pellora", "-H", "h", "-U", "u"}, "p w");
    testing::internal::CaptureStdout();
    EXPECT_EQ(brevane.Pellora({"./brevane", "-H", "h", "-U", "u", "-D", "getbios"}), 0);
    testing::internal::GetCapturedStdout();
    const std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].rfind("<-H><h><-U><u><getbios><--password-fd><", 0), 0u) << calls[1];
    EXPECT_EQ(ReadAll(m_dir / "record" / "passwords"), "p w\np w\n");
}

// A BMC that passed one of the tool's bounds (the tool's statuses 3, 4 and
// 5) is not asked again in the run; the tool's line, printable, says why.
TEST_F(BrevaneTest, ABmcPastABoundIsNotAskedAgain)
{
    // Through a BMC, tool statuses 3, 4 and 5 on getattr set BmcLimit to the failure text, with
    // the escape byte written out as \x1b. No later call reaches the tool: GetHardWareInfo fails,
    // Pellora returns non-zero, and the record keeps only the getattr that carried --deadline 600.
    for (const int status : {3, 4, 5}) {
        SCOPED_TRACE(status);
        fs::remove_all(m_dir / "record");
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "fail-getattr") << "Failure: the BMC's answer \x1b[2J is too large\n";
        std::ofstream(m_dir / "record" / "status-getattr") << status;
        Brevane brevane(Tool(), {"pellora", "-H", "10.0.0.9", "-U", "admin"}, "pw", 600);
        EXPECT_EQ(brevane.BmcLimit(), "the BMC's answer \\x1b[2J is too large");
        EXPECT_EQ(brevane.ListingError(), "the BMC's answer \\x1b[2J is too large");
        EXPECT_FALSE(brevane.GetHardWareInfo((m_dir / "reports").string()));
        EXPECT_NE(brevane.Pellora({"brevane", "-D", "getbios"}), 0);
        ASSERT_EQ(Calls().size(), 1u);
        EXPECT_NE(Calls()[0].find("<getattr><--deadline><600><--password-fd>"), std::string::npos) << Calls()[0];
    }
    // A plain failure, and the same statuses of a local run, are no bound.
    for (const auto& run : std::vector<std::pair<std::string, int>>{{"pw", 1}, {"", 3}}) {
        fs::remove_all(m_dir / "record");
        fs::create_directories(m_dir / "record");
        std::ofstream(m_dir / "record" / "fail-getattr") << "Failure: no\n";
        std::ofstream(m_dir / "record" / "status-getattr") << run.second;
        Brevane brevane(Tool(), {"pellora"}, run.first, run.first.empty() ? 0 : 600);
        EXPECT_EQ(brevane.BmcLimit(), "");
        brevane.Pellora({"brevane", "-D", "getbios"});
        EXPECT_EQ(Calls().size(), 2u);
    }
}

TEST_F(BrevaneTest, ThePassedDeadlineEndsTheWorkThroughTheBmc)
{
    // A deadline of 1 s reaches getattr as --deadline 1. After 1.2 s of sleep it has passed, so
    // GetHardWareInfo fails without calling the tool, and BmcLimit names the deadline.
    Brevane brevane(Tool(), {"pellora", "-H", "10.0.0.9", "-U", "admin"}, "pw", 1);
    ASSERT_EQ(brevane.ListingError(), "");
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_NE(Calls()[0].find("<getattr><--deadline><1><--password-fd>"), std::string::npos) << Calls()[0];
    // Sleep past the deadline: the next call is not made.
    usleep(1200 * 1000);
    EXPECT_FALSE(brevane.GetHardWareInfo((m_dir / "reports").string()));
    EXPECT_EQ(brevane.BmcLimit(), "the run's deadline of 1 s passed");
    EXPECT_EQ(Calls().size(), 1u);
}

}  // namespace
