/*
 * Reads and writes CPU list text such as '0-3,8,10-11'. ParseCpuList splits the text on commas,
 * then each item on '-', and returns the ranges or a fault naming the first bad item.
 * CpuListTextOf goes the other way, turning a list of CPU numbers into text and folding
 * consecutive runs into ranges. AffinityListText is that writer with a shortest range of three.
 */
#include "CpuList.h"

#include <cstdlib>

namespace {

bool ParseCpuNumber(const std::string& text, size_t maxDigits, long& value)
{
    // Only digits are accepted, at most maxDigits of them. This refuses signs, spaces and '+', and
    // bounds the value that strtol reads.
    if (text.empty() || text.size() > maxDigits) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    value = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// Every piece between separators, empty ones included: "0," has an empty
// second item, which is refused.
std::vector<std::string> Pieces(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        // On the last piece the length is npos, which takes the rest of the text.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

}  // namespace

CpuListText ParseCpuList(const std::string& text, size_t maxDigits)
{
    CpuListText list;
    if (text.empty()) {
        list.fault = CpuListText::Fault::Empty;
        return list;
    }
    for (const std::string& item : Pieces(text, ',')) {
        const std::vector<std::string> bounds = Pieces(item, '-');
        long first = 0;
        long last = 0;
        // Pieces never returns an empty vector, so front and back always exist, and a lone number
        // gives the range n-n. '1-2-3' has three bounds and '-3' has an empty first bound, so both
        // are NotAnItem.
        if (bounds.size() > 2 || !ParseCpuNumber(bounds.front(), maxDigits, first) ||
            !ParseCpuNumber(bounds.back(), maxDigits, last)) {
            list.fault = CpuListText::Fault::NotAnItem;
            list.item = item;
            return list;
        }
        // '5-2' is refused as Backwards, while equal bounds are allowed.
        if (last < first) {
            list.fault = CpuListText::Fault::Backwards;
            list.item = item;
            return list;
        }
        list.ranges.emplace_back(first, last);
    }
    return list;
}

std::string CpuListTextOf(const std::vector<int>& cpus, size_t shortestRange)
{
    std::string text;
    for (size_t i = 0; i < cpus.size();) {
        size_t end = i;
        // A run continues only while each next number is one more than the last. A duplicate or a
        // step down ends the run, so the list is expected in ascending order.
        while (end + 1 < cpus.size() && cpus[end + 1] == cpus[end] + 1) {
            ++end;
        }
        // A run too short for a range is written one CPU at a time.
        if (end - i + 1 < shortestRange) {
            end = i;
        }
        if (!text.empty()) {
            text += ",";
        }
        text += std::to_string(cpus[i]);
        // With shortestRange 3, the list [0,1,4,5,6] gives '0,1,4-6': the run 0,1 is too short for
        // a range and is written one CPU at a time.
        if (end != i) {
            text += "-" + std::to_string(cpus[end]);
        }
        i = end + 1;
    }
    return text;
}

std::string AffinityListText(const std::vector<int>& cpus)
{
    return CpuListTextOf(cpus, 3);
}
