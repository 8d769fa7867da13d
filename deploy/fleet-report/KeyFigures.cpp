/*
 * Holds the fixed list of key figures and fills their values per run and per measurement. Every
 * vector here is indexed like that list, so FillFigure and AddRunFigures size theirs to it before
 * writing. A reader collects one run with FillFigure, then AddRunFigures folds that run into the
 * running means.
 */
#include "KeyFigures.h"

#include <cmath>

const std::vector<KeyFigure>& KeyFigures()
{
    // label            tool       report                        row                           column   unit
    static const std::vector<KeyFigure> table = {
        {"IPC",             "ostrum",  "Top-down Analysis Summary", "Instructions Per Cycle", "value", ""},
        {"Front-End Bound", "ostrum",  "Top-down Analysis Summary", "Front-End Bound",        "value", "%"},
        {"Bad Speculation", "ostrum",  "Top-down Analysis Summary", "Bad Speculation",        "value", "%"},
        {"Retiring",        "ostrum",  "Top-down Analysis Summary", "Retiring",               "value", "%"},
        {"Back-End Bound",  "ostrum",  "Top-down Analysis Summary", "Back-End Bound",         "value", "%"},
        {"L3 BW",           "ostrum",  "Cache and DDR Bandwidth",   "L3 Cache BW",            "total", "MB/s"},
        {"DDR BW",          "ostrum",  "Cache and DDR Bandwidth",   "DDR TOTAL BW",           "total", "MB/s"},
        {"L1D miss",        "ostrum",  "Cache and TLB Miss Ratio",  "L1D Cache Miss",         "total", "%"},
        {"L2D miss",        "ostrum",  "Cache and TLB Miss Ratio",  "L2D Cache Miss",         "total", "%"},
        {"L3 miss",         "ostrum",  "Cache and TLB Miss Ratio",  "L3 Cache Miss",          "total", "%"},
        {"L1D TLB miss",    "ostrum",  "Cache and TLB Miss Ratio",  "L1D TLB Miss",           "total", "%"},
        {"CPU busy",        "welbrin", "Headline",                  "CPU busy, all CPUs (mean)", "value", "%"},
        {"Run queue",       "welbrin", "Headline",                  "Runnable tasks (mean)",  "value", ""},
    };
    return table;
}

void FillFigure(OneRunFigures& run, size_t index, double value)
{
    // Growing the run to the table's size lets a caller start empty. The first finite value per
    // figure stays; later values, NaN and infinities are ignored.
    run.resize(KeyFigures().size());
    if (!run[index] && std::isfinite(value)) {
        run[index] = value;
    }
}

void AddRunFigures(MeasuredFigures& figures, const OneRunFigures& run)
{
    figures.values.resize(KeyFigures().size());
    figures.runs.resize(KeyFigures().size());
    for (size_t i = 0; i < run.size() && i < figures.values.size(); ++i) {
        if (!run[i]) {
            continue;
        }
        // The mean so far, moved by the new run: no sum to overflow.
        const double mean = figures.values[i].value_or(0.0);
        // For runs of 2 then 4, the first gives 0 + (2 - 0) / 1 = 2 and the second 2 + (4 - 2) / 2
        // = 3. A figure absent from a run leaves its mean and count untouched.
        figures.values[i] = mean + (*run[i] - mean) / static_cast<double>(++figures.runs[i]);
    }
}

