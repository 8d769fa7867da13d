#ifndef OSTRUM_REPORT_FIGURES_H
#define OSTRUM_REPORT_FIGURES_H

// The figures of one collector's report: each cell as a number with its unit
// and its text exactly as it stands in the report, with the row and the
// column it stands in. A report makes the number and the text of a cell
// together, once (FigureCell); the data files (JSON, CSV, summary, page) read
// the numbers and never the text, and the number of a cell is the value as
// printed, so every value they hold is the one the report showed.

#include <cstdint>
#include <string>
#include <vector>

// Which column of a row a figure stands in.
enum class FigureColumn {
    Die,    // one die's column (machine-wide die index)
    Total,  // the TOTAL column: the whole counted set
    Count,  // the raw count column beside a share (Hits, Counts)
    Value,  // a row with a single value (top-down)
};

// The column's name in the data files: "die", "total", "count", "value".
const char* FigureColumnName(FigureColumn column);

// Something a figure's printed cell does not show, which the data files
// and the page give beside it: a top-down line whose children add up to more
// than it, or whose value left the 0-100 % range.
struct FigureFlag {
    std::string kind;    // "children_exceed", "above_100", "below_0"
    std::string reason;  // one sentence for the reader
    double percent = 0;  // the number behind it: the children's sum, or the value before the clamp, in %
};

// A figure's number, as the data files hold it.
struct FigureValue {
    bool known = false;      // false: the report showed "/", "nan" or "inf"
    bool whole = false;      // a count: `integer` holds it exactly
    uint64_t integer = 0;
    double number = 0;
    std::string numberText;  // the number as printed without its suffix ("%"); empty when not known
    std::string reason;      // why there is no number
};

// One cell as a report computes it: the text printed and the number it
// shows, made together.
struct FigureCell {
    std::string text;   // as printed, before padding
    FigureValue value;  // the printed value (rounded as printed); its reason is filled in where it is placed
};

// `value` in fixed notation with `decimals` decimals, then `suffix`; a NaN
// reads "nan" (its sign bit differs between processors), an infinity "inf"
// or "-inf". The cell's number is the value rounded as printed.
FigureCell FixedCell(double value, int decimals, const std::string& suffix = std::string());
// printf's "%.*f" of `value`, cut to its first `kept` characters (as a
// buffer of kept + 1 bytes holds it); a NaN prints as printf prints it.
std::string FixedText(double value, int decimals, size_t kept);
// value / total * 100 with two decimals and "%": "inf%" or "nan%" for a zero total.
FigureCell PercentCell(double value, double total);
// A count, printed in full.
FigureCell CountCell(uint64_t count);
// A cell with nothing computed: "/".
FigureCell BlankCell();

struct ReportFigure {
    std::string row;  // the row label, trimmed, inner runs of spaces made one, without its ':'
    std::string label;  // the row label as the report prints it
    std::string cell;   // the cell as the report prints it, before its padding
    FigureColumn column = FigureColumn::Value;
    int die = -1;      // for FigureColumn::Die
    int level = 0;     // depth in a top-down tree (0 elsewhere)
    std::string text;  // the cell as printed, without padding ("12.34", "45.00%", "nan%", "/")
    std::string unit;  // "MB/s", "%", "count", "instructions", "cycles", "instructions/cycle"
    // A die cell that shows the die's part of the TOTAL ratio (its count over
    // the reference of every measured CPU): the die's own ratio (its count
    // over its own reference), formatted as the cell would be. Empty for die
    // cells that are the die's own figure (bandwidth).
    std::string dieRatio;
    FigureValue value;          // the number of `text`
    FigureValue dieRatioValue;  // the number of `dieRatio`
    std::vector<FigureFlag> flags;
};

// The number of a figure, as the data files hold it.
inline const FigureValue& ValueOf(const ReportFigure& figure) { return figure.value; }

// How many bytes a figure's unit counts: 1048576 for "MB/s" (the reports'
// megabyte is 2^20 bytes); 0 for a unit that is not a quantity of bytes.
uint64_t UnitBytes(const std::string& unit);

// A die share's own-ratio figure: the same cell with the die's own ratio as
// its text.
ReportFigure OwnRatioOf(const ReportFigure& share);

class ReportFigures {
public:
    // Starts the report of a new period (or of the average): forgets the
    // previous figures.
    void Begin(const std::string& report);

    void Add(const std::string& label, FigureColumn column, int die, const FigureCell& cell, const std::string& unit,
             int level = 0);

    // A die cell that is the die's share of the TOTAL ratio, with the die's
    // own ratio beside it.
    void AddDieShare(const std::string& label, int die, const FigureCell& share, const FigureCell& ownRatio);

    // Flags the figure at position `index` (see FigureFlag).
    void Flag(size_t index, const FigureFlag& flag);

    // Moves the figures recorded from position `first` on ahead of the
    // earlier ones (a report whose parts are formatted out of print order).
    void MoveToFront(size_t first);

    const std::string& Report() const { return m_report; }
    const std::vector<ReportFigure>& Figures() const { return m_figures; }

    // "L1 Cache  BW :" -> "L1 Cache BW"; "        Front-End Latency:" -> "Front-End Latency".
    static std::string RowName(const std::string& label);
    // The text of a cell without the padding the report put around it.
    static std::string Trim(const std::string& text);

private:
    std::string m_report;
    std::vector<ReportFigure> m_figures;
};

#endif
