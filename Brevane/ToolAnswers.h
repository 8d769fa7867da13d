#ifndef BREVANE_TOOLANSWERS_H
#define BREVANE_TOOLANSWERS_H

// The carried tool's answers per attribute, for Brevane rather than for
// people: lines "<prefix><one JSON object>" among its text. A line that
// does not parse is no answer, so text around them never counts. Their
// texts come back printable: control characters become '?'.

#include <string>
#include <utility>
#include <vector>

// checkbios: one "Check : " line per setting of the file.
struct ValueCheck {
    std::string name;
    // "allowed", "not allowed", "ambiguous", "unchecked", "pending",
    // "not supported"
    std::string outcome;
    std::string reason;
    std::string allowed;
    // The value in the BIOS's published spelling, when the one asked for
    // matches it only without regard to case; empty otherwise.
    std::string published;
};
std::vector<ValueCheck> CheckAnswers(const std::string& output);

// checkbios: one "Staged : " line, what already waits for the next
// restart. Through a BMC each staged setting is named (`which`); in-band
// the kernel says only whether something waits.
struct StagedSetting {
    std::string name;
    std::string current;
    std::string staged;
};
struct StagedAnswer {
    bool answered = false;  // the tool said (a tool that does not: nothing known)
    bool which = true;
    bool waiting = false;
    std::vector<StagedSetting> settings;
};
StagedAnswer StagedAnswerOf(const std::string& output);

// setbios: one "Outcome : " line.
struct ApplyAnswer {
    std::vector<std::string> applied;
    std::vector<std::pair<std::string, std::string>> refused;  // name, reason
    std::string error;  // why the tool could not take the settings at all
};
// False when the output holds no such line (a tool that does not answer
// per attribute).
bool ApplyAnswerOf(const std::string& output, ApplyAnswer& out);

// How a setbios call ended, judged from the tool's exit status and its
// answer: it succeeded when the tool ended with 0 and its answer (when it
// gave one) refuses nothing and names no error. Output holding either of
// the tool's failure words ("Failed", "Failure") is a failure whatever the
// status and the answer say, so a tool that reports trouble only in words
// is never taken at its status.
struct ApplyJudgement {
    bool succeeded = false;
    bool answered = false;  // the output held an answer per attribute
    ApplyAnswer answer;
};
ApplyJudgement JudgeApply(const std::string& output, int status);

#endif
