/*
 * Builds the Prometheus text of one run in four passes: headline figures, task outcomes, cost, and
 * the run's clock and identity. Headline figures come from the page's own list, are matched by
 * name to the HeadlineMetrics table and converted through kUnits; a figure without a row, or of a
 * unit kUnits lacks, throws, which ties the page's names and units to this table. Each pass
 * declares a metric before adding its samples, and the cost and BIOS metrics appear only when the
 * record has cost phases or a context.
 */
#include "WelbrinMetrics.h"

#include <stdexcept>

#include "PageParts.h"

namespace {

const char* const kOwnCpu = "quendar_welbrin_own_cpu_seconds";
const char* const kStartedCpu = "quendar_welbrin_started_cpu_seconds";
const char* const kPhaseDuration = "quendar_welbrin_phase_duration_seconds";
const char* const kTaskSucceeded = "quendar_welbrin_task_succeeded";
const char* const kTaskFoundData = "quendar_welbrin_task_found_data";
const char* const kRunStart = "quendar_welbrin_run_start_timestamp_seconds";
const char* const kRunEnd = "quendar_welbrin_run_end_timestamp_seconds";
const char* const kRunDuration = "quendar_welbrin_run_duration_seconds";
const char* const kCollection = "quendar_welbrin_collection_seconds";
const char* const kRunInfo = "quendar_welbrin_run_info";
const char* const kBiosPending = "quendar_welbrin_bios_changes_pending";

// A headline figure's unit: how many base units make one of it, and how
// many of it make one base unit (a percent). sysstat's and numastat's
// kilobytes and megabytes are of 1024 bytes.
struct UnitFactor {
    const char* unit;
    double times;
    double per;
};
// The base value is value times `times` over `per`: 13.37 "%" gives 13.37 * 1 / 100 = 0.1337, 3
// "kB/s" gives 3072 bytes per second, and "" and "/s" pass through unchanged.
const UnitFactor kUnits[] = {
    {"%", 1, 100},   {"", 1, 1},           {"/s", 1, 1},       {"MiB", 1048576, 1},
    {"MB", 1048576, 1}, {"KiB/s", 1024, 1}, {"kB/s", 1024, 1},
};

// What a phase's CPU time went to, besides Welbrin's own threads.
struct StartedAccount {
    const char* account;
    CpuTime WaveCost::*time;
};
// Each account names a CpuTime member of WaveCost; AddCost sums that member over all phases.
const StartedAccount kStarted[] = {
    {"tools", &WaveCost::tools},
    {"perf_stat", &WaveCost::perfStat},
    {"perf_sampling", &WaveCost::perfSampling},
};

void AddHeadlines(PrometheusText& metrics, const RunData& run)
{
    for (const PageParts::Headline& figure : PageParts::HeadlineFigures(run)) {
        const HeadlineMetric* found = nullptr;
        // The whole table is scanned and the last row whose figure equals the name is kept; with
        // unique figure names that is the one row.
        for (const HeadlineMetric& row : HeadlineMetrics()) {
            found = figure.name == row.figure ? &row : found;
        }
        double value = 0;
        // Throwing rather than skipping makes a figure the page adds without a row here, or a unit
        // missing from kUnits, stop the export.
        if (found == nullptr || !InBaseUnit(figure.value, figure.unit, value)) {
            throw std::logic_error("no metric for the headline figure \"" + figure.name + "\" (" + figure.unit + ")");
        }
        metrics.Declare(found->metric, MetricKind::Gauge, found->help);
        metrics.Add(found->metric, value);
    }
}

void AddTasks(PrometheusText& metrics, const RunData& run)
{
    // Two gauges per task, labelled by task name: succeeded is 1 for "ok" or "no data", found data
    // is 1 only for "ok", and any other outcome gives 0 on both; "no data" writes 1 and 0.
    metrics.Declare(kTaskSucceeded, MetricKind::Gauge,
                    "1 when the collection task delivered (its tool ran; it may have found no data), 0 when it "
                    "failed or its outcome is not known");
    metrics.Declare(kTaskFoundData, MetricKind::Gauge, "1 when the collection task delivered data, else 0");
    for (const ReportTask& task : run.record.tasks) {
        const bool ok = task.outcome == "ok";
        metrics.Add(kTaskSucceeded, {{"task", task.name}}, ok || task.outcome == "no data" ? 1 : 0);
        metrics.Add(kTaskFoundData, {{"task", task.name}}, ok ? 1 : 0);
    }
}

void AddCost(PrometheusText& metrics, const RunData& run)
{
    // A record without cost phases adds none of the cost metrics, not even their declarations.
    if (run.record.cost.empty()) {
        return;
    }
    metrics.Declare(kOwnCpu, MetricKind::Gauge, "CPU time (user and system) of Welbrin's own threads in the run");
    metrics.Declare(kStartedCpu, MetricKind::Gauge,
                    "CPU time (user and system) of the commands the run started, by account: the collection tools, "
                    "perf stat, perf's sampling for the flame graphs");
    metrics.Declare(kPhaseDuration, MetricKind::Gauge, "Wall time of each phase of the run");
    double own = 0;
    // Welbrin's own CPU time is one sum over all phases, while wall time is written per phase
    // under its phase label.
    for (const WaveCost& phase : run.record.cost) {
        own += phase.welbrin.Total();
        metrics.Add(kPhaseDuration, {{"phase", phase.phase}}, phase.wallSeconds);
    }
    metrics.Add(kOwnCpu, own);
    // Each started account is summed over all phases through its member pointer, one sample per
    // account: tools using 1.5 s in one phase and 0.5 s in another write 2.
    for (const StartedAccount& account : kStarted) {
        double seconds = 0;
        for (const WaveCost& phase : run.record.cost) {
            seconds += (phase.*(account.time)).Total();
        }
        metrics.Add(kStartedCpu, {{"account", account.account}}, seconds);
    }
}

void AddRun(PrometheusText& metrics, const RunData& run, const RunClock& clock)
{
    const RunRecord& record = run.record;
    metrics.Declare(kRunStart, MetricKind::Gauge,
                    "When the run started (the tools' unpacking), in seconds since the epoch");
    metrics.Declare(kRunEnd, MetricKind::Gauge, "When the run ended, in seconds since the epoch");
    metrics.Declare(kRunDuration, MetricKind::Gauge, "How long the run took, unpacking to end");
    metrics.Declare(kCollection, MetricKind::Gauge, "The collection time asked for (-t)");
    metrics.Declare(kRunInfo, MetricKind::Info, "What the run measured: its keyword (-k), CPU list (-c) and target");
    // Start, end and duration come from the caller's clock, not from the record; the collection
    // time is the seconds the record asked for.
    metrics.Add(kRunStart, clock.startEpochSeconds);
    metrics.Add(kRunEnd, clock.endEpochSeconds);
    metrics.Add(kRunDuration, clock.durationSeconds);
    metrics.Add(kCollection, record.seconds);
    // The info sample carries the run's identity in labels with the value 1; the target is
    // "process N" for a positive pid, else "system".
    metrics.Add(kRunInfo,
                {{"keyword", record.keyword},
                 {"cpu_list", record.cpuList},
                 {"target", record.pid > 0 ? "process " + std::to_string(record.pid) : "system"}},
                1);
    // Whether BIOS changes were pending is only written when the record has a context to judge it
    // from.
    if (record.context) {
        metrics.Declare(kBiosPending, MetricKind::Gauge,
                        "1 when the run was taken while BIOS changes waited for a restart, else 0");
        metrics.Add(kBiosPending, BiosChangesPending(record) ? 1 : 0);
    }
}

}  // namespace

// The table is built once, on the first call; its figure strings must equal the names
// PageParts::HeadlineFigures gives, since AddHeadlines compares them exactly.
const std::vector<HeadlineMetric>& HeadlineMetrics()
{
    // figure (as the page names it)                metric
    //     help
    static const std::vector<HeadlineMetric> table = {
        {"CPU busy, all CPUs (mean)",                 "quendar_welbrin_cpu_busy_ratio",
         "Share of time the CPUs were busy, all CPUs, mean over the run"},
        {"CPU busy, all CPUs (peak)",                 "quendar_welbrin_cpu_busy_peak_ratio",
         "Share of time the CPUs were busy, all CPUs, highest second of the run"},
        {"CPU user (mean)",                           "quendar_welbrin_cpu_user_ratio",
         "Share of CPU time in user mode, all CPUs, mean over the run"},
        {"CPU system (mean)",                         "quendar_welbrin_cpu_system_ratio",
         "Share of CPU time in the kernel, all CPUs, mean over the run"},
        {"CPU iowait (mean)",                         "quendar_welbrin_cpu_iowait_ratio",
         "Share of CPU time idle waiting for I/O, all CPUs, mean over the run"},
        {"Runnable tasks (mean)",                     "quendar_welbrin_run_queue_tasks",
         "Runnable tasks (vmstat r), mean over the run"},
        {"Blocked tasks (mean)",                      "quendar_welbrin_blocked_tasks",
         "Tasks blocked on I/O (vmstat b), mean over the run"},
        {"Free memory (mean)",                        "quendar_welbrin_memory_free_bytes",
         "Free memory, mean over the run"},
        {"Available memory (mean)",                   "quendar_welbrin_memory_available_bytes",
         "Available memory, mean over the run"},
        {"Swap in (mean)",                            "quendar_welbrin_swap_in_bytes_per_second",
         "Memory swapped in from disk, mean over the run"},
        {"Swap out (mean)",                           "quendar_welbrin_swap_out_bytes_per_second",
         "Memory swapped out to disk, mean over the run"},
        {"Disk read, all devices (mean)",             "quendar_welbrin_disk_read_bytes_per_second",
         "Bytes read, all block devices, mean over the run"},
        {"Disk write, all devices (mean)",            "quendar_welbrin_disk_write_bytes_per_second",
         "Bytes written, all block devices, mean over the run"},
        {"Disk utilisation, busiest device (peak)",   "quendar_welbrin_disk_busiest_utilization_ratio",
         "Utilization of the busiest block device in its busiest second"},
        {"Network receive, all interfaces (mean)",    "quendar_welbrin_network_receive_bytes_per_second",
         "Bytes received, all interfaces, mean over the run"},
        {"Network transmit, all interfaces (mean)",   "quendar_welbrin_network_transmit_bytes_per_second",
         "Bytes transmitted, all interfaces, mean over the run"},
        {"Network errors (mean)",                     "quendar_welbrin_network_errors_per_second",
         "Receive and transmit errors, all interfaces, mean over the run"},
        {"Network drops (mean)",                      "quendar_welbrin_network_drops_per_second",
         "Packets dropped, all interfaces, mean over the run"},
        {"TCP retransmits (mean)",                    "quendar_welbrin_tcp_retransmits_per_second",
         "TCP segments retransmitted, mean over the run"},
        {"Context switches (perf)",                   "quendar_welbrin_context_switches_per_second",
         "Context switches perf stat counted (the process of -p, else the system)"},
        {"IPC",                                       "quendar_welbrin_instructions_per_cycle",
         "Instructions per cycle perf stat counted (the process of -p, else the system)"},
        {"Branch misses",                             "quendar_welbrin_branch_miss_ratio",
         "Branch misses per branch perf stat counted (the process of -p, else the system)"},
        {"Cache misses",                              "quendar_welbrin_cache_miss_ratio",
         "Cache misses per cache reference perf stat counted (the process of -p, else the system)"},
        {"NUMA hits during the run",                  "quendar_welbrin_numa_hit_bytes",
         "Memory allocated on the intended NUMA node during the run"},
        {"NUMA misses during the run",                "quendar_welbrin_numa_miss_bytes",
         "Memory allocated on another NUMA node than intended during the run"},
    };
    return table;
}

bool InBaseUnit(double value, const std::string& unit, double& inBase)
{
    // The unit must match a kUnits entry exactly, case included; without a match inBase is left as
    // it was and the result is false.
    for (const UnitFactor& u : kUnits) {
        if (unit == u.unit) {
            inBase = value * u.times / u.per;
            return true;
        }
    }
    return false;
}

PrometheusText WelbrinMetrics(const RunData& run, const RunClock& clock)
{
    PrometheusText metrics;
    // An exception from AddHeadlines leaves this function before anything else is added, so no
    // partial metrics are returned.
    AddHeadlines(metrics, run);
    AddTasks(metrics, run);
    AddCost(metrics, run);
    AddRun(metrics, run, clock);
    return metrics;
}
