#ifndef QUENDAR_CPULIST_H
#define QUENDAR_CPULIST_H

// CPU lists as administrators write them: comma-separated CPU numbers and
// ascending ranges, such as 0-3,8,10-11. Every tool reads its -c through
// this one parser and applies its own limits and words to what it finds.

#include <string>
#include <utility>
#include <vector>

struct CpuListText {
    enum class Fault {
        None,
        Empty,      // no text at all
        NotAnItem,  // an item that is neither a number nor a range a-b
        Backwards,  // a range whose end is below its start
    };
    // The items read, in order, up to the first one at fault: a tool that
    // judges each item in turn sees the same items before the fault.
    std::vector<std::pair<long, long>> ranges;
    Fault fault = Fault::None;
    // The item at fault, as written.
    std::string item;

    bool Ok() const { return fault == Fault::None; }
};

// CPU numbers are digits only (no sign, no blanks), at most `maxDigits` of
// them: longer numbers are refused as garbage rather than expanded.
constexpr size_t kCpuNumberDigits = 9;

CpuListText ParseCpuList(const std::string& text, size_t maxDigits = kCpuNumberDigits);

// CPUs (ascending, each once) as a list: every run of at least `shortestRange`
// consecutive CPUs as first-last, the others one by one.
std::string CpuListTextOf(const std::vector<int>& cpus, size_t shortestRange);

// CPUs (ascending) written as taskset lists them: runs of three or more as
// first-last, a pair as two numbers ("0-3,8,10,11").
std::string AffinityListText(const std::vector<int>& cpus);

#endif
