#ifndef OSTRUM_REPORT_TABLE_H
#define OSTRUM_REPORT_TABLE_H

// One report of one period as a value: its cells (the figures, each with its
// row, column, text and unit, which the data files record) and how they are
// laid out as the report's text. Every report is printed by Print below.
//
// A row is the figures that share a label, in the order the first of them
// was recorded (a single-value figure, as a top-down line, is a row of its
// own): the label, left-aligned (indented eight spaces per level), the die
// cells in the order recorded, each centred and closed by "|", then the
// columns the layout names after the dies, then a line break.

#include <string>
#include <vector>

#include "ReportFigures.h"

// A column after the dies: which figure of the row fills it and how.
struct TableColumn {
    FigureColumn column = FigureColumn::Total;
    int width = 0;                 // 0: the text as it is
    std::string align = "center";  // "center" or "left"
    std::string suffix;            // after the text, inside the cell (" MB/s")
    std::string after;             // after the cell ("|", "|  ")
};

struct TableLayout {
    int labelWidth = 0;
    int dieWidth = 0;
    std::vector<TableColumn> columns;
    // Labels (as recorded) whose row is followed by an empty line.
    std::vector<std::string> blankAfter;
    // Rows (counted from 0) preceded by an empty line.
    std::vector<size_t> blankBefore;
};

struct ReportTable {
    std::string head;  // the lines above the rows: title, heading rows, notes
    TableLayout layout;
    ReportFigures figures;
    std::string foot;  // the lines below the rows
    // False when nothing was counted yet: the report is then empty.
    bool counted = true;
};

namespace ReportTablePrinter {

// The report's text.
std::string Print(const ReportTable& table);
// The same with `figures` standing for the table's own.
std::string Print(const ReportTable& table, const ReportFigures& figures);

}  // namespace ReportTablePrinter

#endif
