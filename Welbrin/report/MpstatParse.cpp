#include "MpstatParse.h"

#include <cmath>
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
}  // namespace

MpstatData ParseMpstat(const std::string& text)
{
    const IntervalTables tables = ParseIntervalTables(text, "CPU", "%idle");
    MpstatData data;
    const SampleTable& idle = tables.Column("%idle");
    for (const auto& label : idle.Labels()) {
        data.busy.AddSample(label);
        data.split.AddSample(label);
    }
    for (const std::string& cpu : idle.Names()) {
        const std::vector<double> idleValues = idle.Values(cpu);
        for (size_t i = 0; i < idleValues.size(); ++i) {
            // Older mpstat prints an offline CPU as a row of zeros (newer
            // ones leave it out): a CPU that is online spends its time
            // somewhere.
            double sum = 0;
            for (const char* column : kAllColumns) {
                const double v = tables.Column(column).Values(cpu)[i];
                sum += std::isfinite(v) ? v : 0;
            }
            const bool offline = !std::isfinite(idleValues[i]) || sum == 0;
            data.busy.SetAt(cpu, i, offline ? NAN : 100.0 - idleValues[i]);
            if (cpu == "all" && !offline) {
                for (const auto& part : kSplit) {
                    double value = 0;
                    for (const char* column : part.second) {
                        const double v = tables.Column(column).Values(cpu)[i];
                        value += std::isfinite(v) ? v : 0;
                    }
                    data.split.SetAt(part.first, i, value);
                }
            }
        }
    }
    return data;
}
