#ifndef OSTRUM_COLLECTOR_PIECES_H
#define OSTRUM_COLLECTOR_PIECES_H

// What a collector is made of: the machine it counts on (shared by every
// collector of a run), its counters and the figures of its last report.
// Ostrum derives from it so that these pieces exist before Ostrum's own
// members, several of which are names for parts of them.

#include <memory>

#include "CounterSet.h"
#include "Machine.h"
#include "ReportFigures.h"

struct ReportKind;

struct CollectorPieces {
    explicit CollectorPieces(std::shared_ptr<const Machine> reading) : machine(std::move(reading)) {}

    std::shared_ptr<const Machine> machine;
    CounterSet counters;
    ReportFigures figures;
    // The report this collector was made as, from the table of reports
    // (nullptr for a collector made outside it).
    const ReportKind* kind = nullptr;
};

#endif
