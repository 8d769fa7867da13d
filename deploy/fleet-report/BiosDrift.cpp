/*
 * Reads settings files of "Name : Value" lines into a map ordered by name. It compares a host's
 * map with a baseline's, keeping each attribute whose two sides differ, with an empty side where
 * one lacks it, and DifferenceText turns one such difference into text.
 */
#include "BiosDrift.h"

#include "Text.h"

namespace {

// What the lines of a settings file, and their names and values, are
// trimmed of.
const char kBlanks[] = " \t\r";

}  // namespace

bool ParseBiosSettings(const std::string& text, BiosSettings& settings, std::string& reason)
{
    settings.clear();
    size_t start = 0;
    size_t number = 0;
    // The loop runs while start is at most the size, so a last line without a newline is still
    // read. Text that ends in a newline gives one extra empty pass, and empty text gives an empty
    // map.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        const std::string line = Text::Trim(text.substr(start, end - start), kBlanks);
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t colon = line.find(':');
        const std::string name = colon == std::string::npos ? "" : Text::Trim(line.substr(0, colon), kBlanks);
        // A line with no colon, or nothing before it, is refused with its number, which counts
        // blank and comment lines too; settings keeps the entries read before it.
        if (name.empty()) {
            reason = "line " + std::to_string(number) + " is not \"Name : Value\"";
            return false;
        }
        // Only the first colon splits, so a value may contain colons, and a repeated name keeps
        // its last value.
        settings[name] = Text::Trim(line.substr(colon + 1), kBlanks);
    }
    return true;
}

std::vector<BiosDifference> CompareBios(const BiosSettings& baseline, const BiosSettings& host, bool wholeExport)
{
    std::vector<BiosDifference> out;
    // Map order: baseline names come out sorted, then host-only names sorted. For example,
    // baseline {A:1,B:2} against host {A:1,B:3,C:4} as a whole export gives B 2->3, then C
    // (absent)->4.
    for (const auto& [name, wanted] : baseline) {
        const auto found = host.find(name);
        if (found == host.end()) {
            out.push_back({name, wanted, std::nullopt});
        } else if (found->second != wanted) {
            out.push_back({name, wanted, found->second});
        }
    }
    if (wholeExport) {
        for (const auto& [name, value] : host) {
            if (baseline.count(name) == 0) {
                out.push_back({name, std::nullopt, value});
            }
        }
    }
    return out;
}

std::string DifferenceText(const BiosDifference& difference)
{
    return difference.attribute + ": " + difference.baseline.value_or("(absent)") + " -> " +
           difference.value.value_or("(absent)");
}
