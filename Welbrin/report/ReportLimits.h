#ifndef WELBRIN_REPORT_LIMITS_H
#define WELBRIN_REPORT_LIMITS_H

// How much of a run directory a page reads. welbrin-report may be run by
// root on a directory copied from anywhere, so its work and memory are
// bounded by fixed limits that no real run reaches (they follow from the
// longest collection Welbrin accepts and the largest machine it is built
// for, never from the directory being read). A file past a limit is no
// output of a real run: the page is not made, and one line says which file
// and which limit.

#include <cstddef>
#include <string>

struct ReportLimits {
    long long fileBytes;  // one file of the run
    long long runBytes;   // every file read for one run's page, together
    size_t lines;         // lines of one tool's output
    size_t samples;       // intervals of one tool's output
    size_t entities;      // CPUs, devices or interfaces of one table
    size_t tableCells;    // entities times intervals of one table
    // The run record (welbrin_run.json): a few kilobytes in a real run.
    long long recordBytes = kRunRecordBytes;

    static constexpr long long kRunRecordBytes = 1024LL * 1024;
};

// The limits of the released program.
const ReportLimits& DefaultReportLimits();

// Where a parse of one tool's output stands against the limits: empty
// `passed` while within them, else what went past ("more than N ...").
// A parse that passes a limit stops at once.
struct LimitCheck {
    explicit LimitCheck(const ReportLimits& limits) : limits(limits) {}
    const ReportLimits& limits;
    std::string passed;
    bool Within() const { return passed.empty(); }
    // Records the first limit passed; false when `count` is over `limit`.
    bool Count(size_t count, size_t limit, const char* what);
};

// No limit at all: for parsing text the program holds already.
const ReportLimits& UnboundedReportLimits();

#endif
