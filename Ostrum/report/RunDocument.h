#ifndef OSTRUM_REPORT_RUN_DOCUMENT_H
#define OSTRUM_REPORT_RUN_DOCUMENT_H

// A run of Ostrum as ostrum-report reads it back: the perf_info.json of its
// results directory. Runs are often copied from other machines and read by
// root on shared control nodes, so the file is opened inside the directory
// without following a link, must be a regular file, and is read only up to
// kRunDocumentCap bytes.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MachineContext.h"

// The largest perf_info.json (and periods file) read: a 30-period run of
// every report on a machine of 128 CPUs writes 6.9 MB of each, so this is
// some 4 times that. What reading a run holds is bounded apart, by
// JsonMemoryBudget: some 6 times its files at most.
constexpr uint64_t kRunDocumentCap = 32ull << 20;

struct RunDocument {
    std::string directory;  // as given on the command line
    nlohmann::ordered_json document;
    // The machine's context the run recorded; nothing for a run recorded
    // before runs kept it (or one whose context does not read), with the
    // reason in contextProblem.
    std::optional<MachineContext> context;
    std::string contextProblem;
};

// A reader handed a run's periods one at a time as they are read, which
// keeps only what it needs of each (the page's figures, a comparison's).
class RunPeriodReader {
public:
    virtual ~RunPeriodReader() = default;
    virtual void AddPeriod(const nlohmann::ordered_json& period) = 0;
    // What it keeps of the periods added so far, in bytes as JsonMemoryBudget
    // counts them: reading a run counts it with the document.
    virtual uint64_t KeptBytes() const = 0;
};

// Reads the run of `directory`; false with one line in `error` saying what
// is wrong (not a directory, no perf_info.json, a link, too large, nested
// too deep, too much to hold, not a run of Ostrum).
//
// With `periods`, the run's periods are handed to it one at a time as they
// are read, from the document or from its periods file, and they are not
// kept: document["periods"] stays empty, so a reader that keeps only what
// it needs of each does not hold a long run whole. Without, they are kept
// in document["periods"].
bool LoadRunDocument(const std::string& directory, RunDocument& run, std::string& error,
                     RunPeriodReader* periods = nullptr);

#endif
