#include "InputCheck.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

#include "CpuList.h"
#include "KeywordText.h"

namespace InputCheck {

namespace {

// Longer CPU numbers are no CPU of any machine Welbrin runs on.
constexpr size_t kWelbrinCpuNumberDigits = 6;

}  // namespace

bool LeadingInt(const std::string& text, int& value)
{
    std::string::size_type i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
        return false;
    }
    long long number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > static_cast<long long>(INT_MAX) + 1) {
            return false;
        }
    }
    number = negative ? -number : number;
    if (number < INT_MIN || number > INT_MAX) {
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
