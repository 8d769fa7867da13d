#ifndef OSTRUM_REPORT_RUN_COMPARISON_H
#define OSTRUM_REPORT_RUN_COMPARISON_H

// Runs of Ostrum side by side, against the first: what changed first (the
// machine's context, BIOS attributes included, and the options), then every
// figure the runs share with its change from the first run and its spread
// over the periods, so a change inside the noise reads as such. What only
// some runs hold is named, not compared.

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

struct RunComparison {
    std::vector<RunDocument> runs;
    std::vector<FieldChange> contextChanges;
    // Runs whose context cannot be compared, and why.
    std::vector<std::pair<size_t, std::string>> contextMissing;
    std::vector<FieldChange> optionChanges;
    std::vector<FigureComparison> figures;     // held by every run, in the first run's order
    std::vector<FigureComparison> notShared;   // held by some runs only
};

RunComparison CompareRuns(std::vector<RunDocument> runs);

// How a change reads on the page and in the JSON (ChangeReading): "same",
// "noise" (within the spread over the periods), "up", "up-large", "down",
// "down-large", "unknown" (no value in one of the runs).
std::string ChangeClass(const FigureInRun& figure);

// A run's options, modes and target as one line.
std::string RunOptionsLine(const RunDocument& run);

#endif
