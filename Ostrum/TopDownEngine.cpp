/*
 * Helpers every top-down model shares, all working on a map from string keys to doubles. RawKey
 * names the slot of each raw count, Fill writes the period's totals into those slots, and Split
 * and Rescale write derived metrics from a parent value and weights. Clamp then lifts negatives to
 * zero, and Line, ValueCell, Tree and Frame turn the map into report text through a caller's line
 * printer.
 */
#include "TopDownEngine.h"

#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "CoreEvents.h"
#include "Logger.h"
#include "String.h"

namespace {
Logger log;
// Every call of Line pads its label through this one instance.
String innerStr;

// NaN is the only double that compares unequal to itself.
bool IsNan(double value) { return value != value; }
}  // namespace

namespace TopDownEngine {

std::string RawKey(int code)
{
    // Every count of every period is stored under its key: written here
    // rather than through printf.
    static const char kDigits[] = "0123456789abcdef";
    // One hex digit per four bits of an unsigned int, so the buffer holds every digit the loop can
    // produce.
    char digits[2 * sizeof(unsigned int)];
    size_t count = 0;
    // Digits are collected lowest first and padded to four: code 0x11 gives 1,1,0,0 and, read
    // backwards, "0x0011"; 0x12345 gives "0x12345". A negative code is taken as its unsigned bit
    // pattern.
    for (unsigned int rest = static_cast<unsigned int>(code); rest != 0 || count < 4; rest >>= 4) {
        digits[count++] = kDigits[rest & 0xfu];
    }
    std::string key = "0x";
    while (count > 0) {
        key += digits[--count];
    }
    return key;
}

PerfEventVec RawEvents(const TopDownDesc& desc)
{
    PerfEventVec events;
    for (const auto& row : desc) {
        events.emplace_back(4, row.second);
    }
    return events;
}

void Fill(TopDownModel& model, const PerfEventVec& events, const CounterSet& counts)
{
    // An event without a count of the period counts 0.
    for (const auto& event : events) {
        // Only raw-count keys are overwritten; metric keys from the previous period stay in the
        // map until the groups write them again.
        model[RawKey(event.second)] = static_cast<double>(counts.Total(event));
    }
}

void Clamp(TopDownModel& model)
{
    for (auto& entry : model) {
        if (entry.second < 0) {
            entry.second = 0;
        }
    }
}

// Reads each share's weight through count, once per share and in share order, then splits by
// position.
void Split(TopDownModel& model, const std::vector<TopDownShare>& shares,
           const std::function<double(const std::string&)>& count, double parent, bool guarded)
{
    std::vector<double> counts;
    counts.reserve(shares.size());
    for (const auto& share : shares) {
        counts.push_back(count(share.event));
    }
    Split(model, shares, counts, parent, guarded);
}

void Split(TopDownModel& model, const std::vector<TopDownShare>& shares, const std::vector<double>& counts,
           double parent, bool guarded)
{
    // Weights past the end of counts add 0, so a short list leaves the later shares at 0 or NaN.
    double sum = 0;
    for (size_t k = 0; k < shares.size(); ++k) {
        sum += k < counts.size() ? counts[k] : 0.0;
    }
    for (size_t k = 0; k < shares.size(); ++k) {
        // Example: counts 3 and 1 with parent 0.4 give shares 0.3 and 0.1. With a zero sum and
        // guarded unset, every share is 0/0 x parent, which is NaN.
        model[shares[k].key] = (guarded && sum == 0) ? 0 : (k < counts.size() ? counts[k] : 0.0) / sum * parent;
    }
}

void Rescale(TopDownModel& model, const std::vector<const char*>& keys, double parent)
{
    // The sum is taken once, before the first member is rewritten.
    double sum = 0;
    for (const char* key : keys) {
        // operator[] adds a missing key with 0, so an unwritten metric joins the sum as 0 and is
        // then written.
        sum += model[key];
    }
    for (const char* key : keys) {
        // Example: values 0.2 and 0.6 with parent 0.4 sum to 0.8 and become 0.1 and 0.3.
        model[key] = (sum == 0) ? 0 : model[key] / sum * parent;
    }
}

std::string Line(int leftWidth, int level, std::string desc, double value, int flag)
{
    std::string prefix;
    for (int i = 0; i < level; ++i) {
        // Level 2 gives a 16-space indent before the label.
        prefix += "        ";
    }
    const std::string out = innerStr.FormatLen(prefix + desc, leftWidth, "left", ' ');
    const std::string text = ValueText(value, flag);
    // An unknown flag yields empty text, and the padded label is returned without a line break.
    return text.empty() ? out : out + text + "\n";
}

FigureCell ValueCell(double value, int flag)
{
    // A zero reached through a negative factor and a NaN born of 0/0 carry a
    // sign bit on some processors; the report shows them as 0 and nan
    // wherever it runs (FixedCell).
    switch (flag) {
    case kPercent:
        // A NaN is passed through untouched instead of being scaled.
        return FixedCell(IsNan(value) ? value : (value + 0.0) * 100, 2, "%");
    case kTwoDecimals:
        return FixedCell(value, 2);
    case kInteger:
        return FixedCell(value, 0);
    default:
        return FigureCell();
    }
}

std::string ValueText(double value, int flag)
{
    return ValueCell(value, flag).text;
}

std::string Tree(const std::vector<TopDownRow>& rows, const TopDownModel& model, const TopDownLinePrinter& line)
{
    std::string out;
    for (const auto& row : rows) {
        auto found = model.find(row.key);
        // A metric the groups never wrote is shown as NaN rather than 0.
        double value = found == model.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
        out += line(row.level, row.label, value, kPercent);
    }
    return out;
}

void Frame(const TopDownModel& model, const TopDownLinePrinter& line)
{
    QUENDAR_LOG_ENTRY();
    auto value = [&model](const std::string& key) {
        auto found = model.find(key);
        // Missing keys read 0 here, unlike Tree.
        return found == model.end() ? 0.0 : found->second;
    };
    const std::string instructions = RawKey(CoreEvent::INST_RETIRED);
    const std::string cycles = RawKey(CoreEvent::CPU_CYCLES);
    line(0, "Total Execution Instruction:", value(instructions), kInteger);
    line(0, "Total Execution Cycles:", value(cycles), kInteger);
    // With no cycles counted this divides by zero, giving infinity or NaN.
    line(0, "Instructions Per Cycle:", value(instructions) / value(cycles), kTwoDecimals);
}

}  // namespace TopDownEngine
