#include "InputCheck.h"

#include <cctype>
#include <climits>
#include <vector>

#include "CpuList.h"
#include "KeywordText.h"

namespace InputCheck {

namespace {

// Longer CPU numbers are no CPU of any machine Welbrin runs on.
constexpr size_t kWelbrinCpuNumberDigits = 6;

}  // namespace

bool WholeNumber(const std::string& text, long long low, long long high, int& value)
{
    if (text.empty() || low > high) {
        return false;
    }
    long long number = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
        number = number * 10 + (c - '0');
        if (number > high) {
            return false;
        }
    }
    if (number < low || number < INT_MIN || number > INT_MAX) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool IsCpuList(const std::string& text, int coreCount, std::string& reason)
{
    const CpuListText list = ParseCpuList(text, kWelbrinCpuNumberDigits);
    // Each item is judged in turn: a CPU the machine lacks is named before a
    // fault further on in the list.
    for (const auto& range : list.ranges) {
        if (coreCount > 0 && range.second >= coreCount) {
            reason = "CPU " + std::to_string(range.second) + " does not exist (this machine has CPUs 0-" +
                     std::to_string(coreCount - 1) + ")";
            return false;
        }
    }
    switch (list.fault) {
        case CpuListText::Fault::None:
            return true;
        case CpuListText::Fault::Empty:
            reason = "it is empty";
            break;
        case CpuListText::Fault::NotAnItem:
            reason = "\"" + list.item + "\" is not a CPU number or range";
            break;
        case CpuListText::Fault::Backwards:
            reason = "the range \"" + list.item + "\" runs backwards";
            break;
    }
    return false;
}

bool IsKeyword(const std::string& text)
{
    return IsKeywordText(text);
}

}  // namespace InputCheck
