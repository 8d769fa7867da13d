/*
 * Builds one table per core list and topology, then uses it to fold per-position figures into
 * per-die sums and to turn those sums into percentage cells. The constructor records each counted
 * CPU once, with its earliest core-list position and its die. Both Sums overloads walk that table.
 * The cell builders take sums already made, so a caller can sum once and reuse the result for both
 * share and ratio cells.
 */
#include "DieWalk.h"

#include <algorithm>
#include <utility>

#include "FormulaRatio.h"

DieWalk::DieWalk(const std::vector<int>& cores, int dieCount, int corePerDie)
    : m_dieCount(dieCount), m_corePerDie(corePerDie), m_anyCpu(false), m_cores(cores)
{
    // A single negative entry means counting follows threads, so HasDies() turns false and
    // m_places stays empty.
    for (const int cpu : cores) {
        if (cpu < 0) {
            m_anyCpu = true;
        }
    }
    if (!HasDies()) {
        return;
    }
    // Each CPU in CPU order with its first position in the core list: the
    // positions sorted by CPU, a CPU's earliest first.
    std::vector<std::pair<int, size_t>> byCpu;
    byCpu.reserve(cores.size());
    for (size_t position = 0; position < cores.size(); ++position) {
        byCpu.emplace_back(cores[position], position);
    }
    // Pairs sort by CPU, then by position, so repeats of a CPU sit together with the earliest
    // position first. For example, cores 5,1,5 give (1,1),(5,0),(5,2), and the test below keeps
    // only (1,1) and (5,0).
    std::sort(byCpu.begin(), byCpu.end());
    m_cpusPerDie.assign(static_cast<size_t>(m_dieCount), 0);
    for (size_t k = 0; k < byCpu.size(); ++k) {
        const auto [cpu, position] = byCpu[k];
        if (k > 0 && byCpu[k - 1].first == cpu) {
            continue;
        }
        // Integer division picks the die: with corePerDie 8, CPU 13 falls on die 1. A CPU whose
        // die is dieCount or above is left out of every sum and every count.
        const int die = cpu / m_corePerDie;
        if (die < m_dieCount) {
            m_places.push_back({position, static_cast<size_t>(die)});
            ++m_cpusPerDie[static_cast<size_t>(die)];
        }
    }
}

bool DieWalk::HasDies() const
{
    return !m_anyCpu && m_corePerDie > 0 && m_dieCount > 0;
}

bool DieWalk::Of(const std::vector<int>& cores, int dieCount, int corePerDie) const
{
    return dieCount == m_dieCount && corePerDie == m_corePerDie && cores == m_cores;
}

std::vector<int64_t> DieWalk::Sums(const std::function<int64_t(size_t position)>& figureAt) const
{
    std::vector<int64_t> sums;
    if (!HasDies()) {
        return sums;
    }
    // Summed as unsigned: a sum of differences wraps around as the counts do.
    std::vector<uint64_t> wrapped(static_cast<size_t>(m_dieCount), 0);
    for (const Place& place : m_places) {
        // Negative differences are added as unsigned values. Reading the wrapped total back as
        // signed at the assign then gives the true signed sum, as long as it fits in int64.
        wrapped[place.die] += static_cast<uint64_t>(figureAt(place.position));
    }
    sums.assign(wrapped.begin(), wrapped.end());
    return sums;
}

std::vector<uint64_t> DieWalk::Sums(const std::vector<uint64_t>& perPosition) const
{
    std::vector<uint64_t> sums;
    if (!HasDies()) {
        return sums;
    }
    sums.assign(static_cast<size_t>(m_dieCount), 0);
    for (const Place& place : m_places) {
        if (place.position < perPosition.size()) {
            sums[place.die] += perPosition[place.position];
        }
    }
    return sums;
}

std::vector<FigureCell> DieWalk::ShareCells(const std::function<int64_t(size_t position)>& figureAt,
                                            double denominator) const
{
    return ShareCellsOfSums(Sums(figureAt), denominator);
}

std::vector<FigureCell> DieWalk::ShareCellsOfSums(const std::vector<int64_t>& sums, double denominator) const
{
    std::vector<FigureCell> cells;
    cells.reserve(static_cast<size_t>(std::max(m_dieCount, 0)));
    for (int die = 0; die < m_dieCount; ++die) {
        // Empty sums mean no dies, so each of the dieCount columns still gets a blank cell and the
        // report keeps its width.
        cells.push_back(sums.empty() ? BlankCell()
                                     : PercentCell(static_cast<double>(FormulaRatio::NotBelowZero(
                                                       sums[static_cast<size_t>(die)])),
                                                   denominator));
    }
    return cells;
}

std::vector<FigureCell> DieWalk::RatioCells(const std::function<int64_t(size_t position)>& figureAt,
                                            const std::function<int64_t(size_t position)>& referenceAt,
                                            bool capAtReference) const
{
    return RatioCellsOfSums(Sums(figureAt), Sums(referenceAt), capAtReference);
}

std::vector<FigureCell> DieWalk::RatioCellsOfSums(const std::vector<int64_t>& figures,
                                                  const std::vector<int64_t>& references,
                                                  bool capAtReference) const
{
    std::vector<FigureCell> cells;
    cells.reserve(static_cast<size_t>(std::max(m_dieCount, 0)));
    for (int die = 0; die < m_dieCount; ++die) {
        if (figures.empty()) {
            cells.push_back(BlankCell());
            continue;
        }
        const size_t at = static_cast<size_t>(die);
        int64_t figure = FormulaRatio::NotBelowZero(figures[at]);
        // A reference missing for a die counts as 0, so that die's percentage has a zero
        // denominator.
        const int64_t reference = at < references.size() ? references[at] : 0;
        if (capAtReference) {
            // The cap is applied after negatives are clamped to 0, so the capped figure is never
            // below zero either.
            figure = FormulaRatio::HeldAt(figure, reference);
        }
        cells.push_back(PercentCell(static_cast<double>(figure), static_cast<double>(reference)));
    }
    return cells;
}
