#include "SysstatTables.h"

#include <vector>

using ReportText::IsClock;
using ReportText::MergeClock;
using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {

struct Cell {
    size_t sample;
    std::string entity;
    std::string column;
    double value;
};

// Older sysstat writes "Device:"; the colon is no part of the name.
void TrimColons(std::vector<std::string>& words)
{
    for (auto& word : words) {
        if (word.size() > 1 && word.back() == ':') {
            word.pop_back();
        }
    }
}

std::string LastClock(const std::string& line)
{
    std::string clock;
    for (const auto& word : SplitWords(line)) {
        if (IsClock(word)) {
            clock = word;
        }
    }
    return clock;
}

}  // namespace

const SampleTable& IntervalTables::Column(const std::string& column) const
{
    static const SampleTable empty;
    const auto it = byColumn.find(column);
    return it == byColumn.end() ? empty : it->second;
}

IntervalTables ParseIntervalTables(const std::string& text, const std::string& entityColumn,
                                   const std::string& marker)
{
    std::vector<std::string> labels;
    std::vector<Cell> cells;
    std::vector<std::string> header;
    int entityAt = -1;
    bool awaitingFirstRow = false;
    std::string previousLine;
    std::string headerClock;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            header.clear();
            continue;
        }
        MergeClock(words);
        if (words[0] == "Average:" || words[0] == "Summary:") {
            header.clear();
            previousLine = line;
            continue;
        }
        std::vector<std::string> named = words;
        TrimColons(named);
        const int entity = entityColumn.empty() ? -2 : ReportText::ColumnOf(named, entityColumn);
        if (entity != -1 && ReportText::ColumnOf(named, marker) >= 0) {
            header = named;
            entityAt = entity;
            awaitingFirstRow = true;
            headerClock = LastClock(previousLine);
            previousLine = line;
            continue;
        }
        previousLine = line;
        if (header.empty() || words.size() != header.size()) {
            continue;
        }
        if (awaitingFirstRow) {
            // The rows carry the end of the interval; iostat has its time
            // on the line before the header instead.
            std::string label = IsClock(words[0]) ? words[0] : headerClock;
            labels.push_back(label.empty() ? std::to_string(labels.size() + 1) : label);
            awaitingFirstRow = false;
        }
        const std::string entityName = entityAt >= 0 ? words[static_cast<size_t>(entityAt)] : "total";
        for (size_t i = 0; i < header.size(); ++i) {
            if (static_cast<int>(i) == entityAt || (i == 0 && IsClock(words[0]))) {
                continue;
            }
            double value = 0;
            if (ParseNumber(words[i], value)) {
                cells.push_back({labels.size() - 1, entityName, header[i], value});
            }
        }
    }
    IntervalTables tables;
    tables.samples = labels.size();
    for (const Cell& cell : cells) {
        SampleTable& table = tables.byColumn[cell.column];
        if (table.Samples() == 0) {
            for (const auto& label : labels) {
                table.AddSample(label);
            }
        }
        table.SetAt(cell.entity, cell.sample, cell.value);
    }
    return tables;
}

bool ParseSysstatBanner(const std::string& text, SysstatBanner& banner)
{
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> words = SplitWords(line);
        if (words.size() < 5 || words[0] != "Linux" || words[2].size() < 3 || words[2].front() != '(') {
            continue;
        }
        banner.kernel = words[1];
        banner.host = words[2].substr(1, words[2].size() - 2);
        banner.date = words[3];
        banner.arch = words[4];
        for (size_t i = 5; i + 1 < words.size(); ++i) {
            double cpus = 0;
            if (words[i + 1].rfind("CPU", 0) == 0 && words[i].size() > 1 && words[i][0] == '(' &&
                ParseNumber(words[i].substr(1), cpus)) {
                banner.cpus = static_cast<int>(cpus);
            }
        }
        return true;
    }
    return false;
}
