#ifndef WELBRIN_NUMASTAT_PARSE_H
#define WELBRIN_NUMASTAT_PARSE_H

// NUMA placement before and after the collection time, from the numastat
// task's output: a "numastat before:" and a "numastat after:" snapshot of
// numastat -cnmsv, then their diff.

#include <map>
#include <string>
#include <vector>

// One table of a snapshot, e.g. "Per-node numastat info (in MBs)": columns
// "Node 0", "Node 1", ..., "Total"; rows by name in the order printed.
struct NumaTable {
    std::string title;
    std::vector<std::string> columns;
    std::vector<std::string> rowOrder;
    std::map<std::string, std::vector<double>> rows;
};

struct NumaSnapshot {
    std::vector<NumaTable> tables;
    const NumaTable* Find(const std::string& title) const;
};

struct NumastatData {
    bool hasBefore = false;
    bool hasAfter = false;
    NumaSnapshot before;
    NumaSnapshot after;
};

NumastatData ParseNumastat(const std::string& text);
// The tables of one numastat -c ... output.
NumaSnapshot ParseNumaSnapshot(const std::string& text);

#endif
