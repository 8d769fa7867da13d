#include "RecordJson.h"

#include <cmath>
#include <cstdio>

namespace {

using nlohmann::ordered_json;

std::string Leaf(const ordered_json& value)
{
    // Every fraction in the record is a time in seconds, kept to the
    // millisecond with its trailing zeros so that columns line up. A time
    // that could not be measured (not finite) is written as null.
    if (value.is_number_float() && std::isfinite(value.get<double>())) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f", value.get<double>());
        return text;
    }
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Key(const std::string& key)
{
    return Leaf(ordered_json(key)) + ": ";
}

// A value on one line: `{"a": 1, "b": [2, 3]}`.
std::string OneLine(const ordered_json& value)
{
    if (!value.is_structured()) {
        return Leaf(value);
    }
    std::string out = value.is_object() ? "{" : "[";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out += first ? "" : ", ";
        first = false;
        if (value.is_object()) {
            out += Key(it.key());
        }
        out += OneLine(*it);
    }
    return out + (value.is_object() ? "}" : "]");
}

// A top-level member's value: an array with an item per line, else one line.
std::string MemberValue(const ordered_json& value)
{
    if (!value.is_array() || value.empty()) {
        return OneLine(value);
    }
    std::string out = "[";
    for (size_t i = 0; i < value.size(); ++i) {
        out += std::string(i == 0 ? "\n" : ",\n") + "    " + OneLine(value[i]);
    }
    return out + "\n  ]";
}

}  // namespace

std::string RecordJsonText(const ordered_json& document)
{
    std::string out = "{\n";
    size_t left = document.size();
    for (auto it = document.begin(); it != document.end(); ++it) {
        out += "  " + Key(it.key()) + MemberValue(*it) + (--left == 0 ? "\n" : ",\n");
    }
    return out + "}\n";
}

JsonReadOutcome RecordJsonParse(const std::string& text, nlohmann::json& document, std::string& reason)
{
    // Nothing is built of a text nested too deep, not even its repaired copy.
    const std::optional<size_t> deep = JsonNestingPast(text);
    if (deep) {
        reason = JsonNestingProblem(*deep);
        return JsonReadOutcome::TooDeep;
    }
    // The text as one JSON string, dumped with its stray bytes replaced
    // and read back: the same text, now valid UTF-8 throughout.
    const std::string valid =
        nlohmann::json::parse(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            .get<std::string>();
    JsonMemoryBudget budget(text.size());
    return ReadJsonWithin(valid, budget, document, reason);
}
