#ifndef OSTRUM_RUN_DATA_CSV_H
#define OSTRUM_RUN_DATA_CSV_H

// perf_info.csv: the figures of every report in long form, one row per
// figure, RFC 4180 (a header line, CRLF line ends, fields quoted where they
// hold a comma, a quote or a line break):
//     period,start,report,row,column,value,unit
// period is the period number or "average"; column is "die<n>" (machine-wide
// die number), "total", "count" or "value"; value is the number as printed
// (without its "%"), empty where the report shows "/", "nan" or "inf".

#include <string>

#include "RunData.h"

class RunDataCsv {
public:
    RunDataCsv();

    void AddPeriod(const PeriodRecord& period);
    const std::string& Text() const { return m_text; }

    static std::string Field(const std::string& text);

private:
    std::string m_text;
};

#endif
