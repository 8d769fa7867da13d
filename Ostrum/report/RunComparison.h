#ifndef OSTRUM_REPORT_RUN_COMPARISON_H
#define OSTRUM_REPORT_RUN_COMPARISON_H

// Groups of runs of Ostrum side by side, against the first group (the
// base): what changed first (the machine's context, BIOS attributes
// included, and the options), then every figure the runs share. A figure's
// samples are its runs, one value a run (the mean of its periods); each
// group after the base reads by the change of its mean under the rule of
// ReplicateChange.h, and the periods inside a run are shown, never judged.
// What only some runs hold is named, not compared.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FieldChanges.h"
#include "ReplicateChange.h"
#include "RunDocument.h"

// Where a figure stands, as the data files name it.
struct FigureKey {
    std::string report;
    std::string part;
    int instance = 0;  // the n-th report of that name and part in a period (several processes)
    std::string row;
    std::string column;
    int die = -1;      // die columns only
    std::string label;  // "CPU0 Die1" for a die column

    bool operator<(const FigureKey& other) const;
    bool operator==(const FigureKey& other) const;
};

// A figure in one run: its value, the mean of its periods (what the run's
// periods_summary gives, never the running "Total Average" the text
// prints, which weighs the last period as much as all before it), and its
// spread over the periods.
struct FigureInRun {
    bool present = false;
    std::optional<double> value;
    std::optional<double> min;
    std::optional<double> max;
    int periodsWithValue = 0;
    std::string text;  // what was printed when there is no value
    // Against the base group's mean (nothing for a run of the base group).
    std::optional<double> change;
    std::optional<double> changePercent;  // relative to the base mean; nothing when that is 0
    bool withinSpread = false;            // its range over the periods meets the base group's
};

struct FigureComparison {
    FigureKey key;
    std::string unit;
    std::vector<FigureInRun> runs;
    // Per group, the base first: its runs' values as samples, and for every
    // other group its change from the base and the reading (GroupReadings.h).
    std::vector<ReplicateChange> groups;
};

// A run's figures as a comparison holds them: each figure once, in the
// order of its first appearance, with its value and spread in the run.
struct RunFigures {
    std::vector<FigureKey> order;
    std::map<FigureKey, FigureInRun> figures;
    std::map<FigureKey, std::string> units;
};

// Gathers a run's figures as its periods are read: per figure its sum,
// minimum and maximum over the periods, never a period itself.
class RunFigureReader : public RunPeriodReader {
public:
    void AddPeriod(const nlohmann::ordered_json& period) override;
    uint64_t KeptBytes() const override { return m_kept; }
    // The figures of the periods added, each one's value the mean of its
    // periods.
    RunFigures Figures();

private:
    struct Sum {
        double sum = 0;
        size_t lastPeriod = 0;  // the last period (counted from 1) that held it
    };
    RunFigures m_run;
    std::map<FigureKey, Sum> m_sums;
    size_t m_periods = 0;
    uint64_t m_kept = 0;
};

// A run read for a comparison: its document without its periods (nor the
// parts a comparison does not show), its context, and its figures.
struct ComparedRun {
    RunDocument run;
    RunFigures figures;
};

// Reads the run of `directory` as LoadRunDocument does, keeping of its
// periods only its figures.
bool LoadComparedRun(const std::string& directory, ComparedRun& run, std::string& error);

struct RunComparison {
    std::vector<RunDocument> runs;
    // Run indexes per group, the base first; runs of a group are replicates.
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> groupOf;  // per run
    double minChangePercent = kLargeChangePercent;  // a change from this much of the base mean is large
    std::vector<FieldChange> contextChanges;
    // Runs whose context cannot be compared, and why.
    std::vector<std::pair<size_t, std::string>> contextMissing;
    std::vector<FieldChange> optionChanges;
    std::vector<FigureComparison> figures;     // held by every run, in the first run's order
    std::vector<FigureComparison> notShared;   // held by some runs only
};

// Compares the groups of runs, `groups` holding run indexes, the base
// first; without, each run is a group of its own.
RunComparison CompareRuns(std::vector<ComparedRun> runs, std::vector<std::vector<size_t>> groups = {},
                          double minChangePercent = kLargeChangePercent);
// The same for documents that hold their periods.
RunComparison CompareRuns(std::vector<RunDocument> runs, std::vector<std::vector<size_t>> groups = {},
                          double minChangePercent = kLargeChangePercent);

// The line that refuses the first group (run indexes, the base first) whose
// runs are not replicates: a run that differs from its group's first in an
// option that chooses what is measured and how (modes, CPUs, the process's
// command, threads, interval, periods, privilege levels), in the machine's
// shape or in its settings (SettingsMismatch); nothing when every group's
// runs are taken alike.
std::optional<std::string> NotReplicates(const std::vector<const RunDocument*>& runs,
                                         const std::vector<std::vector<size_t>>& groups);

// A run's options, modes and target as one line.
std::string RunOptionsLine(const RunDocument& run);

#endif
