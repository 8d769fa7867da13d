/*
 * Turns text hardware reports into one JSON document. Sections splits each report into named
 * sections of label/value pairs. Object and SectionArray render those with indentation, quoting
 * every string through JsonQuoted. HwReportJson picks each report's key from kKeys, splits the
 * getbios report into "system" and a flat "bios_attributes" object, and leaves out sub-commands it
 * does not know.
 */
#include "HwReportJson.h"

#include "JsonQuote.h"
#include "Text.h"

namespace {

// Pairs a report sub-command with the JSON key its sections go under; getbios is not listed
// because HwReportJson handles it apart.
struct ReportKey {
    const char* subCommand;
    const char* key;
};

// report sub-command  JSON key
const ReportKey kKeys[] = {
    {"getcpu", "processors"}, {"getmemory", "memory_modules"}, {"getpdisk", "disks"},
    {"getsyseth", "nics"},    {"getraid", "raid"},             {"getpsu", "psus"},
};

// Every getbios section with this exact name feeds bios_attributes; several such sections merge
// into one object in order.
const char* const kAttributesSection = "BIOS Attributes";

// What the lines of a report, and its labels and values, are trimmed of.
const char* const kBlanks = " \t\r";

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> facts;
};

// "[CPU 0]\nModel : X\nCores: 8" gives one section named "CPU 0" with the facts ("Model","X") and
// ("Cores","8"). Lines without a colon or brackets are dropped.
std::vector<Section> Sections(const std::string& text)
{
    std::vector<Section> sections;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = Text::Trim(text.substr(start, end - start), kBlanks);
        start = end + 1;
        // "[]" has size 2 and opens a section with an empty name.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        // The label never holds a colon; the value may (MAC addresses,
        // boot orders).
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // A fact that comes before any header goes into a section with an empty name, created
        // once.
        if (sections.empty()) {
            sections.push_back({"", {}});
        }
        sections.back().facts.emplace_back(Text::Trim(line.substr(0, colon), kBlanks),
                                           Text::Trim(line.substr(colon + 1), kBlanks));
    }
    return sections;
}

std::string Object(const std::vector<std::pair<std::string, std::string>>& members, const std::string& indent)
{
    std::string out = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        out += (i == 0 ? "\n" : ",\n") + indent + "  " + JsonQuoted(members[i].first) + ": " + JsonQuoted(members[i].second);
    }
    // No members give "{}"; otherwise the closing brace sits on its own line at the caller's
    // indent.
    return out + (members.empty() ? "}" : "\n" + indent + "}");
}

// Each section becomes {"section": name, "facts": {...}}, with the facts nested two spaces deeper.
std::string SectionArray(const std::vector<Section>& sections, const std::string& indent)
{
    std::string out = "[";
    for (size_t i = 0; i < sections.size(); ++i) {
        out += (i == 0 ? "\n" : ",\n") + indent + "  {\"section\": " + JsonQuoted(sections[i].name) +
               ", \"facts\": " + Object(sections[i].facts, indent + "  ") + "}";
    }
    return out + (sections.empty() ? "]" : "\n" + indent + "]");
}

}  // namespace

// Linear search over kKeys; it returns empty for getbios and for any unknown sub-command.
std::string HwReportKey(const std::string& subCommand)
{
    for (const auto& k : kKeys) {
        if (subCommand == k.subCommand) {
            return k.key;
        }
    }
    return "";
}

std::string HwReportJson(const std::vector<std::pair<std::string, std::string>>& reports)
{
    // schema_version always comes first, so each later member can start with ",\n".
    std::string out = "{\n  \"schema_version\": 1";
    for (const auto& report : reports) {
        const std::vector<Section> sections = Sections(report.second);
        // getbios is checked before the key lookup because it has no entry in kKeys and yields two
        // members instead of one.
        if (report.first == "getbios") {
            std::vector<Section> system;
            std::vector<std::pair<std::string, std::string>> attributes;
            for (const auto& s : sections) {
                if (s.name == kAttributesSection) {
                    attributes.insert(attributes.end(), s.facts.begin(), s.facts.end());
                } else {
                    system.push_back(s);
                }
            }
            out += ",\n  \"system\": " + SectionArray(system, "  ");
            out += ",\n  \"bios_attributes\": " + Object(attributes, "  ");
            continue;
        }
        // Reports whose sub-command has no key add nothing. A sub-command given twice writes its
        // key twice.
        const std::string key = HwReportKey(report.first);
        if (!key.empty()) {
            out += ",\n  " + JsonQuoted(key) + ": " + SectionArray(sections, "  ");
        }
    }
    return out + "\n}\n";
}
