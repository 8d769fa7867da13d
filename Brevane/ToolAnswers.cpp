/*
 * Reads the carried tool's answers from its output. Answers parses every line that starts with a
 * given prefix as JSON and keeps only objects. CheckAnswers, StagedAnswerOf and ApplyAnswerOf
 * build their structures from those objects, passing every string through Printable. JudgeApply
 * combines the outcome answer, the exit status and any failure word in the whole output into one
 * verdict.
 */
#include "ToolAnswers.h"

#include <sstream>

#include <nlohmann/json.hpp>

#include "AnswerLines.h"
#include "obfuscator.h"

namespace {

// Parsing without exceptions turns a malformed line into a discarded value, which is not an object
// and so is skipped.
std::vector<nlohmann::json> Answers(const std::string& output, const std::string& prefix)
{
    std::vector<nlohmann::json> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // A line shorter than the prefix compares unequal and is skipped.
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        nlohmann::json answer = nlohmann::json::parse(line.substr(prefix.size()), nullptr, false);
        if (answer.is_object()) {
            answers.push_back(answer);
        }
    }
    return answers;
}

// The answers carry the BMC's words (names, values, reasons) to the
// terminal and the log: control characters, escape sequences included,
// become '?'.
std::string Printable(std::string text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // C1 controls U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F; the two bytes
        // become one '?', and i then moves past it.
        const bool c1 = c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if (c1) {
            text.replace(i, 2, "?");
        } else if (c < 0x20 || c == 0x7f) {
            text[i] = '?';
        }
    }
    return text;
}

// A missing or non-string member gives an empty string.
std::string Text(const nlohmann::json& answer, const char* key)
{
    const auto found = answer.find(key);
    return found != answer.end() && found->is_string() ? Printable(found->get<std::string>()) : std::string();
}

}  // namespace

std::vector<ValueCheck> CheckAnswers(const std::string& output)
{
    std::vector<ValueCheck> checks;
    for (const auto& a : Answers(output, kCheckAnswer)) {
        ValueCheck c{Text(a, "name"), Text(a, "outcome"), Text(a, "reason"), Text(a, "allowed"),
                     Text(a, "published")};
        // Checks without a name are dropped.
        if (!c.name.empty()) {
            checks.push_back(c);
        }
    }
    return checks;
}

StagedAnswer StagedAnswerOf(const std::string& output)
{
    StagedAnswer staged;
    const auto answers = Answers(output, kStagedAnswer);
    if (answers.empty()) {
        return staged;
    }
    // When the output holds several staged answers, only the last one counts.
    const nlohmann::json& a = answers.back();
    staged.answered = true;
    const auto flag = [&a](const char* key, bool otherwise) {
        const auto found = a.find(key);
        return found != a.end() && found->is_boolean() ? found->get<bool>() : otherwise;
    };
    // "which" defaults to true when it is absent or not a boolean.
    staged.which = flag("which", true);
    const auto settings = a.find("settings");
    if (settings != a.end() && settings->is_array()) {
        for (const auto& s : *settings) {
            if (s.is_object() && !Text(s, "name").empty()) {
                staged.settings.push_back({Text(s, "name"), Text(s, "current"), Text(s, "staged")});
            }
        }
    }
    // A named setting waits whatever the flag says.
    staged.waiting = flag("waiting", false) || !staged.settings.empty();
    return staged;
}

bool ApplyAnswerOf(const std::string& output, ApplyAnswer& out)
{
    const auto answers = Answers(output, kOutcomeAnswer);
    if (answers.empty()) {
        return false;
    }
    const nlohmann::json& a = answers.back();
    // Cleared only once an answer exists, so a false return leaves out untouched.
    out = ApplyAnswer();
    const auto applied = a.find("applied");
    if (applied != a.end() && applied->is_array()) {
        for (const auto& name : *applied) {
            if (name.is_string()) {
                out.applied.push_back(Printable(name.get<std::string>()));
            }
        }
    }
    const auto refused = a.find("refused");
    if (refused != a.end() && refused->is_array()) {
        for (const auto& r : *refused) {
            // Refused entries are kept even when their name is empty, so they still make the apply
            // count as failed.
            if (r.is_object()) {
                out.refused.emplace_back(Text(r, "name"), Text(r, "reason"));
            }
        }
    }
    out.error = Text(a, "error");
    return true;
}

ApplyJudgement JudgeApply(const std::string& output, int status)
{
    ApplyJudgement judgement;
    judgement.answered = ApplyAnswerOf(output, judgement.answer);
    const bool answerFailed =
        judgement.answered && (!judgement.answer.refused.empty() || !judgement.answer.error.empty());
    // Searched across the whole output, not only the answer lines, so any occurrence fails the
    // apply even with status 0.
    const bool failureWord = output.find(OBFUSCATED("Failed")) != std::string::npos ||
                             output.find(OBFUSCATED("Failure")) != std::string::npos;
    // With status 0, no refused entries, no error and no failure word, the apply succeeded. A
    // missing outcome line alone does not make it fail.
    judgement.succeeded = status == 0 && !answerFailed && !failureWord;
    return judgement;
}
