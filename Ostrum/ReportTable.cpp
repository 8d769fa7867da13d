/*
 * Turns a ReportTable into text. Print first groups the figures into rows by label, then writes
 * the head, each row's label, its die cells and the layout's columns, and finally the foot. Each
 * column's alignment comes from its name, and an unknown name centres it.
 */
#include "ReportTable.h"

#include <algorithm>
#include <utility>

#include "Text.h"

namespace {

Text::Align AlignOf(const std::string& name)
{
    return Text::AlignNamed(name).value_or(Text::Align::Center);
}

bool Listed(const std::vector<std::string>& labels, const std::string& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

}  // namespace

namespace ReportTablePrinter {

std::string Print(const ReportTable& table)
{
    return Print(table, table.figures);
}

std::string Print(const ReportTable& table, const ReportFigures& shown)
{
    // A table with nothing counted yet prints as nothing, not even its head.
    if (!table.counted) {
        return std::string();
    }
    const TableLayout& layout = table.layout;
    const std::vector<ReportFigure>& figures = shown.Figures();

    // The rows in the order their first figure was recorded. A row's figures
    // mostly follow one another, so the row last added to is tried first.
    std::vector<std::vector<const ReportFigure*>> rows;
    // Pairs each non-Value row's label, pointing into the shown figures, with its row index. Value
    // figures are never listed, so each of them starts its own row even when labels repeat.
    std::vector<std::pair<const std::string*, size_t>> rowOf;
    size_t lastRow = 0;
    for (const ReportFigure& figure : figures) {
        if (figure.column != FigureColumn::Value) {
            size_t row = rows.size();
            // The last row is checked first; rowOf is searched only when that label differs. For
            // example, labels A, A, B, A give rows [A, A, A] and [B], with the last A found
            // through rowOf.
            if (!rows.empty() && rows[lastRow].front()->column != FigureColumn::Value &&
                rows[lastRow].front()->label == figure.label) {
                row = lastRow;
            } else {
                for (const auto& [label, index] : rowOf) {
                    if (*label == figure.label) {
                        row = index;
                        break;
                    }
                }
            }
            // row is still rows.size() when no existing row matched; otherwise the figure joins
            // that row.
            if (row < rows.size()) {
                rows[row].push_back(&figure);
                lastRow = row;
                continue;
            }
            rowOf.emplace_back(&figure.label, rows.size());
            lastRow = rows.size();
        }
        // Reached by a new label or by any Value figure: it opens a row of its own.
        rows.push_back({&figure});
    }

    std::vector<Text::Align> aligns;
    for (const TableColumn& column : layout.columns) {
        aligns.push_back(AlignOf(column.align));
    }
    const std::string noCell;
    std::string text;
    // Only an estimate of the size; the string grows past it when cells are wider.
    text.reserve(table.head.size() + table.foot.size() +
                 rows.size() * static_cast<size_t>(std::max(layout.labelWidth, 0) + 2) +
                 figures.size() * static_cast<size_t>(std::max(layout.dieWidth, 0) + 8));
    text += table.head;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<const ReportFigure*>& row = rows[r];
        const std::string& label = row.front()->label;
        // blankBefore counts rows as grouped here, not figures.
        if (std::find(layout.blankBefore.begin(), layout.blankBefore.end(), r) != layout.blankBefore.end()) {
            text += '\n';
        }
        // The indent is taken out of the label width: at level 2 there are 16 spaces, then the
        // label padded to labelWidth - 16. A negative level counts as 0.
        const size_t indent = static_cast<size_t>(std::max(row.front()->level, 0)) * 8;
        text.append(indent, ' ');
        Text::AppendPadded(text, label, layout.labelWidth - static_cast<int>(indent), Text::Align::Left, ' ');
        for (const ReportFigure* figure : row) {
            if (figure->column == FigureColumn::Die) {
                Text::AppendPadded(text, figure->cell, layout.dieWidth, Text::Align::Center, ' ');
                text += '|';
            }
        }
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            const TableColumn& column = layout.columns[c];
            // The first figure of the row with that column fills it. A row without one gets an
            // empty padded cell, which keeps the later columns aligned.
            const auto figure = std::find_if(row.begin(), row.end(),
                                             [&](const ReportFigure* f) { return f->column == column.column; });
            const std::string& cell = figure == row.end() ? noCell : (*figure)->cell;
            if (column.suffix.empty()) {
                Text::AppendPadded(text, cell, column.width, aligns[c], ' ');
            } else {
                Text::AppendPadded(text, cell + column.suffix, column.width, aligns[c], ' ');
            }
            text += column.after;
        }
        text += '\n';
        // Matches the label as recorded, so every row with a listed label, including repeated
        // Value rows, is followed by an empty line.
        if (Listed(layout.blankAfter, label)) {
            text += '\n';
        }
    }
    text += table.foot;
    return text;
}

}  // namespace ReportTablePrinter
