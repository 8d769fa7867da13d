#ifndef OSTRUM_REPORT_RUN_COMPARISON_H
#define OSTRUM_REPORT_RUN_COMPARISON_H

// Runs of Ostrum side by side, against the first: what changed first (the
// machine's context, BIOS attributes included, and the options), then every
// figure the runs share with its change from the first run and its spread
// over the periods, so a change inside the noise reads as such. What only
// some runs hold is named, not compared.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FieldChanges.h"
#include "FigureChange.h"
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

// A figure in one run: its value (the run's average, or the mean of its
// periods when it stopped before the average) and its spread over the periods.
struct FigureInRun {
    bool present = false;
    std::optional<double> value;
    std::optional<double> min;
    std::optional<double> max;
    int periodsWithValue = 0;
    std::string text;  // what was printed when there is no value
    // Against the first run (nothing for the first run itself).
    std::optional<double> change;         // value - first value
    std::optional<double> changePercent;  // relative to the first value; nothing when that is 0
    bool withinSpread = false;            // the runs' ranges over the periods overlap
};

struct FigureComparison {
    FigureKey key;
    std::string unit;
    std::vector<FigureInRun> runs;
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
    // The figures of the periods added: each one's value is the run's
    // average where `document` (the run's, without its periods or with)
    // has one, else the mean of its periods.
    RunFigures Figures(const nlohmann::ordered_json& document);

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
    std::vector<FieldChange> contextChanges;
    // Runs whose context cannot be compared, and why.
    std::vector<std::pair<size_t, std::string>> contextMissing;
    std::vector<FieldChange> optionChanges;
    std::vector<FigureComparison> figures;     // held by every run, in the first run's order
    std::vector<FigureComparison> notShared;   // held by some runs only
};

RunComparison CompareRuns(std::vector<ComparedRun> runs);
// The same for documents that hold their periods.
RunComparison CompareRuns(std::vector<RunDocument> runs);

// How a change reads on the page and in the JSON (ChangeReading): "same",
// "noise" (within the spread over the periods), "up", "up-large", "down",
// "down-large", "unknown" (no value in one of the runs).
std::string ChangeClass(const FigureInRun& figure);

// A run's options, modes and target as one line.
std::string RunOptionsLine(const RunDocument& run);

#endif
