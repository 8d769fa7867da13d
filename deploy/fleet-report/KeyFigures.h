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

// One measurement of a host: each key figure's value (nothing when the run
// does not hold it), and what could not be read.
struct MeasuredFigures {
    std::vector<std::optional<double>> values;  // one per KeyFigures()
    std::vector<std::string> problems;
    bool anyRun = false;  // a run of either tool was found
};

// Sets a figure the measurement does not hold yet (a NaN is no figure).
void FillFigure(MeasuredFigures& figures, size_t index, double value);

// Reads the Ostrum runs (directories holding perf_info.json) and the
// Welbrin runs (directories holding welbrin_run.json) found under the
// given directories, into the figures of their tool; a later run of a tool
// does not replace a figure an earlier one gave.
void ReadOstrumFigures(const std::string& runDirectory, MeasuredFigures& figures);
void ReadWelbrinFigures(const std::string& runDirectory, MeasuredFigures& figures);

#endif
