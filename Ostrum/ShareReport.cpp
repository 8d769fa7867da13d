#include "ShareReport.h"

#include <utility>

#include "CounterSet.h"

uint64_t ShareCounts::at(size_t name, size_t position) const
{
    if (name >= perPosition.size() || perPosition[name] == nullptr) {
        return 0;
    }
    const std::vector<uint64_t>& counts = *perPosition[name];
    return position < counts.size() ? counts[position] : 0;
}

ShareCounts ShareCounts::Of(const CounterSet& counters, const std::vector<std::optional<PerfEvent>>& events)
{
    // Each name's counts are looked up once: a report reads them for every
    // CPU of every row.
    ShareCounts counts;
    counts.isCounted.reserve(events.size());
    counts.totals.reserve(events.size());
    counts.perPosition.reserve(events.size());
    for (const std::optional<PerfEvent>& event : events) {
        counts.isCounted.push_back(event.has_value());
        // As the reports show it: held at its bound where it has one.
        counts.totals.push_back(event ? counters.Count(*event) : 0);
        counts.perPosition.push_back(event ? &counters.CpuCounts(*event) : nullptr);
    }
    return counts;
}

std::map<std::string, std::string> ShareCells::Texts(bool withCount) const
{
    std::map<std::string, std::string> texts;
    WriteTexts(texts, withCount);
    return texts;
}

void ShareCells::WriteTexts(std::map<std::string, std::string>& texts, bool withCount) const
{
    for (size_t die = 0; die < dies.size(); ++die) {
        texts["die" + std::to_string(die)] = dies[die].text;
    }
    texts["system"] = total.text;
    if (withCount) {
        texts["counts"] = count.text;
    }
}

void ShareCells::Blank(std::map<std::string, std::string>& texts, const std::map<std::string, std::string>& blank)
{
    // One walk over both: a key of the blank gets its text back, a count the
    // blank has not goes; any other difference makes the map anew.
    auto key = blank.begin();
    for (auto text = texts.begin(); text != texts.end();) {
        if (key != blank.end() && text->first == key->first) {
            if (text->second != key->second) {
                text->second = key->second;
            }
            ++text;
            ++key;
        } else if (text->first == "counts" && blank.count("counts") == 0) {
            text = texts.erase(text);
        } else {
            texts = blank;
            return;
        }
    }
    if (key != blank.end()) {
        texts = blank;
    }
}

ShareReport::ShareReport(const ShareTable& table, ShareStyle style)
    : m_style(std::move(style)), m_names(table.names)
{
    for (const ShareRowText& row : table.rows) {
        m_rows.push_back({row.label, FormulaRatio(row.share, m_names, table.sums), row.optional, row.blankAfter, {}});
        m_rows.back().hitsRead = m_rows.back().share.Hits().NamesRead();
    }
}

bool ShareReport::Shown(const Row& row, const ShareCounts& counts) const
{
    if (!row.optional) {
        return true;
    }
    for (size_t name : row.hitsRead) {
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

class ShareReport::DieCounts {
public:
    DieCounts(const ShareCounts& counts, const DieWalk& walk) : m_counts(counts), m_walk(walk) {}

    // The sums of names[name] per die (empty when the walk has no dies).
    const std::vector<uint64_t>& Of(size_t name)
    {
        if (name >= m_sums.size()) {
            m_sums.resize(name + 1);
            m_made.resize(name + 1, false);
        }
        if (!m_made[name]) {
            const std::vector<uint64_t>* perPosition =
                name < m_counts.perPosition.size() ? m_counts.perPosition[name] : nullptr;
            m_sums[name] = m_walk.Sums(perPosition != nullptr ? *perPosition : kNone);
            m_made[name] = true;
        }
        return m_sums[name];
    }

    // A side of a share per die: its terms over the dies' sums, its constant
    // once per counted CPU, as if the side were summed CPU by CPU; read as
    // signed (a difference may fall below 0). Empty when the walk has no dies.
    std::vector<int64_t> SideSums(const TopDownFormula::WholeSum& side)
    {
        std::vector<int64_t> sides;
        if (!m_walk.HasDies()) {
            return sides;
        }
        const std::vector<uint64_t>& cpus = m_walk.CpusPerDie();
        std::vector<uint64_t> sums(cpus.size());
        for (size_t die = 0; die < cpus.size(); ++die) {
            sums[die] = side.constant * cpus[die];
        }
        for (const TopDownFormula::WholeTerm& term : side.terms) {
            const std::vector<uint64_t>& counts = Of(term.name);
            for (size_t die = 0; die < sums.size() && die < counts.size(); ++die) {
                sums[die] += term.coefficient * counts[die];
            }
        }
        sides.assign(sums.begin(), sums.end());
        return sides;
    }

private:
    static const std::vector<uint64_t> kNone;

    const ShareCounts& m_counts;
    const DieWalk& m_walk;
    std::vector<std::vector<uint64_t>> m_sums;
    std::vector<bool> m_made;
};

const std::vector<uint64_t> ShareReport::DieCounts::kNone;

std::vector<ShareCells> ShareReport::Compute(const ShareCounts& counts, const DieWalk& walk) const
{
    // A name read by several rows is summed per die once.
    DieCounts dies(counts, walk);
    std::vector<ShareCells> rows;
    rows.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        if (Shown(row, counts)) {
            rows.push_back(Compute(row, counts, walk, dies));
        }
    }
    return rows;
}

ShareCells ShareReport::Compute(const Row& row, const ShareCounts& counts, const DieWalk& walk) const
{
    DieCounts dies(counts, walk);
    return Compute(row, counts, walk, dies);
}

namespace {

std::function<int64_t(size_t position)> PerPosition(const std::function<int64_t(int position)>& sideAt)
{
    return [&sideAt](size_t position) { return sideAt(static_cast<int>(position)); };
}

}  // namespace

ShareCells ShareReport::Compute(const Row& row, const ShareCounts& counts, const DieWalk& walk, DieCounts& dies) const
{
    // Each side is a sum of counts: the dies' sums of each count make the
    // side of each die, the totals that of the counted set.
    const TopDownFormula::WholeSum& hits = row.share.Hits().Terms();
    const TopDownFormula::WholeSum& of = row.share.Of().Terms();
    const std::vector<int64_t> hitsDies = dies.SideSums(hits);
    const std::vector<int64_t> ofDies = dies.SideSums(of);
    ShareCells cells = CellsOfSums(static_cast<int64_t>(hits.Of(counts.totals)), hitsDies,
                                   FormulaRatio::NotBelowZero(static_cast<int64_t>(of.Of(counts.totals))), walk,
                                   m_style.heldAtReference);
    cells.key = row.label;
    cells.label = row.label + m_style.labelEnd;
    cells.blankAfter = row.blankAfter;
    cells.ownRatios = walk.RatioCellsOfSums(hitsDies, ofDies, m_style.heldAtReference);
    return cells;
}

ShareCells ShareReport::Cells(const std::function<int64_t(int position)>& hitsAt, int64_t of, const DieWalk& walk,
                              bool heldAtReference)
{
    return CellsOfSums(hitsAt(-1), walk.Sums(PerPosition(hitsAt)), of, walk, heldAtReference);
}

ShareCells ShareReport::CellsOfSums(int64_t hitsTotal, const std::vector<int64_t>& hitsDies, int64_t of,
                                    const DieWalk& walk, bool heldAtReference)
{
    int64_t hits = FormulaRatio::NotBelowZero(hitsTotal);
    if (heldAtReference) {
        hits = FormulaRatio::HeldAt(hits, of);
    }
    ShareCells cells;
    // A die's part is its hits as counted; only the TOTAL and the own ratios
    // are held at their reference.
    cells.dies = walk.ShareCellsOfSums(hitsDies, static_cast<double>(of));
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
