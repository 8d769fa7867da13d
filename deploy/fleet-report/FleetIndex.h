#ifndef FLEET_FLEET_INDEX_H
#define FLEET_FLEET_INDEX_H

// results/index.html: every run whose page the results directory holds
// (RESULTS/<run>/fleet.html), newest first (the playbooks name a run by its
// UTC time stamp, so the names sort by time), each with its page, its CSV
// and, read back from its fleet.csv, how many hosts it covered, its
// decisions and how many hosts had files that could not be read.
//
// The directory is walked as the report's other reading is (no link
// followed, a bounded number of entries); only the newest
// kSummarisedRuns runs' CSV files are read, each up to a cap, so an index
// of years of runs costs no more than one of a few.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

constexpr size_t kSummarisedRuns = 100;

struct IndexedRun {
    std::string run;
    bool summarised = false;  // its fleet.csv was read
    std::string problem;      // why it could not be, when it was tried
    size_t hosts = 0;
    size_t troubled = 0;                // hosts whose files could not be read
    std::map<std::string, size_t> decisions;  // tune.yml's, counted
};

// The runs of `resultsDir`, newest first.
std::vector<IndexedRun> IndexRuns(const std::string& resultsDir);

std::string FleetIndexHtml(const std::string& resultsDir, const std::vector<IndexedRun>& runs);

#endif
