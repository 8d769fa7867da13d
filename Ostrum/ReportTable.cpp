#include "ReportTable.h"

#include <algorithm>
#include <map>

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
    if (!table.counted) {
        return std::string();
    }
    const TableLayout& layout = table.layout;
    const std::vector<ReportFigure>& figures = table.figures.Figures();

    // The rows in the order their first figure was recorded.
    std::vector<std::vector<const ReportFigure*>> rows;
    std::map<std::string, size_t> rowOf;
    for (const ReportFigure& figure : figures) {
        if (figure.column != FigureColumn::Value) {
            const auto found = rowOf.emplace(figure.label, rows.size());
            if (!found.second) {
                rows[found.first->second].push_back(&figure);
                continue;
            }
        }
        rows.push_back({&figure});
    }

    std::string text = table.head;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<const ReportFigure*>& row = rows[r];
        const std::string& label = row.front()->label;
        if (std::find(layout.blankBefore.begin(), layout.blankBefore.end(), r) != layout.blankBefore.end()) {
            text += "\n";
        }
        const std::string indent(static_cast<size_t>(row.front()->level) * 8, ' ');
        text += Text::Pad(indent + label, layout.labelWidth, Text::Align::Left, ' ');
        for (const ReportFigure* figure : row) {
            if (figure->column == FigureColumn::Die) {
                text += Text::Pad(figure->cell, layout.dieWidth, Text::Align::Center, ' ') + "|";
            }
        }
        for (const TableColumn& column : layout.columns) {
            const auto figure = std::find_if(row.begin(), row.end(),
                                             [&](const ReportFigure* f) { return f->column == column.column; });
            const std::string cell = figure == row.end() ? std::string() : (*figure)->cell;
            text += Text::Pad(cell + column.suffix, column.width, AlignOf(column.align), ' ') + column.after;
        }
        text += "\n";
        if (Listed(layout.blankAfter, label)) {
            text += "\n";
        }
    }
    return text + table.foot;
}

}  // namespace ReportTablePrinter
