#include "MpstatParse.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "SysstatTables.h"

namespace {
// mpstat's columns behind each part of the split; several columns add up.
const std::vector<std::pair<const char*, std::vector<const char*>>> kSplit = {
    {"user", {"%usr"}},     {"nice", {"%nice"}}, {"system", {"%sys"}},
    {"iowait", {"%iowait"}}, {"irq", {"%irq", "%soft"}}, {"steal", {"%steal"}},
};
const char* const kAllColumns[] = {"%usr", "%nice", "%sys", "%iowait", "%irq", "%soft", "%steal", "%idle"};

size_t ColumnAt(const char* column)
{
    size_t at = 0;
    while (std::string(kAllColumns[at]) != column) {
        ++at;
    }
    return at;
}
}  // namespace

MpstatData ParseMpstat(const std::string& text, LimitCheck& check)
{
    const IntervalTables tables = ParseIntervalTables(text, "CPU", "%idle", check);
    MpstatData data;
    const SampleTable& idle = tables.Column("%idle");
    for (const auto& label : idle.Labels()) {
        data.busy.AddSample(label);
        data.split.AddSample(label);
    }
    for (const std::string& cpu : idle.Names()) {
        // Each column of this CPU once: one step per value of the table.
        const std::vector<double> idleValues = idle.Values(cpu);
        std::vector<std::vector<double>> columns;
        for (const char* column : kAllColumns) {
            // A column this mpstat does not print counts as no time.
            columns.push_back(tables.Column(column).Values(cpu));
            columns.back().resize(idleValues.size(), NAN);
        }
        std::vector<double> busy(idleValues.size(), NAN);
        for (size_t i = 0; i < idleValues.size(); ++i) {
            // Older mpstat prints an offline CPU as a row of zeros (newer
            // ones leave it out): a CPU that is online spends its time
            // somewhere.
            double sum = 0;
            for (const auto& values : columns) {
                sum += std::isfinite(values[i]) ? values[i] : 0;
            }
            const bool offline = !std::isfinite(idleValues[i]) || sum == 0;
            busy[i] = offline ? NAN : 100.0 - idleValues[i];
            if (cpu == "all" && !offline) {
                for (const auto& part : kSplit) {
                    double value = 0;
                    for (const char* column : part.second) {
                        const double v = columns[ColumnAt(column)][i];
                        value += std::isfinite(v) ? v : 0;
                    }
                    data.split.SetAt(part.first, i, value);
                }
            }
        }
        data.busy.SetSeries(cpu, std::move(busy));
    }
    return data;
}

MpstatData ParseMpstat(const std::string& text)
{
    LimitCheck check(UnboundedReportLimits());
    return ParseMpstat(text, check);
}
