/*
 * Turns the text of sar -n DEV,EDEV,TCP,ETCP into SarNetData by parsing the same text four times,
 * each time picking one kind of table by a header column only it carries. Throughput is taken as
 * it stands, errors and drops add receive and transmit per interface, and the TCP figures, which
 * have no entity column, are gathered from their "total" series into one table. All four parses
 * share one LimitCheck, so a limit crossed in any of them empties the whole result.
 */
#include "SarNetParse.h"

#include <cmath>

#include "SysstatTables.h"

namespace {
// Adds two columns interface by interface and interval by interval, counting a non-finite side as
// 0 and leaving a point unset only when both sides are non-finite: rxerr 2 with txerr NaN gives 2.
SampleTable Sum(const IntervalTables& tables, const char* a, const char* b)
{
    const SampleTable& first = tables.Column(a);
    const SampleTable& second = tables.Column(b);
    SampleTable out;
    for (const auto& label : first.Labels()) {
        out.AddSample(label);
    }
    for (const auto& name : first.Names()) {
        const auto x = first.Values(name);
        const auto y = second.Values(name);
        for (size_t i = 0; i < x.size(); ++i) {
            if (std::isfinite(x[i]) || std::isfinite(y[i])) {
                out.SetAt(name, i, (std::isfinite(x[i]) ? x[i] : 0) + (std::isfinite(y[i]) ? y[i] : 0));
            }
        }
    }
    return out;
}

// Copies the lone "total" series of a TCP column into `to` under `name`; the first call gives `to`
// its interval labels, and later calls fill at most as many intervals as `to` already has.
void Copy(const SampleTable& from, const char* name, SampleTable& to)
{
    const auto values = from.Values("total");
    if (to.Samples() == 0) {
        for (const auto& label : from.Labels()) {
            to.AddSample(label);
        }
    }
    for (size_t i = 0; i < values.size() && i < to.Samples(); ++i) {
        if (std::isfinite(values[i])) {
            to.SetAt(name, i, values[i]);
        }
    }
}
}  // namespace

SarNetData ParseSarNet(const std::string& text)
{
    LimitCheck check(UnboundedReportLimits());
    return ParseSarNet(text, check);
}

SarNetData ParseSarNet(const std::string& text, LimitCheck& check)
{
    const IntervalTables dev = ParseIntervalTables(text, "IFACE", "rxpck/s", check);
    const IntervalTables edev = ParseIntervalTables(text, "IFACE", "rxerr/s", check);
    const IntervalTables tcp = ParseIntervalTables(text, "", "active/s", check);
    const IntervalTables etcp = ParseIntervalTables(text, "", "retrans/s", check);
    SarNetData data;
    if (!check.Within()) {
        return data;
    }
    data.rxKBs = dev.Column("rxkB/s");
    data.txKBs = dev.Column("txkB/s");
    data.errors = Sum(edev, "rxerr/s", "txerr/s");
    data.drops = Sum(edev, "rxdrop/s", "txdrop/s");
    Copy(etcp.Column("retrans/s"), "retrans/s", data.tcp);
    Copy(tcp.Column("active/s"), "active/s", data.tcp);
    Copy(tcp.Column("passive/s"), "passive/s", data.tcp);
    return data;
}
