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

void FillFigure(MeasuredFigures& figures, size_t index, double value)
{
    figures.values.resize(KeyFigures().size());
    if (!figures.values[index] && std::isfinite(value)) {
        figures.values[index] = value;
    }
}

