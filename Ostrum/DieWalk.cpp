#include "DieWalk.h"

#include "FormulaRatio.h"

DieWalk::DieWalk(const std::vector<int>& cores, int dieCount, int corePerDie)
    : m_dieCount(dieCount), m_corePerDie(corePerDie), m_anyCpu(false)
{
    for (size_t position = 0; position < cores.size(); ++position) {
        if (cores[position] < 0) {
            m_anyCpu = true;
        }
        m_firstPosition.emplace(cores[position], position);
    }
}

bool DieWalk::HasDies() const
{
    return !m_anyCpu && m_corePerDie > 0 && m_dieCount > 0;
}

std::vector<int64_t> DieWalk::Sums(const std::function<int64_t(size_t position)>& figureAt) const
{
    std::vector<int64_t> sums;
    if (!HasDies()) {
        return sums;
    }
    sums.assign(static_cast<size_t>(m_dieCount), 0);
    for (const auto& [cpu, position] : m_firstPosition) {
        const int die = cpu / m_corePerDie;
        if (die < m_dieCount) {
            sums[static_cast<size_t>(die)] += figureAt(position);
        }
    }
    return sums;
}

std::vector<FigureCell> DieWalk::ShareCells(const std::function<int64_t(size_t position)>& figureAt,
                                            double denominator) const
{
    const std::vector<int64_t> sums = Sums(figureAt);
    std::vector<FigureCell> cells;
    for (int die = 0; die < m_dieCount; ++die) {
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
    const std::vector<int64_t> figures = Sums(figureAt);
    const std::vector<int64_t> references = Sums(referenceAt);
    std::vector<FigureCell> cells;
    for (int die = 0; die < m_dieCount; ++die) {
        if (figures.empty()) {
            cells.push_back(BlankCell());
            continue;
        }
        const size_t at = static_cast<size_t>(die);
        int64_t figure = FormulaRatio::NotBelowZero(figures[at]);
        if (capAtReference) {
            figure = FormulaRatio::HeldAt(figure, references[at]);
        }
        cells.push_back(PercentCell(static_cast<double>(figure), static_cast<double>(references[at])));
    }
    return cells;
}
