#ifndef OSTRUM_RUN_DATA_CSV_H
#define OSTRUM_RUN_DATA_CSV_H

// perf_info.csv: the figures of every report in long form, one row per
// figure, RFC 4180 (a header line, CRLF line ends, fields quoted where they
// hold a comma, a quote or a line break):
//     period,start,report,row,column,value,unit
// period is the period number or "average"; column is "die<n>" (machine-wide
// die number), "total", "count" or "value"; value is the number as printed
// (without its "%"), empty where the report shows "/", "nan" or "inf".
//
// Beside the printed figures, rows of their own: "die<n>_ratio" after a die
// cell that is the die's part of the TOTAL ratio (the die's own ratio);
// "flag_<kind>" after a top-down line that is flagged (the number behind the
// flag, in %); and after the periods the rows of periods "mean", "min" and
// "max", every printed figure over the periods printed. A report that
// counted nothing on the machine has one "note" row, before the first
// period it appears in: row "Not counted (<part>)", value its reason and
// the devices it looked for.

#include <set>
#include <string>

#include "PeriodSummary.h"
#include "RunData.h"

class RunDataCsv {
public:
    RunDataCsv();

    void AddPeriod(const PeriodRecord& period);
    // The mean, minimum and maximum rows, replacing the previous ones; start
    // is the run's start.
    void SetSummary(const std::string& start, const PeriodSummary& summary);
    std::string Text() const { return m_text + m_summary; }
    // The rows added since the last call (the header first), handed over to
    // be appended to the file and forgotten here, so a long run keeps no
    // period in memory twice.
    std::string TakeRows();
    // The mean, minimum and maximum rows as last set.
    const std::string& SummaryRows() const { return m_summary; }
    // A row of the run rather than of a figure ("note" in the period
    // column): a line the run printed about the figures as a whole.
    void AddNote(const std::string& start, const std::string& row, const std::string& text);

    static std::string Field(const std::string& text);

private:
    void AddRunRow(const std::string& start, const std::string& report, const std::string& row,
                   const std::string& text);

    std::string m_text;
    std::string m_summary;
    std::set<std::string> m_notCountedNoted;  // the parts whose reason has its note
};

#endif
