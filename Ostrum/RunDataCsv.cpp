#include "RunDataCsv.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool NeedsQuotes(const std::string& text)
{
    return text.find_first_of(",\"\r\n") != std::string::npos;
}

// A field as Field gives it, appended: a period's rows are most of the file,
// written straight into it.
void AppendField(std::string& out, const std::string& text)
{
    if (!NeedsQuotes(text)) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

// A die's column carries its number: "die0", "die1", ...
std::string ColumnName(const ReportFigure& figure)
{
    const std::string name = FigureColumnName(figure.column);
    return figure.column == FigureColumn::Die ? name + std::to_string(figure.die) : name;
}

// A row after `lead` (its period, start and report, each followed by its
// comma): the figure's row, the column as given, the value and the unit.
void AppendRow(std::string& out, const std::string& lead, const ReportFigure& figure, const std::string& column,
               const std::string& value, const std::string& unit)
{
    out += lead;
    AppendField(out, figure.row);
    out += ',';
    out += column;
    out += ',';
    AppendField(out, value);
    out += ',';
    AppendField(out, unit);
    out += "\r\n";
}

std::string Row(const std::string& period, const std::string& start, const std::string& report,
                const ReportFigure& figure, const std::string& column, const std::string& value,
                const std::string& unit)
{
    std::string row;
    AppendRow(row, period + "," + start + "," + RunDataCsv::Field(report) + ",", figure, column, value, unit);
    return row;
}

// A number computed here rather than printed by a report: in plain decimals,
// as few as read back exactly.
std::string Number(double value)
{
    char text[400];
    for (int decimals = 0; decimals <= 17; ++decimals) {
        std::snprintf(text, sizeof(text), "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) {
            return text;
        }
    }
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

}  // namespace

RunDataCsv::RunDataCsv() : m_text("period,start,report,row,column,value,unit\r\n") {}

std::string RunDataCsv::Field(const std::string& text)
{
    std::string field;
    AppendField(field, text);
    return field;
}

void RunDataCsv::AddPeriod(const PeriodRecord& period)
{
    const std::string number = period.index >= 0 ? std::to_string(period.index) : "average";
    const std::string start = Field(period.start);
    // Why a report has no rows, once, before the period it first stands in.
    for (const ReportRecord& report : period.reports) {
        if (!report.notCounted.Empty() && m_notCountedNoted.insert(report.part).second) {
            std::string devices;
            for (const std::string& device : report.notCounted.devicesLookedFor) {
                devices += (devices.empty() ? "" : ", ") + device;
            }
            AddRunRow(period.start, report.report, "Not counted (" + report.part + ")",
                      report.notCounted.reason + " (devices looked for: " + devices + ")");
        }
    }
    for (const ReportRecord& report : period.reports) {
        const std::string lead = number + "," + start + "," + Field(report.report) + ",";
        for (const ReportFigure& figure : report.figures) {
            AppendRow(m_text, lead, figure, ColumnName(figure), ValueOf(figure).numberText, figure.unit);
            if (figure.column == FigureColumn::Die && !figure.dieRatio.empty()) {
                AppendRow(m_text, lead, figure, ColumnName(figure) + "_ratio", figure.dieRatioValue.numberText, "%");
            }
            for (const FigureFlag& flag : figure.flags) {
                AppendRow(m_text, lead, figure, "flag_" + flag.kind, Number(flag.percent), "%");
            }
        }
    }
    if (period.cutShort) {
        // The period ended with the measured process: how long it lasted.
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.3f", period.cutShortSeconds);
        m_text += number + "," + start + ",Period,Cut short,value," + seconds + ",s\r\n";
    }
}

std::string RunDataCsv::TakeRows()
{
    std::string rows;
    rows.swap(m_text);
    // The next period's rows take about as much room.
    m_text.reserve(rows.size());
    return rows;
}

void RunDataCsv::AddNote(const std::string& start, const std::string& row, const std::string& text)
{
    AddRunRow(start, "Run", row, text);
}

void RunDataCsv::AddRunRow(const std::string& start, const std::string& report, const std::string& row,
                           const std::string& text)
{
    m_text += "note," + Field(start) + "," + Field(report) + "," + Field(row) + ",value," + Field(text) + ",\r\n";
}

void RunDataCsv::SetSummary(const std::string& start, const PeriodSummary& summary)
{
    m_summary.clear();
    const std::string startField = Field(start);
    for (const char* which : {"mean", "min", "max"}) {
        const std::string kind = which;
        for (const ReportSummary& report : summary.Reports()) {
            for (const FigureSummary& entry : report.figures) {
                std::string value;
                if (entry.valued > 0) {
                    value = kind == "mean" ? Number(entry.Mean())
                                           : (kind == "min" ? entry.min.numberText : entry.max.numberText);
                }
                m_summary += Row(kind, startField, report.report, entry.figure, ColumnName(entry.figure), value,
                                 entry.figure.unit);
            }
        }
    }
}
