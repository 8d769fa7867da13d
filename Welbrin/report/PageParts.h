#ifndef WELBRIN_PAGE_PARTS_H
#define WELBRIN_PAGE_PARTS_H

// Pieces of the run page and the comparison page: sections, tables, notes,
// charts from sample tables, flame graphs by relative reference, and the
// headline figures both pages show.

#include <string>
#include <vector>

#include "RunData.h"
#include "RunScope.h"
#include "SvgChart.h"

namespace PageParts {

std::string Section(const std::string& id, const std::string& title, const std::string& body);
std::string Note(const std::string& text);
// `cells` are HTML already; a cell starting with "\x01" is a number (right-aligned).
std::string Table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                  const std::string& attributes = "");
std::string NumberCell(double value, int decimals = 2);
std::string FormatNumber(double value, int decimals = 2);
// A tool's output as preformatted text, folded away, for the system tools
// whose text is shown rather than parsed.
std::string RawText(const std::string& summary, const ToolText& text, size_t maxLines = 200);

// One line per series of `table` (all of them, or those named), titled.
LineChartData ChartOf(const std::string& title, const std::string& unit, const SampleTable& table,
                      const std::vector<std::string>& names = {}, const std::string& suffix = "");
// Adds the series of `table` to `chart` with `suffix` after each name.
void AddSeries(LineChartData& chart, const SampleTable& table, const std::string& suffix);
// The sum over all series per sample (NaN where none had a value).
std::vector<double> SumOver(const SampleTable& table);

// A path as a URL path: every byte outside the unreserved set and '/' as %XX.
std::string UrlPath(const std::string& path);
// The relative URL from directory `fromDir` to `to` (both absolute), ending
// with '/' when `to` is a directory prefix.
std::string RelativeUrl(const std::string& fromDir, const std::string& to);
// The flame graph embedded from its own file, `prefix` before its name.
std::string FlameGraph(const FlameGraphFile& graph, const std::string& prefix);
// The same, under what its task said: a graph whose task found no data is
// not drawn (flamegraph.pl's picture of nothing says nothing), the task's
// words stand in its place.
std::string FlameGraphOfTask(const FlameGraphFile& graph, const ReportTask* task, const std::string& prefix);

// The style class of a task outcome.
std::string OutcomeClass(const std::string& outcome);
// What a task said of its figures, for the top of its section: the tool's
// words when it found no data, and the task's notes. Empty for none.
std::string TaskSaying(const ReportTask* task);

// One line on why derived ratios show "/" (the events perf had no count
// for, and what perf said of them); empty when every ratio is known.
std::string PerfRatioNote(const PerfStatData& perf);

struct Headline {
    std::string name;
    std::string unit;
    double value;  // NaN when the run does not tell
    // What the figure depends on besides the load (ScopeAspect): runs that
    // differ in it do not compare on this figure.
    unsigned scope = 0;
    // The result file the figure is read from, as the run directory names it.
    std::string file = "";
    // The per-second values a mean summarises, for its spread over the run
    // (a change inside that spread is noise); empty for a single count.
    std::vector<double> samples = {};
};
std::vector<Headline> HeadlineFigures(const RunData& run);

}  // namespace PageParts

#endif
