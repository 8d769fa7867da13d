#ifndef OSTRUM_SHARE_REPORT_H
#define OSTRUM_SHARE_REPORT_H

// The reports whose rows are shares (cache and TLB miss ratios, access
// locality, prefetch hit rates): each row a sum of counts over a sum of
// counts, "hits / of" (models/common/*.json), shown
//   - per die as the die's part of the TOTAL: the hits counted on the die's
//     CPUs over the `of` of every counted CPU, so the die cells of a row add
//     up to its TOTAL;
//   - in TOTAL, for the whole counted set;
//   - as the raw count of the hits, where the report has a count column;
// and, beside each die's part in the data files, the die's own ratio (its
// hits over its own `of`). Every cell is made once as a FigureCell, its
// number and its printed text together.
//
// One engine serves the three reports: the rows are data, so a new row in
// a report's description is computed, printed and recorded like the others.
// The arithmetic rules are FormulaRatio's: a sum below zero is no count,
// the division is not guarded (a zero `of` shows inf or nan).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CounterGroups.h"
#include "DieWalk.h"
#include "FormulaRatio.h"
#include "OstrumTypes.h"
#include "ReportFigures.h"
#include "ReportTable.h"

class CounterSet;

// A row as a report's description gives it.
struct ShareRowText {
    std::string label;
    std::string share;       // "hits / of"
    bool optional = false;   // shown only where every event its hits read is counted
    bool blankAfter = false; // an empty line follows the row
};

// A report's rows as data: the rows, the event names their shares read and
// the named sums they may read in braces.
struct ShareTable {
    std::vector<ShareRowText> rows;
    FormulaNames names;
    FormulaSums sums;
};

// How a report shows its rows.
struct ShareStyle {
    std::string labelEnd;          // printed after each row's label (" :")
    bool heldAtReference = false;  // the hits never above their `of` (misses and references)
    int labelWidth = 0;
    int cellWidth = 0;             // a die cell
    // After the die cells: the TOTAL, and the count where the report shows it.
    std::vector<TableColumn> columns;
};

// The period's counts of the names a report reads, by position of the name.
struct ShareCounts {
    // Whether the machine counts the name at all.
    std::vector<bool> isCounted;
    // Its count over the counted set.
    std::vector<uint64_t> totals;
    // Its counts by position of the core list (none: 0 everywhere); they
    // belong to the counters, which outlive the period's report.
    std::vector<const std::vector<uint64_t>*> perPosition;

    // Whether the machine counts names[name] at all.
    bool counted(size_t name) const { return name < isCounted.size() && isCounted[name]; }
    // The count of names[name] over the counted set.
    uint64_t total(size_t name) const { return name < totals.size() ? totals[name] : 0; }
    // Its count on one position of the core list (0 past the list).
    uint64_t at(size_t name, size_t position) const;

    // The counts of a collector's counters: events[k] counts names[k]; a name
    // without an event (one the model does not count) reads 0.
    static ShareCounts Of(const CounterSet& counters, const std::vector<std::optional<PerfEvent>>& events);
};

// One row as computed for a period.
struct ShareCells {
    std::string key;    // the row's label as described
    std::string label;  // as printed (with the style's end)
    bool blankAfter = false;
    std::vector<FigureCell> dies;       // each die's part of the TOTAL
    std::vector<FigureCell> ownRatios;  // each die's own ratio (empty where not computed)
    FigureCell total;
    FigureCell count;                   // the hits of the counted set
    double quotient = 0;                // hits / of of the counted set, unrounded

    // The texts as a report's result maps hold them: "die0", "die1", ...,
    // "system", and "counts" with withCount.
    std::map<std::string, std::string> Texts(bool withCount) const;
    // The same texts written into `texts`, over what it holds under those keys.
    void WriteTexts(std::map<std::string, std::string>& texts, bool withCount) const;
    // `texts` made equal to `blank` (a report's cells before a period: every
    // key "/"). A report does it every period to maps that hold those keys
    // already, and perhaps "counts": their texts are set back in place.
    static void Blank(std::map<std::string, std::string>& texts, const std::map<std::string, std::string>& blank);
};

class ShareReport {
public:
    struct Row {
        std::string label;
        FormulaRatio share;
        bool optional;
        bool blankAfter;
        // The names the hits read, each once.
        std::vector<size_t> hitsRead;
    };

    // Throws std::invalid_argument on a share that does not parse; the
    // build refuses such descriptions (models/generate.py), so a running
    // program never sees one.
    ShareReport(const ShareTable& table, ShareStyle style);

    const std::vector<Row>& Rows() const { return m_rows; }
    const FormulaNames& Names() const { return m_names; }
    const ShareStyle& Style() const { return m_style; }

    // Whether the report shows the row: always, or for an optional row when
    // every event its hits read is counted.
    bool Shown(const Row& row, const ShareCounts& counts) const;

    // Each row with the events its share reads (hits and of), named as the
    // data files name the row; eventOf(k) is the event counting names[k]
    // (none: a name the model does not count).
    std::vector<FormulaEvents> Formulas(const std::function<std::optional<PerfEvent>(size_t name)>& eventOf) const;

    // Every row shown, in report order.
    std::vector<ShareCells> Compute(const ShareCounts& counts, const DieWalk& walk) const;
    // One row.
    ShareCells Compute(const Row& row, const ShareCounts& counts, const DieWalk& walk) const;

    // The die parts, the TOTAL and the count of a share whose hits are read
    // at a position of the core list (-1: the counted set) over `of` counts
    // of the counted set; no own ratios.
    static ShareCells Cells(const std::function<int64_t(int position)>& hitsAt, int64_t of, const DieWalk& walk,
                            bool heldAtReference);

    // Records the rows as the report's figures (each die's part with its own
    // ratio, the TOTAL, the count where the style has a count column) and
    // returns the table's layout.
    TableLayout Record(const std::vector<ShareCells>& rows, ReportFigures& figures) const;

private:
    // Each name's counts summed per die, made once a period as a row first
    // needs them.
    class DieCounts;

    ShareCells Compute(const Row& row, const ShareCounts& counts, const DieWalk& walk, DieCounts& dies) const;
    // Cells from the hits of the counted set and of each die (Sums).
    static ShareCells CellsOfSums(int64_t hitsTotal, const std::vector<int64_t>& hitsDies, int64_t of,
                                  const DieWalk& walk, bool heldAtReference);

    ShareStyle m_style;
    FormulaNames m_names;
    std::vector<Row> m_rows;
};

#endif
