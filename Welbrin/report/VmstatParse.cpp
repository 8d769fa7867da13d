/*
 * Reads Welbrin's memory sampling output into three SampleTables that always grow together, one
 * sample at a time. A time stamp line opens a sample, the numeric vmstat row after the header
 * fills run queue, memory and swap series through kFields, and a MemAvailable line adds available
 * memory to the newest sample. Output without stamps gets numbered samples, one per vmstat row.
 */
#include "VmstatParse.h"

#include <utility>
#include <vector>

using ReportText::ColumnOf;
using ReportText::ParseNumber;
using ReportText::SplitLines;
using ReportText::SplitWords;

namespace {
// Maps a vmstat column to a named series of one VmstatData table, scaled to that table's unit:
// free 2048000 KiB times 1/1024 is 2000 MiB.
struct Field {
    const char* column;  // vmstat's column
    const char* series;
    SampleTable VmstatData::*table;
    double scale;  // to the table's unit
};
// vmstat counts memory in KiB (without -S).
const Field kFields[] = {
    {"r", "runnable", &VmstatData::runQueue, 1},       {"b", "blocked", &VmstatData::runQueue, 1},
    {"free", "free", &VmstatData::memoryMiB, 1 / 1024.0}, {"buff", "buffers", &VmstatData::memoryMiB, 1 / 1024.0},
    {"cache", "cache", &VmstatData::memoryMiB, 1 / 1024.0}, {"swpd", "swap used", &VmstatData::memoryMiB, 1 / 1024.0},
    {"si", "swap in", &VmstatData::swap, 1},           {"so", "swap out", &VmstatData::swap, 1},
};

// Drops the four-character marker and keeps the second word, the time of day; a stamp of one word
// is kept whole.
std::string StampClock(const std::string& line)
{
    // ">>>>2024-03-14 10:00:01": the time of day names the sample.
    const auto words = SplitWords(line.substr(4));
    return words.size() >= 2 ? words[1] : line.substr(4);
}
}  // namespace

VmstatData ParseVmstat(const std::string& text)
{
    LimitCheck check(UnboundedReportLimits());
    return ParseVmstat(text, check);
}

VmstatData ParseVmstat(const std::string& text, LimitCheck& check)
{
    VmstatData data;
    std::vector<std::string> header;
    bool stamped = false;     // the output has Welbrin's time stamps
    bool rowInSample = false; // the newest sample has its vmstat line
    // Adds the sample to all three tables at once so their sample counts stay equal, and tells
    // whether that count, read from runQueue, is within the samples limit.
    auto newSample = [&](const std::string& label) {
        data.runQueue.AddSample(label);
        data.memoryMiB.AddSample(label);
        data.swap.AddSample(label);
        rowInSample = false;
        return check.Count(data.runQueue.Samples(), check.limits.samples, "vmstat samples");
    };
    for (const std::string& line : SplitLines(text)) {
        // Only a line starting with exactly four '>' is a stamp; five or more is not taken as one.
        if (line.rfind(">>>>", 0) == 0 && line.rfind(">>>>>", 0) != 0) {
            if (!newSample(StampClock(line))) {
                return VmstatData();
            }
            stamped = true;
            continue;
        }
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty()) {
            continue;
        }
        // The column line, with "r" first and a "free" column after it, becomes the header; each
        // row looks up column positions in it by name.
        if (ColumnOf(words, "r") == 0 && ColumnOf(words, "free") > 0) {
            header = words;
            continue;
        }
        if (words.size() >= 2 && words[0] == "MemAvailable:") {
            double kib = 0;
            // Available memory needs a sample to belong to; before the first one it is dropped.
            // KiB become MiB by dividing by 1024.
            if (data.memoryMiB.Samples() > 0 && ParseNumber(words[1], kib)) {
                data.memoryMiB.Set("available", kib / 1024.0);
            }
            continue;
        }
        if (header.empty() || words.size() != header.size()) {
            continue;
        }
        std::vector<double> values(words.size());
        bool numeric = true;
        // A row counts only when every word is a number, so heading lines of the header's width
        // are skipped.
        for (size_t i = 0; i < words.size() && numeric; ++i) {
            numeric = ParseNumber(words[i], values[i]);
        }
        if (!numeric) {
            continue;
        }
        // Without stamps each row opens its own sample; with stamps, a second row inside one
        // stamped sample opens a new numbered sample instead of overwriting. The number follows
        // the count: after 3 samples the next is "4".
        if (!stamped || rowInSample) {
            // vmstat output without Welbrin's time stamps: number the samples.
            if (!newSample(std::to_string(data.runQueue.Samples() + 1))) {
                return VmstatData();
            }
        }
        rowInSample = true;
        for (const Field& field : kFields) {
            const int at = ColumnOf(header, field.column);
            // A column the header lacks leaves that series without a value for the sample.
            if (at >= 0) {
                (data.*field.table).Set(field.series, values[static_cast<size_t>(at)] * field.scale);
            }
        }
    }
    return data;
}
