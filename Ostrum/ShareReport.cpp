#include "ShareReport.h"

#include <memory>
#include <utility>

#include "CounterSet.h"

ShareCounts ShareCounts::Of(const CounterSet& counters, std::vector<std::optional<PerfEvent>> events)
{
    // Each name's counts are looked up once: a report reads them for every
    // CPU of every row.
    struct Names {
        std::vector<bool> counted;
        std::vector<uint64_t> totals;
        std::vector<const std::vector<uint64_t>*> perCpu;
    };
    const auto names = std::make_shared<Names>();
    for (const std::optional<PerfEvent>& event : events) {
        names->counted.push_back(event.has_value());
        // As the reports show it: held at its bound where it has one.
        names->totals.push_back(event ? counters.Count(*event) : 0);
        names->perCpu.push_back(event ? &counters.CpuCounts(*event) : nullptr);
    }
    ShareCounts counts;
    counts.counted = [names](size_t name) { return name < names->counted.size() && names->counted[name]; };
    counts.total = [names](size_t name) -> uint64_t {
        return name < names->totals.size() ? names->totals[name] : 0;
    };
    counts.at = [names](size_t name, size_t position) -> uint64_t {
        if (name >= names->perCpu.size() || names->perCpu[name] == nullptr) {
            return 0;
        }
        const std::vector<uint64_t>& perCpu = *names->perCpu[name];
        return position < perCpu.size() ? perCpu[position] : 0;
    };
    return counts;
}

std::map<std::string, std::string> ShareCells::Texts(bool withCount) const
{
    std::map<std::string, std::string> texts;
    for (size_t die = 0; die < dies.size(); ++die) {
        texts["die" + std::to_string(die)] = dies[die].text;
    }
    texts["system"] = total.text;
    if (withCount) {
        texts["counts"] = count.text;
    }
    return texts;
}

ShareReport::ShareReport(const ShareTable& table, ShareStyle style)
    : m_style(std::move(style)), m_names(table.names)
{
    for (const ShareRowText& row : table.rows) {
        m_rows.push_back({row.label, FormulaRatio(row.share, m_names, table.sums), row.optional, row.blankAfter});
    }
}

bool ShareReport::Shown(const Row& row, const ShareCounts& counts) const
{
    if (!row.optional) {
        return true;
    }
    for (size_t name : row.share.Hits().NamesRead()) {
        if (!counts.counted(name)) {
            return false;
        }
    }
    return true;
}

std::vector<FormulaEvents> ShareReport::Formulas(
    const std::function<std::optional<PerfEvent>(size_t name)>& eventOf) const
{
    std::vector<FormulaEvents> formulas;
    for (const Row& row : m_rows) {
        FormulaEvents formula{ReportFigures::RowName(row.label + m_style.labelEnd), {}};
        for (const TopDownFormula* side : {&row.share.Hits(), &row.share.Of()}) {
            for (size_t name : side->NamesRead()) {
                if (const std::optional<PerfEvent> event = eventOf(name)) {
                    formula.events.push_back(*event);
                }
            }
        }
        formulas.push_back(std::move(formula));
    }
    return formulas;
}

std::vector<ShareCells> ShareReport::Compute(const ShareCounts& counts, const DieWalk& walk) const
{
    std::vector<ShareCells> rows;
    for (const Row& row : m_rows) {
        if (Shown(row, counts)) {
            rows.push_back(Compute(row, counts, walk));
        }
    }
    return rows;
}

namespace {

// A side of a share read at a position of the core list, or at -1 over the
// counted set; its 64-bit sum read as signed (a difference may fall below 0).
std::function<int64_t(int position)> SideAt(const TopDownFormula& side, const ShareCounts& counts)
{
    return [&side, &counts](int position) {
        return static_cast<int64_t>(side.EvaluateWhole([&](size_t name) {
            return position < 0 ? counts.total(name) : counts.at(name, static_cast<size_t>(position));
        }));
    };
}

std::function<int64_t(size_t position)> PerPosition(const std::function<int64_t(int position)>& sideAt)
{
    return [&sideAt](size_t position) { return sideAt(static_cast<int>(position)); };
}

}  // namespace

ShareCells ShareReport::Compute(const Row& row, const ShareCounts& counts, const DieWalk& walk) const
{
    const std::function<int64_t(int)> hitsAt = SideAt(row.share.Hits(), counts);
    const std::function<int64_t(int)> ofAt = SideAt(row.share.Of(), counts);
    ShareCells cells = Cells(hitsAt, FormulaRatio::NotBelowZero(ofAt(-1)), walk, m_style.heldAtReference);
    cells.key = row.label;
    cells.label = row.label + m_style.labelEnd;
    cells.blankAfter = row.blankAfter;
    cells.ownRatios = walk.RatioCells(PerPosition(hitsAt), PerPosition(ofAt), m_style.heldAtReference);
    return cells;
}

ShareCells ShareReport::Cells(const std::function<int64_t(int position)>& hitsAt, int64_t of, const DieWalk& walk,
                              bool heldAtReference)
{
    int64_t hits = FormulaRatio::NotBelowZero(hitsAt(-1));
    if (heldAtReference) {
        hits = FormulaRatio::HeldAt(hits, of);
    }
    ShareCells cells;
    // A die's part is its hits as counted; only the TOTAL and the own ratios
    // are held at their reference.
    cells.dies = walk.ShareCells(PerPosition(hitsAt), static_cast<double>(of));
    cells.total = PercentCell(static_cast<double>(hits), static_cast<double>(of));
    cells.count = CountCell(static_cast<uint64_t>(hits));
    cells.quotient = FormulaRatio::Quotient(static_cast<double>(hits), static_cast<double>(of));
    return cells;
}

TableLayout ShareReport::Record(const std::vector<ShareCells>& rows, ReportFigures& figures) const
{
    bool countColumn = false;
    for (const TableColumn& column : m_style.columns) {
        countColumn = countColumn || column.column == FigureColumn::Count;
    }
    TableLayout layout;
    layout.labelWidth = m_style.labelWidth;
    layout.dieWidth = m_style.cellWidth;
    layout.columns = m_style.columns;
    for (const ShareCells& row : rows) {
        for (size_t die = 0; die < row.dies.size(); ++die) {
            figures.AddDieShare(row.label, static_cast<int>(die), row.dies[die],
                                die < row.ownRatios.size() ? row.ownRatios[die] : BlankCell());
        }
        figures.Add(row.label, FigureColumn::Total, -1, row.total, "%");
        if (countColumn) {
            figures.Add(row.label, FigureColumn::Count, -1, row.count, "count");
        }
        if (row.blankAfter) {
            layout.blankAfter.push_back(row.label);
        }
    }
    return layout;
}
