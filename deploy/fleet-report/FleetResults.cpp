/*
 * Gathers one run across the fleet from a playbook's results directory into a Fleet. LoadFleet
 * reads the run's step, decision, change, drift and summary CSV files at the top of the directory,
 * keeps only rows whose run column names the run, and creates hosts through HostNamed in the order
 * they first appear. Host directories that hold the run's exports or measurement directories add
 * hosts that have no row. It then reads each host's BIOS exports and figures, orders the phases,
 * compares the exports with the baseline, marks outliers per figure and trims the results
 * directory from problem texts. Missing files are passed over quietly; ones that cannot be read or
 * parsed add a problem to the fleet or to the host.
 */
#include "FleetResults.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "CsvText.h"
#include "Outliers.h"
#include "PrintableText.h"
#include "ResultFiles.h"

namespace {

// Far above what any run writes: a step file of a thousand hosts is well
// under a megabyte, an export a few hundred kilobytes.
constexpr uint64_t kCsvCap = 64ull << 20;
// Cap for one BIOS export or baseline file, 4 MiB.
constexpr uint64_t kSettingsCap = 4ull << 20;
// Unpacked runs lie a few levels down (run/perf_results/<stamp>/).
constexpr int kRunDepth = 4;
// Bound passed to SubDirectories for the results directory and for each host's directory.
constexpr size_t kHostDirectories = 100000;

// Each file of the playbooks: the columns its header must name (in any
// order; columns a later playbook added are read where there, so a run of
// an older one still reads).
struct CsvFile {
    // A pattern such as tune-RUN.csv; WithRun puts the run's name in place of RUN.
    const char* name;  // with RUN for the run's name
    std::vector<std::string> columns;
};

// A row by its header's names.
using CsvRecord = std::map<std::string, std::string>;

// These are the required columns only; optional ones such as ci_low or reads_as are read with
// Field, which gives an empty text where the column is absent.
const CsvFile kSteps = {"tune-RUN.csv", {"run", "host", "step", "status", "detail"}};
const CsvFile kDecisions = {
    "tune-RUN-hosts.csv",
    {"run", "host", "decision", "state", "figure_before", "figure_after", "change_percent", "detail"}};
const CsvFile kChanges = {"tune-RUN-changes.csv", {"run", "host", "attribute", "before", "after", "kind"}};
const CsvFile kDrift = {"drift-RUN.csv", {"run", "host", "status", "attribute", "baseline", "value"}};
const CsvFile kSummary = {"summary.csv", {"run", "host", "tool", "options", "status", "result", "wall_time_s", "detail"}};

// Only the first RUN is replaced: tune-RUN-hosts.csv with the run R1 becomes tune-R1-hosts.csv.
std::string WithRun(const std::string& pattern, const std::string& run)
{
    std::string out = pattern;
    const size_t at = out.find("RUN");
    if (at != std::string::npos) {
        out.replace(at, 3, run);
    }
    return out;
}

std::string Field(const CsvRecord& record, const std::string& column)
{
    const auto found = record.find(column);
    // An absent column reads as empty, the same as an empty cell.
    return found == record.end() ? std::string() : found->second;
}

// The rows of one of the run's files that belong to the run; nothing when
// the file is not there, a problem when it does not read.
std::vector<CsvRecord> RunRows(Fleet& fleet, const CsvFile& file)
{
    // A path that is not a regular file yields no rows and no problem, so a run that wrote only
    // some of the files still loads.
    const std::string path = fleet.resultsDir + "/" + WithRun(file.name, fleet.run);
    if (!IsRegularFile(path)) {
        return {};
    }
    std::string text;
    std::string error;
    std::vector<CsvRow> rows;
    if (!ReadResultFile(path, kCsvCap, text, error)) {
        fleet.problems.push_back(error);
        return {};
    }
    if (!ParseCsv(text, rows, error)) {
        fleet.problems.push_back(PrintableLine(path) + ": not CSV: " + error);
        return {};
    }
    // An empty file has no header, so every required column is reported missing.
    std::vector<std::string> missing;
    for (const std::string& column : file.columns) {
        if (rows.empty() || std::find(rows[0].begin(), rows[0].end(), column) == rows[0].end()) {
            missing.push_back(column);
        }
    }
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) {
            names += (names.empty() ? "" : ",") + name;
        }
        fleet.problems.push_back(PrintableLine(path) + ": its header lacks the columns " + names);
        return {};
    }
    const CsvRow& header = rows[0];
    std::vector<CsvRecord> out;
    for (size_t i = 1; i < rows.size(); ++i) {
        // A blank line parses as one empty field and is skipped without a problem.
        if (rows[i].size() == 1 && rows[i][0].empty()) {
            continue;  // a blank line
        }
        if (rows[i].size() != header.size()) {
            // The count treats the header as row 1, so the first data row is row 2.
            fleet.problems.push_back(PrintableLine(path) + ": row " + std::to_string(i + 1) + " has " +
                                     std::to_string(rows[i].size()) + " fields, not " +
                                     std::to_string(header.size()));
            continue;
        }
        CsvRecord record;
        for (size_t c = 0; c < header.size(); ++c) {
            // Fields are moved out of rows, which is not read again; with a header name given
            // twice, emplace keeps the first column's value.
            record.emplace(header[c], std::move(rows[i][c]));
        }
        // Rows of other runs in the same file are dropped without a problem.
        if (Field(record, "run") == fleet.run) {
            out.push_back(std::move(record));
        }
    }
    return out;
}

// Linear search by exact name; a new host is appended, so hosts keep the order of their first
// mention. The returned reference points into fleet.hosts and holds only until the next host is
// added.
FleetHost& HostNamed(Fleet& fleet, const std::string& name)
{
    for (FleetHost& host : fleet.hosts) {
        if (host.name == name) {
            return host;
        }
    }
    fleet.hosts.push_back(FleetHost{});
    fleet.hosts.back().name = name;
    return fleet.hosts.back();
}

// Step names are collected across hosts in first-seen order; they become the columns of the steps
// table.
void AddStep(Fleet& fleet, FleetHost& host, StepOutcome step)
{
    if (std::find(fleet.stepNames.begin(), fleet.stepNames.end(), step.step) == fleet.stepNames.end()) {
        fleet.stepNames.push_back(step.step);
    }
    host.steps.push_back(std::move(step));
}

// A host's name names its directory: one that could lead elsewhere does not.
bool UsableDirectoryName(const std::string& name)
{
    // Rejects empty, . and .., any slash and any NUL, so the name is a single path component below
    // the results directory.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The phase of a run directory of `tool` in this run ("" for ostrum-RUN,
// "after" for ostrum-RUN-after); nothing when the directory is not one.
std::optional<std::string> PhaseOf(const std::string& entry, const std::string& tool, const std::string& run)
{
    // With the tool ostrum and the run R1: ostrum-R1 gives the phase "", ostrum-R1-after gives
    // after, and ostrum-R1- (nothing after the dash) and ostrum-R10 give none.
    const std::string prefix = tool + "-" + run;
    if (entry == prefix) {
        return std::string();
    }
    if (StartsWith(entry, prefix + "-") && entry.size() > prefix.size() + 1) {
        return entry.substr(prefix.size() + 1);
    }
    return std::nullopt;
}

void NotePhase(Fleet& fleet, const std::string& phase)
{
    if (std::find(fleet.phases.begin(), fleet.phases.end(), phase) == fleet.phases.end()) {
        fleet.phases.push_back(phase);
    }
}

void ReadHostFiles(Fleet& fleet, FleetHost& host)
{
    // The name came from a CSV cell or a directory entry and is joined into a path, so it is
    // checked before any file is read.
    if (!UsableDirectoryName(host.name)) {
        host.problems.push_back("its name cannot name a directory of the results; its files are not read");
        return;
    }
    const std::string dir = fleet.resultsDir + "/" + host.name;
    if (!IsDirectory(dir)) {
        host.problems.push_back("nothing was brought home (no directory " + PrintableLine(dir) + ")");
        return;
    }
    // The settings at the run's start and at its end: tune.yml's two
    // exports, or drift.yml's one, which is both.
    auto readExport = [&](const char* pattern, std::optional<BiosSettings>& into) {
        const std::string path = dir + "/" + WithRun(pattern, fleet.run);
        // A link counts as present, so it goes through ReadResultFile and its outcome is reported
        // rather than the file being passed over as absent.
        if (!IsRegularFile(path) && !IsLink(path)) {
            return false;
        }
        std::string text;
        std::string error;
        BiosSettings settings;
        if (!ReadResultFile(path, kSettingsCap, text, error)) {
            host.problems.push_back(error);
        } else if (!ParseBiosSettings(text, settings, error)) {
            host.problems.push_back(PrintableLine(path) + ": not a BIOS export: " + error);
        } else {
            into = std::move(settings);
        }
        // True whenever the file was there, even when it did not read, so a failed before-export
        // does not fall back to the single export.
        return true;
    };
    // tune.yml's pair comes first, and biosEndOwnExport records whether the end export was
    // present, which later sets fleet.endsApart; drift.yml's single export stands for both start
    // and end.
    if (readExport("bios-before-RUN.cfg", host.biosStart)) {
        host.biosEndOwnExport = readExport("bios-end-RUN.cfg", host.biosEnd);
    } else if (readExport("bios-RUN.cfg", host.biosStart)) {
        host.biosEnd = host.biosStart;
    }
    for (const std::string& entry : SubDirectories(dir, kHostDirectories)) {
        for (const char* tool : {"ostrum", "welbrin"}) {
            const std::optional<std::string> phase = PhaseOf(entry, tool, fleet.run);
            if (!phase) {
                continue;
            }
            NotePhase(fleet, *phase);
            MeasuredFigures& figures = host.measured[*phase];
            // Sized to the key figures so that index i means the same figure in every phase and
            // every host.
            figures.values.resize(KeyFigures().size());
            figures.runs.resize(KeyFigures().size());
            const bool ostrum = std::string(tool) == "ostrum";
            const std::string document = ostrum ? "perf_info.json" : "welbrin_run.json";
            // Run directories holding the tool's document, up to kRunDepth levels below the phase
            // directory; each is read into the same MeasuredFigures.
            const std::vector<std::string> runs = DirectoriesHolding(dir + "/" + entry, document, kRunDepth);
            if (runs.empty()) {
                figures.problems.push_back(PrintableLine(entry) + " holds no " + document);
            }
            for (const std::string& run : runs) {
                if (ostrum) {
                    ReadOstrumFigures(run, figures);
                } else {
                    ReadWelbrinFigures(run, figures);
                }
            }
            // The readers' problems are handed on to the host so that they show in its row.
            for (const std::string& problem : figures.problems) {
                host.problems.push_back(problem);
            }
        }
    }
}

// Each figure of each phase against the same figure of the other hosts.
void MarkFleetOutliers(Fleet& fleet)
{
    for (const std::string& phase : fleet.phases) {
        for (FleetHost& host : fleet.hosts) {
            // Every host gets an all-false mark vector for every phase, even a host that did not
            // measure it, so the page can index the marks by phase and figure.
            host.outliers[phase].assign(KeyFigures().size(), false);
        }
        for (size_t figure = 0; figure < KeyFigures().size(); ++figure) {
            std::vector<std::optional<double>> values;
            for (const FleetHost& host : fleet.hosts) {
                const auto found = host.measured.find(phase);
                // One entry per host in host order, nullopt where the host lacks the phase or the
                // figure; the marks are read back by the same index.
                values.push_back(found == host.measured.end() || found->second.values.size() <= figure
                                     ? std::nullopt
                                     : found->second.values[figure]);
            }
            const std::vector<bool> marks = MarkOutliers(values);
            for (size_t i = 0; i < fleet.hosts.size(); ++i) {
                fleet.hosts[i].outliers[phase][figure] = marks[i];
            }
        }
    }
}

}  // namespace

bool LoadFleet(const std::string& resultsDir, const std::string& run, const BaselineChoice& baseline, Fleet& fleet,
               std::string& reason, bool& baselineFailed)
{
    // The fleet is reset first, so nothing from an earlier call survives into this one.
    baselineFailed = false;
    fleet = Fleet{};
    fleet.resultsDir = resultsDir;
    fleet.run = run;
    if (!IsDirectory(resultsDir)) {
        reason = PrintableLine(resultsDir) + ": not a directory (a playbook's results directory is expected)";
        return false;
    }

    // The files are read in this order, so hosts are listed by first appearance in steps, then
    // decisions, changes, drift and summary.
    for (const CsvRecord& row : RunRows(fleet, kSteps)) {
        AddStep(fleet, HostNamed(fleet, Field(row, "host")),
                {Field(row, "step"), Field(row, "status"), Field(row, "detail")});
    }
    for (const CsvRecord& row : RunRows(fleet, kDecisions)) {
        // A second decision row for the same host replaces the first.
        HostNamed(fleet, Field(row, "host")).tune =
            TuneDecision{Field(row, "decision"),    Field(row, "state"),          Field(row, "figure_before"),
                         Field(row, "figure_after"), Field(row, "change_percent"), Field(row, "ci_low"),
                         Field(row, "ci_high"),      Field(row, "samples_before"), Field(row, "samples_after"),
                         Field(row, "reads_as"),     Field(row, "reason"),         Field(row, "detail")};
    }
    for (const CsvRecord& row : RunRows(fleet, kChanges)) {
        HostNamed(fleet, Field(row, "host"))
            .changes.push_back(
                {Field(row, "attribute"), Field(row, "before"), Field(row, "after"), Field(row, "kind")});
    }
    for (const CsvRecord& row : RunRows(fleet, kDrift)) {
        FleetHost& host = HostNamed(fleet, Field(row, "host"));
        // The drift file has one row per attribute; only the first row of a host adds its export
        // step, since within this loop no other step follows it.
        if (!host.steps.empty() && host.steps.back().step == "export") {
            continue;  // one row per attribute that drifted
        }
        // A failed export carries its error in the value column, which becomes the step's detail.
        const bool failed = Field(row, "status") == "failed";
        AddStep(fleet, host, {"export", failed ? "failed" : "ok", failed ? Field(row, "value") : ""});
    }
    for (const CsvRecord& row : RunRows(fleet, kSummary)) {
        AddStep(fleet, HostNamed(fleet, Field(row, "host")),
                {Field(row, "tool"), Field(row, "status"), Field(row, "detail")});
    }
    // Hosts that brought something home without a row in the files above
    // (a playbook stopped before its summary).
    for (const std::string& name : SubDirectories(resultsDir, kHostDirectories)) {
        // A directory counts only with one of the run's three export files or a phase directory of
        // either tool; other directories are not added as hosts.
        bool ofRun = false;
        for (const char* pattern : {"bios-before-RUN.cfg", "bios-end-RUN.cfg", "bios-RUN.cfg"}) {
            ofRun = ofRun || IsRegularFile(resultsDir + "/" + name + "/" + WithRun(pattern, run));
        }
        for (const std::string& entry : SubDirectories(resultsDir + "/" + name, kHostDirectories)) {
            ofRun = ofRun || PhaseOf(entry, "ostrum", run) || PhaseOf(entry, "welbrin", run);
        }
        if (ofRun) {
            HostNamed(fleet, name);
        }
    }
    // Finding nothing of the run fails the load; unreadable files alone do not.
    if (fleet.hosts.empty()) {
        reason = PrintableLine(resultsDir) + ": holds nothing of the run " + PrintableLine(run) +
                 " (no tune-, drift- or summary row of it, no host directory with its files)";
        return false;
    }
    for (FleetHost& host : fleet.hosts) {
        ReadHostFiles(fleet, host);
        // Set once any host has its own end export.
        fleet.endsApart = fleet.endsApart || host.biosEndOwnExport;
    }
    // Phases in the order a run takes them.
    std::stable_sort(fleet.phases.begin(), fleet.phases.end(), [](const std::string& a, const std::string& b) {
        // The unnamed phase comes first, then before, then after, then the rest in first-seen
        // order: seen as after, x, "" they become "", after, x.
        auto rank = [](const std::string& phase) { return phase.empty() ? 0 : phase == "before" ? 1 : phase == "after" ? 2 : 3; };
        return rank(a) < rank(b);
    });

    // The baseline.
    BiosSettings wanted;
    // Set only for a host's export, and passed to CompareBios for every host.
    bool wholeExport = false;
    if (!baseline.file.empty()) {
        std::string text;
        std::string error;
        if (!ReadResultFile(baseline.file, kSettingsCap, text, error)) {
            reason = "the baseline " + error;
            baselineFailed = true;
            return false;
        }
        if (!ParseBiosSettings(text, wanted, error)) {
            reason = "the baseline " + PrintableLine(baseline.file) + " is not a settings file: " + error;
            baselineFailed = true;
            return false;
        }
        fleet.baselineName = baseline.file;
    } else if (!baseline.host.empty()) {
        const FleetHost* reference = nullptr;
        for (const FleetHost& host : fleet.hosts) {
            if (host.name == baseline.host) {
                reference = &host;
            }
        }
        // A host serves as the baseline only when its start export was read; otherwise the load
        // fails with baselineFailed set.
        if (reference == nullptr || !reference->biosStart) {
            reason = "the baseline host " + PrintableLine(baseline.host) + " has no BIOS export of the run " +
                     PrintableLine(run) + " that reads";
            baselineFailed = true;
            return false;
        }
        // Its settings at the run's start: what the group had before any
        // change of this run.
        wanted = *reference->biosStart;
        wholeExport = true;
        fleet.baselineName = "the export of " + baseline.host;
    }
    if (!fleet.baselineName.empty()) {
        for (FleetHost& host : fleet.hosts) {
            if (host.biosStart) {
                // Each side is compared only where its export was read; driftStart or driftEnd
                // stays unset otherwise, which the page shows as not known.
                host.driftStart = CompareBios(wanted, *host.biosStart, wholeExport);
            }
            if (host.biosEnd) {
                host.driftEnd = CompareBios(wanted, *host.biosEnd, wholeExport);
            }
        }
    }
    // Runs after all hosts are added and the phases are sorted, since the marks are kept per phase
    // and per host.
    MarkFleetOutliers(fleet);
    // A host's problems name its files within the results directory, as
    // the page's reader finds them there.
    const std::string prefix = PrintableLine(resultsDir) + "/";
    for (FleetHost& host : fleet.hosts) {
        for (std::string& problem : host.problems) {
            // Problems were written with PrintableLine paths, so the prefix is built the same way:
            // with the results directory res, "res/web1/x.cfg: ..." becomes "web1/x.cfg: ...".
            if (StartsWith(problem, prefix)) {
                problem.erase(0, prefix.size());
            }
        }
        for (StepOutcome& step : host.steps) {
            // Step details come from the CSV as written, so the raw directory name is matched.
            if (StartsWith(step.detail, resultsDir + "/")) {
                step.detail.erase(0, resultsDir.size() + 1);
            }
        }
        // The figures behind a decision as the key figures read: rounded.
        if (host.tune) {
            for (std::string* figure : {&host.tune->figureBefore, &host.tune->figureAfter, &host.tune->changePercent,
                                        &host.tune->ciLow, &host.tune->ciHigh}) {
                char* end = nullptr;
                const double value = std::strtod(figure->c_str(), &end);
                // Only a whole, finite number is rewritten: 1.60000 becomes 1.6, while n/a or 1.6%
                // stay as written.
                if (!figure->empty() && end == figure->c_str() + figure->size() && std::isfinite(value)) {
                    *figure = FigureText(value);
                }
            }
        }
    }
    return true;
}

std::string FigureText(double value)
{
    char text[64];
    // %.4f keeps four decimals, then trailing zeros and a bare point are removed: 2.5 prints as
    // 2.5000 and becomes 2.5, 3 prints as 3.0000 and becomes 3.
    std::snprintf(text, sizeof(text), "%.4f", value);
    std::string out = text;
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    // -0.00001 prints as -0.0000, trims to -0 and is shown as 0.
    return out == "-0" ? "0" : out;
}

std::string StepText(const StepOutcome& step)
{
    // A step with a detail reads, e.g., "failed: no export"; without one, the status alone.
    return step.detail.empty() ? step.status : step.status + ": " + step.detail;
}

std::string FigureColumn(const std::string& phase, const KeyFigure& figure)
{
    std::string out = phase.empty() ? figure.label : phase + " " + figure.label;
    // An empty unit adds nothing, otherwise it follows in brackets, so a unit s gives "label (s)";
    // FiguresSection passes an empty phase, so its headers carry the label alone.
    if (figure.unit[0] != '\0') {
        out += std::string(" (") + figure.unit + ")";
    }
    return out;
}
