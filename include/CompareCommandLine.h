#ifndef QUENDAR_COMPARECOMMANDLINE_H
#define QUENDAR_COMPARECOMMANDLINE_H

// The command line of both tools' comparisons, after --compare:
//
//   [RUN...] [--group RUN [RUN...]]... [--min-change PERCENT] [--json] [-o FILE]
//
// Runs of a group are replicates, taken alike, and read as one side of a
// change; a run given without --group is a group of its own, so every
// command line of runs alone reads as it always did. A group runs from its
// --group to the next option; the first group is the base.

#include <string>
#include <vector>

struct CompareCommandLine {
    std::vector<std::vector<std::string>> groups;  // the base first; each holds one run or more
    bool json = false;
    std::string output;  // empty: standard output
    double minChangePercent;
};

// The most --min-change takes: a change is rarely worth calling large only
// beyond ten times its base.
constexpr double kMostMinChangePercent = 1000.0;

// Reads the arguments after --compare; false with one line in `error` (an
// unknown option, -o or --min-change given twice or without its value, a
// --min-change that is not a number from 0 to kMostMinChangePercent, a
// --group without a run, a run given twice in one group).
bool ParseCompareCommandLine(const std::vector<std::string>& args, CompareCommandLine& line, std::string& error);

// The runs of every group, in order.
size_t RunCount(const CompareCommandLine& line);

#endif
