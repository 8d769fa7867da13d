/*
 * Parses the repeated-header tables that sysstat tools print into one SampleTable per column, and
 * reads the banner line that opens a report. ParseIntervalTables walks the text line by line as a
 * small state machine: a line holding the marker (and the entity column, when one is asked for)
 * becomes the current header, its first data row opens a new interval, and rows as wide as the
 * header then fill one series per entity. Blank lines and Average/Summary lines drop the header,
 * so rows after them are ignored until the next one. Values are kept in a column, entity, interval
 * cube while reading and turned into tables at the end.
 */
#include "SysstatTables.h"

#include <cmath>
#include <utility>
#include <vector>

using ReportText::IsClock;
using ReportText::MergeClock;
using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {

// Older sysstat writes "Device:"; the colon is no part of the name.
void TrimColons(std::vector<std::string>& words)
{
    for (auto& word : words) {
        if (word.size() > 1 && word.back() == ':') {
            word.pop_back();
        }
    }
}

// The last clock-like word of a line, or an empty string; it is taken from the line before a
// header, where iostat prints its time.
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
    // The static empty table lets a caller hold a reference for an absent column without the
    // tables owning one.
    static const SampleTable empty;
    const auto it = byColumn.find(column);
    return it == byColumn.end() ? empty : it->second;
}

IntervalTables ParseIntervalTables(const std::string& text, const std::string& entityColumn,
                                   const std::string& marker, LimitCheck& check)
{
    // Each column's values as they are read: one series per entity, grown
    // to the newest interval, so the work is one step per value read and the
    // memory one value per entity and interval, both within the limits.
    if (!check.Within()) {
        // A check already past a limit yields no tables at once, so parses that share one check
        // stop after the first failure.
        return IntervalTables();
    }
    std::vector<std::string> labels;
    std::vector<std::string> entities;
    std::map<std::string, size_t> entityIndex;
    std::vector<std::string> columns;
    std::map<std::string, size_t> columnIndex;
    std::vector<std::vector<std::vector<double>>> values;  // [column][entity][interval]
    std::vector<std::string> header;
    std::vector<size_t> headerColumns;  // the index in `columns` of each header word
    // -1 until a header is seen, -2 when no entity column is asked for (every row is "total"),
    // else the entity's position in the header.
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
        // Clearing the header makes the summary rows fail the width test below; previousLine still
        // advances.
        if (words[0] == "Average:" || words[0] == "Summary:") {
            header.clear();
            previousLine = line;
            continue;
        }
        // The trimmed copy is used only to find columns, while the values are read from the
        // untrimmed `words`.
        std::vector<std::string> named = words;
        TrimColons(named);
        const int entity = entityColumn.empty() ? -2 : ReportText::ColumnOf(named, entityColumn);
        // Both names must be in the line: with entity "IFACE" and marker "rxpck/s" the DEV header
        // matches and the EDEV header does not, so each call picks its own table out of the same
        // sar text.
        if (entity != -1 && ReportText::ColumnOf(named, marker) >= 0) {
            header = named;
            entityAt = entity;
            awaitingFirstRow = true;
            headerClock = LastClock(previousLine);
            previousLine = line;
            headerColumns.clear();
            // Columns are registered once over all headers; a new one gets a series slot for every
            // entity known so far, and headerColumns maps each header position to that column, so
            // a repeated header, even reordered, fills the same series.
            for (const std::string& column : header) {
                const auto found = columnIndex.emplace(column, columns.size());
                if (found.second) {
                    columns.push_back(column);
                    values.emplace_back(entities.size());
                }
                headerColumns.push_back(found.first->second);
            }
            continue;
        }
        previousLine = line;
        // A row whose word count differs from the header's is skipped, as are all rows while there
        // is no header.
        if (header.empty() || words.size() != header.size()) {
            continue;
        }
        // Only the first row after a header opens an interval, so every entity of that interval
        // shares one label.
        if (awaitingFirstRow) {
            // The rows carry the end of the interval; iostat has its time
            // on the line before the header instead.
            std::string label = IsClock(words[0]) ? words[0] : headerClock;
            // With no clock on the row nor before the header, intervals are numbered from 1.
            labels.push_back(label.empty() ? std::to_string(labels.size() + 1) : label);
            awaitingFirstRow = false;
            // Intervals and cells (intervals times entities, e.g. 3 intervals of 4 entities are
            // 12) are checked as the table grows; past either limit everything read so far is
            // dropped.
            if (!check.Count(labels.size(), check.limits.samples, "intervals in one table") ||
                !check.Count(labels.size() * entities.size(), check.limits.tableCells,
                             "values in one table (entities times intervals)")) {
                return IntervalTables();
            }
        }
        const std::string entityName = entityAt >= 0 ? words[static_cast<size_t>(entityAt)] : "total";
        const auto found = entityIndex.emplace(entityName, entities.size());
        if (found.second) {
            entities.push_back(entityName);
            if (!check.Count(entities.size(), check.limits.entities, "CPUs, devices or interfaces in one table") ||
                !check.Count(labels.size() * entities.size(), check.limits.tableCells,
                             "values in one table (entities times intervals)")) {
                return IntervalTables();
            }
            // The new entity gets an empty series in every column; its earlier intervals become
            // NaN when its first value arrives.
            for (auto& column : values) {
                column.emplace_back();
            }
        }
        const size_t entityNo = found.first->second;
        for (size_t i = 0; i < header.size(); ++i) {
            // The entity name and a leading clock are labels, not values.
            if (static_cast<int>(i) == entityAt || (i == 0 && IsClock(words[0]))) {
                continue;
            }
            double value = 0;
            if (ParseNumber(words[i], value)) {
                std::vector<double>& series = values[headerColumns[i]][entityNo];
                // Stretches the series to the current interval count with NaN in the gaps and sets
                // the newest point: an entity absent from interval 2 of 3 reads NaN there. A
                // second row for the same entity in one interval overwrites the first.
                series.resize(labels.size(), NAN);
                series.back() = value;
            }
        }
    }
    IntervalTables tables;
    tables.samples = labels.size();
    for (size_t c = 0; c < columns.size(); ++c) {
        SampleTable table;
        for (size_t e = 0; e < entities.size(); ++e) {
            // An entity with no number in this column gets no series, and a column without any
            // series is left out of byColumn, so Column then returns the empty table.
            if (values[c][e].empty()) {
                continue;
            }
            if (table.Samples() == 0) {
                for (const auto& label : labels) {
                    table.AddSample(label);
                }
            }
            table.SetSeries(entities[e], std::move(values[c][e]));
        }
        if (table.Samples() != 0) {
            tables.byColumn[columns[c]] = std::move(table);
        }
    }
    return tables;
}

IntervalTables ParseIntervalTables(const std::string& text, const std::string& entityColumn,
                                   const std::string& marker)
{
    // Runs the limited parse against unbounded limits.
    LimitCheck check(UnboundedReportLimits());
    return ParseIntervalTables(text, entityColumn, marker, check);
}

bool ParseSysstatBanner(const std::string& text, SysstatBanner& banner)
{
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> words = SplitWords(line);
        // Takes the first line of at least five words that starts with "Linux" and whose third
        // word starts with "(": kernel, host, date and architecture are read by position, and the
        // host is the third word without its first and last character. False, with the banner
        // untouched, when no line matches.
        if (words.size() < 5 || words[0] != "Linux" || words[2].size() < 3 || words[2].front() != '(') {
            continue;
        }
        banner.kernel = words[1];
        banner.host = words[2].substr(1, words[2].size() - 2);
        banner.date = words[3];
        banner.arch = words[4];
        for (size_t i = 5; i + 1 < words.size(); ++i) {
            double cpus = 0;
            // The CPU count is the number after "(" in a word followed by one starting with "CPU":
            // "(64" then "CPU)" gives 64.
            if (words[i + 1].rfind("CPU", 0) == 0 && words[i].size() > 1 && words[i][0] == '(' &&
                ParseNumber(words[i].substr(1), cpus)) {
                banner.cpus = static_cast<int>(cpus);
            }
        }
        return true;
    }
    return false;
}
