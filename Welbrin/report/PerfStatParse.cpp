/*
 * Turns the text of perf stat into counters, an elapsed time and a fixed list of derived ratios.
 * ParsePerfStat walks the lines: a "Performance counter stats for" line drops everything read so
 * far and records the target, and any other line loses its trailing running share and '#' note
 * before its words are read as the elapsed time, an uncounted event or a counted value. Each
 * counter keeps a base name without PMU or modifiers, so Sum can add one event across PMUs. After
 * the lines, each entry of kRatios is computed from those sums, or marked with why it is unknown
 * through MissingCounts, which UncountedRatioEvents also uses to group the missing events.
 */
#include "PerfStatParse.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "ReportText.h"
#include "Text.h"

using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {

// The lines are read by hand, not by regular expressions: a line of a
// crafted file may be megabytes long, and the standard library's matcher
// recurses once per character.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

size_t TrimmedEnd(const std::string& line)
{
    // One past the last non-space character: 0 for an empty or all-space line.
    size_t end = line.size();
    while (end > 0 && IsSpace(line[end - 1])) {
        --end;
    }
    return end;
}

// "Performance counter stats for 'system wide':" -> 'system wide'.
bool StatsTarget(const std::string& line, std::string& target)
{
    static const std::string kStats = "Performance counter stats for ";
    const size_t at = line.find(kStats);
    const size_t end = TrimmedEnd(line);
    // At least one character must sit between the prefix and the closing colon, so a bare
    // "Performance counter stats for :" is not a target; the quotes around the target stay here
    // and are stripped by the caller.
    if (at == std::string::npos || end < at + kStats.size() + 1 || line[end - 1] != ':') {
        return false;
    }
    target = line.substr(at + kStats.size(), end - 1 - at - kStats.size());
    return true;
}

// The share of the time a counter ran, "(50.00%)" at the end of its line:
// the number and where the parenthesis opens.
bool RunningShare(const std::string& line, std::string& percent, size_t& at)
{
    const size_t end = TrimmedEnd(line);
    // The shortest tail accepted is "(5%)", four characters ending in "%)".
    if (end < 4 || line[end - 1] != ')' || line[end - 2] != '%') {
        return false;
    }
    const size_t numberEnd = end - 2;
    size_t start = numberEnd;
    // Walks back over digits and dots from just before the '%', so start is where the number
    // begins.
    while (start > 0 && ((line[start - 1] >= '0' && line[start - 1] <= '9') || line[start - 1] == '.')) {
        --start;
    }
    const std::string number = line.substr(start, numberEnd - start);
    const size_t dot = number.find('.');
    // The number must be non-empty and not start with '.', and hold at most one dot with a digit
    // after it: "38.42" and "5" pass, ".5", "5." and "1.2.3" fail.
    const bool digitsBefore = dot != 0 && !number.empty();
    const bool oneDot = dot == std::string::npos || (dot + 1 < number.size() && number.find('.', dot + 1) == std::string::npos);
    if (!digitsBefore || !oneDot) {
        return false;
    }
    // Spaces may sit between '(' and the number; at is the index of '(' so the caller can cut the
    // line there.
    size_t open = start;
    while (open > 0 && IsSpace(line[open - 1])) {
        --open;
    }
    if (open == 0 || line[open - 1] != '(') {
        return false;
    }
    percent = number;
    at = open - 1;
    return true;
}

// The derived ratios users look for, as data: numerator / denominator.
struct RatioRule {
    const char* name;
    const char* numerator;
    const char* denominator;
    bool percent;
};
// The order here is the order of PerfStatData::ratios and of the events inside each group
// UncountedRatioEvents returns.
const RatioRule kRatios[] = {
    {"IPC (instructions per cycle)", "instructions", "cycles", false},
    {"Branch misses", "branch-misses", "branches", true},
    {"Cache misses", "cache-misses", "cache-references", true},
    {"L1 data cache load misses", "L1-dcache-load-misses", "L1-dcache-loads", true},
    {"Last-level cache load misses", "LLC-load-misses", "LLC-loads", true},
    {"L1 instruction cache load misses", "L1-icache-load-misses", "L1-icache-loads", true},
    {"Data TLB load misses", "dTLB-load-misses", "dTLB-loads", true},
    {"Instruction TLB load misses", "iTLB-load-misses", "iTLB-loads", true},
};

// "cpu_core/cycles/" -> "cycles", "cycles:u" -> "cycles".
std::string BaseName(std::string event)
{
    // Only a name ending in '/' with something between its first slash and the last is unwrapped:
    // "cpu_core/cycles/" gives "cycles".
    if (event.size() > 2 && event.back() == '/') {
        const size_t slash = event.find('/');
        if (slash != std::string::npos && slash + 1 < event.size() - 1) {
            event = event.substr(slash + 1, event.size() - slash - 2);
        }
    }
    const size_t colon = event.find(':');
    // A colon at the very start is kept, so ":x" stays as it is.
    if (colon != std::string::npos && colon > 0) {
        event = event.substr(0, colon);
    }
    return event;
}

}  // namespace

bool PerfStatData::Sum(const std::string& base, double& value) const
{
    // Only counted rows add up; when none is counted, value is left as the caller set it. Counted
    // rows of zero still return true with 0.
    bool any = false;
    double sum = 0;
    for (const auto& counter : counters) {
        if (counter.base == base && counter.counted) {
            sum += counter.value;
            any = true;
        }
    }
    if (any) {
        value = sum;
    }
    return any;
}

std::string PerfStatData::StatusOf(const std::string& base) const
{
    // The first uncounted row's text wins; counted rows are ignored.
    for (const auto& counter : counters) {
        if (counter.base == base && !counter.counted) {
            return counter.status;
        }
    }
    return "";
}

namespace {

// What stands in for the count of `base`: "" when it was counted.
std::string Uncounted(const PerfStatData& data, const std::string& base)
{
    double value = 0;
    if (data.Sum(base, value)) {
        return "";
    }
    const std::string status = data.StatusOf(base);
    // Uncounted rows always carry "<not ...>" text, so an empty status means no row at all for the
    // event.
    return status.empty() ? "no row" : status;
}

// The events of `rule` without a usable count, each with what perf printed
// instead ("0" for a divisor that counted nothing).
std::vector<std::pair<std::string, std::string>> MissingCounts(const PerfStatData& data, const RatioRule& rule)
{
    std::vector<std::pair<std::string, std::string>> missing;
    // Numerator before denominator, so the first entry names the numerator when both lack a count.
    for (const char* base : {rule.numerator, rule.denominator}) {
        const std::string status = Uncounted(data, base);
        if (!status.empty()) {
            missing.push_back({base, status});
        }
    }
    double den = 0;
    // The zero check runs only when both events counted; !(den > 0) also catches a negative or NaN
    // sum.
    if (missing.empty() && data.Sum(rule.denominator, den) && !(den > 0)) {
        missing.push_back({rule.denominator, "0"});
    }
    return missing;
}

}  // namespace

std::vector<PerfUncounted> UncountedRatioEvents(const PerfStatData& data)
{
    std::vector<PerfUncounted> groups;
    for (const RatioRule& rule : kRatios) {
        for (const auto& missing : MissingCounts(data, rule)) {
            // "no row" is grouped under an empty status.
            const std::string status = missing.second == "no row" ? "" : missing.second;
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const PerfUncounted& g) { return g.status == status; });
            if (group == groups.end()) {
                groups.push_back({status, {}});
                group = groups.end() - 1;
            }
            // An event joins its group once, however many ratios lack it.
            if (std::find(group->events.begin(), group->events.end(), missing.first) == group->events.end()) {
                group->events.push_back(missing.first);
            }
        }
    }
    return groups;
}

PerfStatData ParsePerfStat(const std::string& text)
{
    PerfStatData data;
    // Taken by copy, since the share and the note are cut off it in place.
    for (std::string line : SplitLines(text)) {
        std::string target;
        if (StatsTarget(line, target)) {
            // A later run in the same text starts over.
            data = PerfStatData();
            data.target = target;
            // "'system wide'" becomes "system wide"; an unquoted target is kept as printed.
            if (data.target.size() >= 2 && data.target.front() == '\'' && data.target.back() == '\'') {
                data.target = data.target.substr(1, data.target.size() - 2);
            }
            continue;
        }
        PerfCounter counter;
        std::string percent;
        size_t at = 0;
        // The share is cut off first so its parentheses never become words; without one,
        // runningPercent stays 100.
        if (RunningShare(line, percent, at)) {
            ParseNumber(percent, counter.runningPercent);
            line = line.substr(0, at);
        }
        // Everything after the first '#' is perf's note, kept trimmed of spaces.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            counter.comment = Text::Trim(line.substr(hash + 1), " ");
            line = line.substr(0, hash);
        }
        std::vector<std::string> words = SplitWords(line);
        // "1.00 seconds time elapsed": hasElapsed follows whether the number parsed.
        if (words.size() >= 4 && words[1] == "seconds" && words[2] == "time" && words[3] == "elapsed") {
            data.hasElapsed = ParseNumber(words[0], data.elapsedSeconds);
            continue;
        }
        // "<not supported> cycles" splits into three words, four with a unit column; longer lines
        // are skipped.
        if (words.size() >= 3 && (words[0] == "<not" || words[0] == "<not>")) {
            // "<not counted>  msec task-clock": perf keeps the unit column
            // where it has one, so the event is the last word, not the third.
            if (words.size() > 4) {
                continue;
            }
            counter.status = words[0] + " " + words[1];
            counter.unit = words.size() == 4 ? words[2] : "";
            counter.event = words.back();
        } else if (words.size() == 2 || (words.size() == 3 && words[1] == "msec")) {
            if (!ParseNumber(words[0], counter.value)) {
                continue;
            }
            counter.counted = true;
            counter.unit = words.size() == 3 ? words[1] : "";
            counter.event = words.back();
        } else {
            continue;
        }
        counter.base = BaseName(counter.event);
        // One counted event running under 100% of the time marks the whole run multiplexed.
        if (counter.counted && counter.runningPercent < 100) {
            data.multiplexed = true;
        }
        data.counters.push_back(counter);
    }
    for (const RatioRule& rule : kRatios) {
        PerfRatio ratio;
        ratio.name = rule.name;
        ratio.formula = std::string(rule.numerator) + " / " + rule.denominator;
        ratio.percent = rule.percent;
        double num = 0;
        double den = 0;
        // Example: 2000 instructions over 1000 cycles gives IPC 2; a divisor summing to 0 leaves
        // the ratio unknown.
        if (data.Sum(rule.numerator, num) && data.Sum(rule.denominator, den) && den > 0) {
            ratio.known = true;
            ratio.value = num / den * (rule.percent ? 100 : 1);
        } else {
            // The first event without a count names why; perf's own words
            // without the brackets.
            const auto missing = MissingCounts(data, rule);
            const std::string status = missing.empty() ? "no row" : missing.front().second;
            // perf's "<not supported>" becomes "not supported" by dropping the angle brackets.
            if (status == "0") {
                ratio.unknownAs = "divisor 0";
            } else if (status == "no row") {
                ratio.unknownAs = "not counted";
            } else {
                std::remove_copy_if(status.begin(), status.end(), std::back_inserter(ratio.unknownAs),
                                    [](char c) { return c == '<' || c == '>'; });
            }
        }
        data.ratios.push_back(ratio);
    }
    return data;
}
