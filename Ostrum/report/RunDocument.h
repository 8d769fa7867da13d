#ifndef OSTRUM_REPORT_RUN_DOCUMENT_H
#define OSTRUM_REPORT_RUN_DOCUMENT_H

// A run of Ostrum as ostrum-report reads it back: the perf_info.json of its
// results directory. Runs are often copied from other machines and read by
// root on shared control nodes, so the file is opened inside the directory
// without following a link, must be a regular file, and is read only up to
// kRunDocumentCap bytes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MachineContext.h"

// The largest perf_info.json read: far above a long run of every report
// (a 30-period run of every mode writes a few MB).
constexpr uint64_t kRunDocumentCap = 256ull << 20;

struct RunDocument {
    std::string directory;  // as given on the command line
    nlohmann::ordered_json document;
    // The machine's context the run recorded; nothing for a run recorded
    // before runs kept it (or one whose context does not read), with the
    // reason in contextProblem.
    std::optional<MachineContext> context;
    std::string contextProblem;
};

// Reads the run of `directory`; false with one line in `error` saying what
// is wrong (not a directory, no perf_info.json, a link, too large, not a
// run of Ostrum).
//
// eachPeriod, when given, is handed the run's periods one at a time as they
// are read, from the document or from its periods file, and they are not
// kept: document["periods"] stays empty, so a reader that keeps only what
// it needs of each (the run's page) does not hold a long run whole.
using RunPeriodReader = std::function<void(const nlohmann::ordered_json& period)>;
bool LoadRunDocument(const std::string& directory, RunDocument& run, std::string& error,
                     const RunPeriodReader& eachPeriod = nullptr);

#endif
