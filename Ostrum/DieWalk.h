#ifndef OSTRUM_DIE_WALK_H
#define OSTRUM_DIE_WALK_H

// Per-die sums of a per-CPU figure, shared by the reports that show each die's
// part of a system-wide share (miss ratios, access locality, prefetch hits).
//
// The figures of a period are kept per position of the core list, while the
// report columns are dies: a die d is the CPU numbers d * corePerDie to
// (d + 1) * corePerDie - 1, and a CPU contributes the figure of the first
// position where it occurs in the core list (a list such as "5,1" or one that
// names a CPU twice still gives each CPU once). A die none of whose CPUs was
// counted sums to 0.
//
// When counting follows threads on any CPU (the core list holds -1), or the
// topology has no CPU per die, there is nothing per die to show and Sums()
// returns no die at all: the caller leaves those cells as "/".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "ReportFigures.h"

class DieWalk {
public:
    // cores: the core list counters were opened on; dieCount, corePerDie: the
    // machine's topology.
    DieWalk(const std::vector<int>& cores, int dieCount, int corePerDie);

    // False when per-CPU figures do not exist (any-CPU counting, no topology).
    bool HasDies() const;

    // One sum per die 0 .. dieCount - 1 of figureAt(position) over the die's
    // counted CPUs; empty when HasDies() is false.
    std::vector<int64_t> Sums(const std::function<int64_t(size_t position)>& figureAt) const;
    // The same over counts by position (0 past the list), in a plain loop:
    // what a report sums for every event every period. The sums wrap around
    // modulo 2^64 as the counts do.
    std::vector<uint64_t> Sums(const std::vector<uint64_t>& perPosition) const;
    // How many counted CPUs each die has (empty when HasDies() is false).
    const std::vector<uint64_t>& CpusPerDie() const { return m_cpusPerDie; }

    // One cell per die 0 .. dieCount - 1: the die's sum over the system-wide
    // denominator as a percentage (the die's part of the TOTAL share), or
    // "/" for every die when HasDies() is false. A die's sum below 0 (a
    // difference of estimated counts) counts as 0.
    std::vector<FigureCell> ShareCells(const std::function<int64_t(size_t position)>& figureAt,
                                       double denominator) const;
    // The same from the die sums as Sums gives them.
    std::vector<FigureCell> ShareCellsOfSums(const std::vector<int64_t>& sums, double denominator) const;

    // One cell per die as the die's own ratio: the die's sum of figureAt
    // over its sum of referenceAt, as a percentage; "/" for every die when
    // HasDies() is false. A die none of whose CPUs was counted has 0 / 0
    // and shows "nan%". A die's figure below 0 counts as 0. With
    // capAtReference a die's figure is held at its reference (a miss ratio
    // never above 100 %, as the TOTAL column).
    std::vector<FigureCell> RatioCells(const std::function<int64_t(size_t position)>& figureAt,
                                       const std::function<int64_t(size_t position)>& referenceAt,
                                       bool capAtReference = false) const;
    // The same from the die sums as Sums gives them.
    std::vector<FigureCell> RatioCellsOfSums(const std::vector<int64_t>& figures,
                                             const std::vector<int64_t>& references,
                                             bool capAtReference = false) const;

    // Whether the walk was made of this core list and topology: a report
    // keeps its walk for the run and makes it again only when one changed.
    bool Of(const std::vector<int>& cores, int dieCount, int corePerDie) const;

private:
    int m_dieCount;
    int m_corePerDie;
    bool m_anyCpu;
    std::vector<int> m_cores;
    // Each counted CPU once, in CPU order: its first position in the core
    // list and its die (below dieCount).
    struct Place {
        size_t position;
        size_t die;
    };
    std::vector<Place> m_places;
    std::vector<uint64_t> m_cpusPerDie;
};

#endif
