// The carried tool's answers per attribute, as Brevane reads them out of
// whatever else the tool printed.

#include <gtest/gtest.h>

#include "ToolAnswers.h"

namespace {

TEST(ToolAnswers, CheckLinesAreReadAndEverythingElseIsNot)
{
    const std::string output =
        "curl: (6) noise\n"
        "Check : {\"name\":\"Turbo\",\"value\":\"Banana\",\"outcome\":\"not allowed\","
        "\"reason\":\"'Banana' is not one of: Enabled, Disabled\",\"allowed\":\"Enabled, Disabled\"}\n"
        "Check : {\"name\":\"Usb\",\"outcome\":\"unchecked\",\"reason\":\"no registry\"}\n"
        "Check : {\"name\":\"Broken\",\"outcome\":\"allowed\"\n"
        " Check : {\"name\":\"Indented\",\"outcome\":\"allowed\"}\n"
        "Check : [\"not\", \"an object\"]\n"
        "Check : {\"outcome\":\"allowed\"}\n"
        "Check : {\"name\":\"Cores\",\"outcome\":\"pending\"}\n"
        "Check : {\"name\":\"Evil\\u001b[2J\",\"outcome\":\"not allowed\",\"reason\":\"a\\u0007b\\u0085c\\u00e9\"}";
    // Only lines that begin exactly with "Check : " and carry a complete JSON object with a name
    // become answers, in the order printed. The unterminated, indented, array and nameless lines
    // are dropped, while an unfamiliar outcome such as "pending" is kept. The last line has no
    // newline and still counts.
    const auto checks = CheckAnswers(output);
    struct Expected {
        const char* name;
        const char* outcome;
        const char* reason;
        const char* allowed;
    } expected[] = {
        {"Turbo", "not allowed", "'Banana' is not one of: Enabled, Disabled", "Enabled, Disabled"},
        {"Usb", "unchecked", "no registry", ""},
        {"Cores", "pending", "", ""},
        // The BMC's words reach the terminal without control characters.
        {"Evil?[2J", "not allowed", "a?b?c\xc3\xa9", ""},
    };
    // Asserting the count first keeps the indexed loop below from reading past the end of expected
    // when a line is wrongly kept or dropped.
    ASSERT_EQ(checks.size(), std::size(expected));
    for (size_t i = 0; i < checks.size(); ++i) {
        // Fields the JSON leaves out come back empty, as with Usb's allowed and Cores' reason. In
        // the Evil case, U+001B, U+0007 and U+0085 each become '?', while U+00E9 stays as its two
        // UTF-8 bytes.
        EXPECT_EQ(checks[i].name, expected[i].name);
        EXPECT_EQ(checks[i].outcome, expected[i].outcome);
        EXPECT_EQ(checks[i].reason, expected[i].reason);
        EXPECT_EQ(checks[i].allowed, expected[i].allowed);
    }
}

// What waits for the next restart: named through a BMC, only said to wait
// in-band, unknown from a tool that does not say.
TEST(ToolAnswers, StagedLineSaysWhatWaitsForTheNextRestart)
{
    struct Case {
        const char* output;
        bool answered, which, waiting;
        // Each setting is flattened to name=current>staged, so one comparison checks the names,
        // both values and their order.
        std::vector<std::string> settings;  // name=current>staged
    } cases[] = {
        {"Check : {\"name\":\"A\",\"outcome\":\"allowed\"}\n"
         "Staged : {\"which\":true,\"waiting\":true,\"settings\":[{\"name\":\"Sata\",\"current\":\"Raid\","
         "\"staged\":\"Ahci\"},{\"name\":\"\",\"staged\":\"x\"},{\"name\":\"Phone\",\"current\":\"\","
         "\"staged\":\"555\\u001b]0;t\\u0007\"}]}\n",
         true, true, true, {"Sata=Raid>Ahci", "Phone=>555?]0;t?"}},
        {"Staged : {\"which\":false,\"waiting\":true,\"settings\":[]}\n", true, false, true, {}},
        {"Staged : {\"which\":false,\"waiting\":false,\"settings\":[]}\n", true, false, false, {}},
        // A named setting waits whatever the flag says.
        {"Staged : {\"settings\":[{\"name\":\"Sata\",\"current\":\"Raid\",\"staged\":\"Ahci\"}]}\n", true, true,
         true, {"Sata=Raid>Ahci"}},
        {"Check : {\"name\":\"A\",\"outcome\":\"allowed\"}\nStaged : not json\n", false, true, false, {}},
        {"", false, true, false, {}},
    };
    for (const auto& c : cases) {
        // The first case drops the setting with an empty name and turns control characters into
        // '?'. When both flags are absent but a setting is named, which and waiting read true.
        // With no Staged line, or one that is not JSON, answered is false, which stays true and
        // waiting false.
        const StagedAnswer staged = StagedAnswerOf(c.output);
        EXPECT_EQ(staged.answered, c.answered) << c.output;
        EXPECT_EQ(staged.which, c.which) << c.output;
        EXPECT_EQ(staged.waiting, c.waiting) << c.output;
        std::vector<std::string> settings;
        for (const auto& s : staged.settings) {
            settings.push_back(s.name + "=" + s.current + ">" + s.staged);
        }
        EXPECT_EQ(settings, c.settings) << c.output;
    }
}

// Refused settings come back as pairs of name and reason. Output with no Outcome line, or with one
// that is not JSON, is not answered.
TEST(ToolAnswers, ApplyOutcomeNamesWhatWasWrittenAndWhatWasRefused)
{
    struct Case {
        const char* output;
        bool answered;
        std::vector<std::string> applied;
        std::vector<std::pair<std::string, std::string>> refused;
        const char* error;
    } cases[] = {
        {"Outcome : {\"applied\":[\"A\",\"B\"],\"refused\":[],\"error\":\"\"}\nApplied 2 BIOS settings\n", true,
         {"A", "B"}, {}, ""},
        {"Outcome : {\"applied\":[],\"refused\":[{\"name\":\"A\",\"reason\":\"HTTP 400\"}],\"error\":\"\"}\n"
         "A : Failed (HTTP 400)\nFailure: no BIOS setting was changed\n",
         true, {}, {{"A", "HTTP 400"}}, ""},
        {"Outcome : {\"applied\":[],\"refused\":[],\"error\":\"cannot connect to the BMC\"}\nFailure: cannot connect\n",
         true, {}, {}, "cannot connect to the BMC"},
        // A tool that does not answer per attribute.
        {"Set BIOS attributes: Success\n", false, {}, {}, ""},
        {"Outcome : not json\n", false, {}, {}, ""},
    };
    for (const auto& c : cases) {
        // A fresh answer for each case, so the empty expectations in the unanswered cases hold
        // without any earlier case's values.
        ApplyAnswer answer;
        EXPECT_EQ(ApplyAnswerOf(c.output, answer), c.answered) << c.output;
        EXPECT_EQ(answer.applied, c.applied) << c.output;
        EXPECT_EQ(answer.refused, c.refused) << c.output;
        EXPECT_EQ(answer.error, c.error) << c.output;
    }
}

// Success needs the status and the answer to agree; either failure word
// anywhere makes a failure.
TEST(ToolAnswers, AnApplySucceedsOnlyWithStatusZeroAndACleanAnswer)
{
    // Applies A with nothing refused and no error. The cases add a status, a failed line or a
    // failure line to it to show that each one alone turns success into failure.
    const std::string clean = "Outcome : {\"applied\":[\"A\"],\"refused\":[],\"error\":\"\"}\n";
    struct Case {
        std::string output;
        int status;
        bool succeeded;
        bool answered;
    } cases[] = {
        {clean + "Applied 1 BIOS settings\n", 0, true, true},
        {clean, 1, false, true},
        {"Outcome : {\"applied\":[],\"refused\":[{\"name\":\"A\",\"reason\":\"HTTP 400\"}],\"error\":\"\"}\n", 0, false,
         true},
        {"Outcome : {\"applied\":[\"A\"],\"refused\":[],\"error\":\"session lost\"}\n", 0, false, true},
        {clean + "B : Failed (HTTP 400)\n", 0, false, true},
        {clean + "Failure: no BIOS setting was changed\n", 0, false, true},
        // A tool without an answer per attribute: its status and its words.
        {"Set BIOS attributes: Success\n", 0, true, false},
        {"Set BIOS attributes: Success\n", 2, false, false},
        {"Set BIOS attributes: Failed\n", 0, false, false},
    };
    for (const auto& c : cases) {
        // With an Outcome line, success needs status 0, no refusal, an empty error, and neither a
        // "Failed (" nor a "Failure:" line. Without one, answered is false and success rests on
        // status 0 and the tool's own Success word.
        const ApplyJudgement judgement = JudgeApply(c.output, c.status);
        EXPECT_EQ(judgement.succeeded, c.succeeded) << c.output << " status " << c.status;
        EXPECT_EQ(judgement.answered, c.answered) << c.output;
    }
}

}  // namespace
