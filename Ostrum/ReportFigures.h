#ifndef OSTRUM_REPORT_FIGURES_H
#define OSTRUM_REPORT_FIGURES_H

// The figures of one collector's report, kept as the collector formats them:
// each cell's text exactly as it stands in the report, with the row and the
// column it stands in. The data files (JSON, CSV, page) are written from this
// table, so every value they hold is the one the report printed.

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

struct ReportFigure {
    std::string row;  // the row label, trimmed, inner runs of spaces made one, without its ':'
    FigureColumn column = FigureColumn::Value;
    int die = -1;      // for FigureColumn::Die
    int level = 0;     // depth in a top-down tree (0 elsewhere)
    std::string text;  // the cell as printed, without padding ("12.34", "45.00%", "nan%", "/")
    std::string unit;  // "MB/s", "%", "count", "instructions", "cycles", "instructions/cycle"
};

// A figure's text as a number, for the data files.
struct FigureValue {
    bool known = false;      // false: the report showed "/", "nan" or "inf"
    bool whole = false;      // digits only (a count): `integer` holds it exactly
    uint64_t integer = 0;
    double number = 0;
    std::string numberText;  // the number as printed without its "%"; empty when not known
    std::string reason;      // why there is no number
};

FigureValue ValueOf(const ReportFigure& figure);

class ReportFigures {
public:
    // Starts the report of a new period (or of the average): forgets the
    // previous figures.
    void Begin(const std::string& report);

    void Add(const std::string& label, FigureColumn column, int die, const std::string& text, const std::string& unit,
             int level = 0);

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
