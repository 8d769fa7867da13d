#include "RunDataCsv.h"

namespace {

std::string ColumnName(const ReportFigure& figure)
{
    switch (figure.column) {
    case FigureColumn::Die:
        return "die" + std::to_string(figure.die);
    case FigureColumn::Total:
        return "total";
    case FigureColumn::Count:
        return "count";
    case FigureColumn::Value:
        break;
    }
    return "value";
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
}
