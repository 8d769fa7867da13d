#ifndef PROTOCOL_ANSWERLINES_H
#define PROTOCOL_ANSWERLINES_H

// The lines of the tool's output that Brevane reads rather than shows:
// each answer is its prefix followed by one JSON object on the rest of the
// line, among text for people that never counts as an answer.

// checkbios: one per setting of the file, how the tool judges its value.
constexpr const char* kCheckAnswer = "Check : ";
// checkbios: one, what already waits for the next restart.
constexpr const char* kStagedAnswer = "Staged : ";
// setbios: one, which settings were applied and which refused.
constexpr const char* kOutcomeAnswer = "Outcome : ";

// Whatever fails, the tool says why on one line with this prefix.
constexpr const char* kFailureLine = "Failure: ";

#endif
