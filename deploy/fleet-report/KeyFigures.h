#ifndef FLEET_KEY_FIGURES_H
#define FLEET_KEY_FIGURES_H

// The figures the fleet page shows per host, taken from the runs' data
// files by report, row and column as those files name them: Ostrum's
// perf_info.json and the figures Welbrin's page heads its run with.

#include <optional>
#include <string>
#include <vector>

struct KeyFigure {
    const char* label;   // the page's and the CSV's column
    const char* tool;    // "ostrum" or "welbrin"
    const char* report;  // as the data files name it
    const char* row;
    const char* column;
    const char* unit;
};

const std::vector<KeyFigure>& KeyFigures();

// One measurement of a host, of one run or of several taken alike (the
// tuning loop repeats its measurements): each key figure's mean over the
// runs that hold it (nothing when none does) and how many those are, and
// what could not be read.
struct MeasuredFigures {
    std::vector<std::optional<double>> values;  // one per KeyFigures()
    std::vector<size_t> runs;                   // the runs behind each value
    std::vector<std::string> problems;
    bool anyRun = false;  // a run of either tool was found
};

// One run's figures, one per KeyFigures(): the first value a run gives for
// a figure is its value (a NaN is no figure).
using OneRunFigures = std::vector<std::optional<double>>;
void FillFigure(OneRunFigures& run, size_t index, double value);

// Takes one run's figures into the measurement's means.
void AddRunFigures(MeasuredFigures& figures, const OneRunFigures& run);

// Reads one Ostrum run (a directory holding perf_info.json) or one Welbrin
// run (a directory holding welbrin_run.json) into the measurement's figures
// of its tool.
void ReadOstrumFigures(const std::string& runDirectory, MeasuredFigures& figures);
void ReadWelbrinFigures(const std::string& runDirectory, MeasuredFigures& figures);

#endif
