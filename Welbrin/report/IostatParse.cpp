/*
 * Turns iostat's extended per-device output into series for read and write throughput, read and
 * write await, queue size and utilisation. The text is split into interval tables keyed by
 * "Device" and ending at "%util". Each wanted column is taken under the first of its sysstat names
 * that has data. It is then aligned to the %util table's sample count, so every series shares the
 * %util labels.
 */
#include "IostatParse.h"

#include <initializer_list>

#include "SysstatTables.h"

namespace {
// The first of the names a column has had across sysstat versions that this
// report holds.
const SampleTable& FirstOf(const IntervalTables& tables, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (tables.Column(name).Names().size() > 0) {
            return tables.Column(name);
        }
    }
    // When no name has data, this falls back to the first name's column, which is empty.
    return tables.Column(*names.begin());
}

SampleTable Aligned(const SampleTable& column, size_t samples, const SampleTable& labels)
{
    // A column with a different sample count is replaced by one holding only %util's labels and no
    // series, so it drops out rather than misaligning.
    if (column.Samples() == samples) {
        return column;
    }
    SampleTable out;
    for (const auto& label : labels.Labels()) {
        out.AddSample(label);
    }
    return out;
}
}  // namespace

IostatData ParseIostat(const std::string& text)
{
    LimitCheck check(UnboundedReportLimits());
    return ParseIostat(text, check);
}

IostatData ParseIostat(const std::string& text, LimitCheck& check)
{
    const IntervalTables tables = ParseIntervalTables(text, "Device", "%util", check);
    const SampleTable& labels = tables.Column("%util");
    IostatData data;
    data.readKBs = Aligned(FirstOf(tables, {"rkB/s"}), tables.samples, labels);
    data.writeKBs = Aligned(FirstOf(tables, {"wkB/s"}), tables.samples, labels);
    // Older sysstat prints a single "await", which then serves for both reads and writes.
    data.readAwait = Aligned(FirstOf(tables, {"r_await", "await"}), tables.samples, labels);
    data.writeAwait = Aligned(FirstOf(tables, {"w_await", "await"}), tables.samples, labels);
    data.queue = Aligned(FirstOf(tables, {"aqu-sz", "avgqu-sz"}), tables.samples, labels);
    data.util = labels;
    return data;
}
