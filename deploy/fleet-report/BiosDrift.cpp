#include "BiosDrift.h"

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseBiosSettings(const std::string& text, BiosSettings& settings, std::string& reason)
{
    settings.clear();
    size_t start = 0;
    size_t number = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t colon = line.find(':');
        const std::string name = colon == std::string::npos ? "" : Trimmed(line.substr(0, colon));
        if (name.empty()) {
            reason = "line " + std::to_string(number) + " is not \"Name : Value\"";
            return false;
        }
        settings[name] = Trimmed(line.substr(colon + 1));
    }
    return true;
}

std::vector<BiosDifference> CompareBios(const BiosSettings& baseline, const BiosSettings& host, bool wholeExport)
{
    std::vector<BiosDifference> out;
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
