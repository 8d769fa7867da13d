#include "ReportRegistry.h"

#include "CacheDDRAccess.h"
#include "CacheTLBMissRatio.h"
#include "L1CL2CBandWidth.h"
#include "L3CMemBandWidth.h"
#include "Ostrum.h"
#include "PrefetchHits.h"

namespace {

bool Always(const OstrumModel&)
{
    return true;
}

template <class Collector>
Ostrum* MakeCollector(const OstrumModel&, int pid, const std::string& cpu, const ParamMap& params)
{
    return new Collector(pid, cpu, params);
}

Ostrum* MakeTopDown(const OstrumModel& model, int pid, const std::string& cpu, const ParamMap& params)
{
    return model.makeTopDown == nullptr ? nullptr : model.makeTopDown(pid, cpu, params);
}

// Bandwidth and the miss ratios count the architectural events and the L3
// devices every description names; the other reports exist where the
// model's description gives their events or a top-down variant. The
// top-down tree is tall and narrow: on a page of few dies it stands beside
// the tables.
const std::vector<ReportKind> kReports = {
    // mode          part          offered                                                     make
    {"bandwidth", "l1-l2", Always, MakeCollector<L1CL2CBandWidth>, false, ReportColumn::Left, true},
    {"bandwidth", "l3-ddr", Always, MakeCollector<L3CMemBandWidth>, true, ReportColumn::Left, false},
    {"cache-miss", "cache-miss", Always, MakeCollector<CacheTLBMissRatio>, false, ReportColumn::Left, true},
    {"access", "access", [](const OstrumModel& model) { return !model.access.empty(); },
     MakeCollector<CacheDDRAccess>, false, ReportColumn::Left, true},
    {"prefetch", "prefetch", [](const OstrumModel& model) { return !model.prefetch.empty(); },
     MakeCollector<PrefetchHits>, false, ReportColumn::Left, true},
    {"topdown", "topdown", [](const OstrumModel& model) { return model.makeTopDown != nullptr; }, MakeTopDown, false,
     ReportColumn::Right, false},
};

const std::vector<ModeKind> kModes = {
    {"bandwidth", "             bandwidth    : get L1/L2/L3/DDR bandwidth\n"},
    {"cache-miss", "             cache-miss   : get cache miss ratio\n"},
    {"access", "             access       : get cache and ddr access local and remote info\n"},
    {"prefetch", "             prefetch     : get prefetch hit info\n"},
    {"topdown", "             topdown      : get topdown\n"},
};

}  // namespace

namespace ReportRegistry {

const std::vector<ReportKind>& Reports()
{
    return kReports;
}

const std::vector<ModeKind>& Modes()
{
    return kModes;
}

bool Measures(const OstrumModel& model, const std::string& mode)
{
    for (const ReportKind& report : kReports) {
        if (mode == report.mode && report.offered(model)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ModesOf(const OstrumModel& model)
{
    std::vector<std::string> modes;
    for (const ModeKind& mode : kModes) {
        if (Measures(model, mode.mode)) {
            modes.emplace_back(mode.mode);
        }
    }
    return modes;
}

const ReportKind* Find(const std::string& part)
{
    for (const ReportKind& report : kReports) {
        if (part == report.part) {
            return &report;
        }
    }
    return nullptr;
}

std::vector<Ostrum*> Make(const OstrumModel& model, const ModeMap& modes, int pid, const std::string& cpu,
                          const ParamMap& params)
{
    std::vector<Ostrum*> collectors;
    for (const ReportKind& report : kReports) {
        const auto asked = modes.find(report.mode);
        // A mode the model has no report for gets no collector: it would
        // only measure nothing.
        if (asked == modes.end() || !asked->second || !report.offered(model)) {
            continue;
        }
        Ostrum* collector = report.make(model, pid, cpu, params);
        if (collector != nullptr) {
            collector->SetKind(&report);
            collectors.push_back(collector);
        }
    }
    return collectors;
}

}  // namespace ReportRegistry
