#include "RunDataCsv.h"

#include <cstdio>

namespace {

// A die's column carries its number: "die0", "die1", ...
std::string ColumnName(const ReportFigure& figure)
{
    const std::string name = FigureColumnName(figure.column);
    return figure.column == FigureColumn::Die ? name + std::to_string(figure.die) : name;
}

}  // namespace

RunDataCsv::RunDataCsv() : m_text("period,start,report,row,column,value,unit\r\n") {}

std::string RunDataCsv::Field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

void RunDataCsv::AddPeriod(const PeriodRecord& period)
{
    const std::string number = period.index >= 0 ? std::to_string(period.index) : "average";
    const std::string start = Field(period.start);
    for (const ReportRecord& report : period.reports) {
        const std::string name = Field(report.report);
        for (const ReportFigure& figure : report.figures) {
            const FigureValue value = ValueOf(figure);
            m_text += number + "," + start + "," + name + "," + Field(figure.row) + "," + ColumnName(figure) + "," +
                      Field(value.numberText) + "," + Field(figure.unit) + "\r\n";
        }
    }
    if (period.cutShort) {
        // The period ended with the measured process: how long it lasted.
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.3f", period.cutShortSeconds);
        m_text += number + "," + start + ",Period,Cut short,value," + seconds + ",s\r\n";
    }
}
