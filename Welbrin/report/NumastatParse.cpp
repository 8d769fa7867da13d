/*
 * Reads numastat output into titled tables of named rows. ParseNumastat finds the last "before",
 * "after" and "diff" marker lines, cuts out the before and after slices, and hands each to
 * ParseNumaSnapshot. That function works line by line: a flush-left line ending in ':' names the
 * next table, and the first indented line after it that is not dashes becomes the column header.
 * Later lines with a name and one number per column become rows, and a blank line ends the current
 * table.
 */
#include "NumastatParse.h"

#include "ReportText.h"

using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {
const char kBefore[] = "------------ numastat before: ------------";
const char kAfter[] = "------------ numastat after: ------------";
const char kDiff[] = "------------ diff ------------";

// "Node 0 Node 1 Total" -> "Node 0", "Node 1", "Total".
std::vector<std::string> Columns(const std::vector<std::string>& words)
{
    std::vector<std::string> columns;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "Node" && i + 1 < words.size()) {
            columns.push_back("Node " + words[i + 1]);
            ++i;
        } else {
            columns.push_back(words[i]);
        }
    }
    return columns;
}

// True only for a non-empty line whose every word is dashes, such as a separator under a header.
bool Dashes(const std::vector<std::string>& words)
{
    for (const auto& word : words) {
        if (word.find_first_not_of('-') != std::string::npos) {
            return false;
        }
    }
    return !words.empty();
}
}  // namespace

const NumaTable* NumaSnapshot::Find(const std::string& title) const
{
    for (const auto& table : tables) {
        if (table.title == title) {
            return &table;
        }
    }
    return nullptr;
}

NumaSnapshot ParseNumaSnapshot(const std::string& text)
{
    NumaSnapshot snapshot;
    NumaTable* table = nullptr;
    std::string title;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            table = nullptr;
            continue;
        }
        // line[0] exists because a line with words is not empty.
        if (line.back() == ':' && line[0] != ' ') {
            title = line.substr(0, line.size() - 1);
            table = nullptr;
            continue;
        }
        // A title yields one header at most, because the title is cleared once its table starts.
        if (table == nullptr && !title.empty() && line[0] == ' ' && !Dashes(words)) {
            // The column header: indented, no row name.
            snapshot.tables.push_back(NumaTable());
            table = &snapshot.tables.back();
            table->title = title;
            table->columns = Columns(words);
            title.clear();
            continue;
        }
        // Lines whose word count is not the column count plus one are skipped, e.g. a row name
        // containing a space.
        if (table == nullptr || Dashes(words) || words.size() != table->columns.size() + 1) {
            continue;
        }
        std::vector<double> values;
        for (size_t i = 1; i < words.size(); ++i) {
            double v = 0;
            // One cell that is not a number drops the whole row.
            if (!ParseNumber(words[i], v)) {
                values.clear();
                break;
            }
            values.push_back(v);
        }
        // The first row of a given name wins; repeats are ignored.
        if (!values.empty() && table->rows.count(words[0]) == 0) {
            table->rowOrder.push_back(words[0]);
            table->rows[words[0]] = values;
        }
    }
    return snapshot;
}

NumastatData ParseNumastat(const std::string& text)
{
    NumastatData data;
    // The titles stand on lines of their own (the command line holds them
    // too, inside quotes, when a whole file is given).
    const size_t lastBefore = text.rfind(std::string("\n") + kBefore + "\n");
    // rfind takes the last occurrence, so text with several snapshots yields the last ones.
    const size_t lastAfter = text.rfind(std::string("\n") + kAfter + "\n");
    const size_t lastDiff = text.rfind(std::string("\n") + kDiff + "\n");
    if (lastBefore != std::string::npos) {
        // The before slice ends at the after marker only if that marker comes later; otherwise it
        // runs to the end.
        const size_t end = lastAfter != std::string::npos && lastAfter > lastBefore ? lastAfter : text.size();
        data.before = ParseNumaSnapshot(text.substr(lastBefore, end - lastBefore));
        // A snapshot counts as present only if at least one table parsed from it.
        data.hasBefore = !data.before.tables.empty();
    }
    if (lastAfter != std::string::npos) {
        const size_t end = lastDiff != std::string::npos && lastDiff > lastAfter ? lastDiff : text.size();
        data.after = ParseNumaSnapshot(text.substr(lastAfter, end - lastAfter));
        data.hasAfter = !data.after.tables.empty();
    }
    return data;
}
