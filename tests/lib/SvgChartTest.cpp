/*
 * Checks the chart and page builders by rendering to a string and probing the result. Chart markup
 * is never compared whole: substrings are counted, attribute values and tick texts are pulled out
 * with regexes, and bar coordinates are compared as numbers. Periods builds a line chart with one
 * numbered x label per period and a fixed title and unit, so each test states only its series. The
 * value-axis ticks, the short number form, escaping and UTF-8 repair of text, and the page shell
 * are checked from what they visibly produce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "HtmlText.h"
#include "SvgChart.h"

namespace {

// Counts non-overlapping occurrences, since each search resumes after the end of the last match:
// "aa" in "aaa" is found at 0, the next search starts at 2 and finds nothing, so the count is 1.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

std::vector<std::string> TickTexts(const std::string& svg)
{
    // Value ticks are the right-aligned texts left of the plot.
    static const std::regex tick("text-anchor=\"end\">([^<]*)</text>");
    std::vector<std::string> out;
    // Collects group 1 of each match in the order it appears in the markup, so the expected tick
    // lists read in the renderer's drawing order; the regex is static and compiled once.
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

LineChartData Periods(std::vector<ChartSeries> series, size_t n)
{
    LineChartData chart;
    chart.title = "L1D bandwidth";
    chart.unit = "MB/s";
    // The label count is given apart from the series, so an empty series list can still have
    // periods and no series has to match the label count.
    for (size_t i = 0; i < n; ++i) {
        chart.xLabels.push_back(std::to_string(i));
    }
    chart.series = std::move(series);
    return chart;
}

TEST(SvgChartTest, OnePointPerFiniteValueAndGapsBreakTheLine)
{
    // data-points counts the x labels, not the values: each series holds one NaN or infinity, so 5
    // periods and 2 series draw 4 + 4 = 8 points.
    const std::string svg = RenderLineChart(
        Periods({{"die 0", {1, 2, NAN, 4, 5}}, {"total", {3, INFINITY, 3, 3, 3}}}, 5));
    EXPECT_NE(svg.find("data-points=\"5\""), std::string::npos);
    EXPECT_NE(svg.find("data-series=\"2\""), std::string::npos);
    EXPECT_EQ(Count(svg, "<circle class=\"point\""), 8u);
    EXPECT_EQ(Count(svg, "<g class=\"series\""), 2u);
}

TEST(SvgChartTest, PathPiecesFollowTheGaps)
{
    // The finite runs are [1], [2, 3] and [4]: each run opens with one move and each further point
    // adds one line, giving 3 moves and 1 line, and the two NaNs in a row open no empty piece.
    const std::string svg = RenderLineChart(Periods({{"a", {1, NAN, 2, 3, NAN, NAN, 4}}}, 7));
    const std::regex path("<path d=\"([^\"]*)\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, path));
    const std::string d = m[1];
    EXPECT_EQ(Count(d, "M"), 3u) << d;
    EXPECT_EQ(Count(d, "L"), 1u) << d;
}

TEST(SvgChartTest, ValueAxisHasRoundTicksHoldingEveryValue)
{
    struct Case {
        std::vector<double> values;
        bool fromZero;
        std::vector<std::string> ticks;
    };
    // Ticks are round steps covering every value, starting at zero when fromZero is set: 12..13
    // from zero gets 0..15 in fives, a lone value 7 gets 0..8, and all zeros still get a span of
    // 0..1; thousands use the short form ChartNumber gives.
    const std::vector<Case> cases = {
        {{0, 87}, true, {"0", "20", "40", "60", "80", "100"}},
        {{12, 13}, true, {"0", "5", "10", "15"}},
        {{0.31, 0.62}, false, {"0.3", "0.4", "0.5", "0.6", "0.7"}},
        {{-3, 2}, true, {"-3", "-2", "-1", "0", "1", "2"}},
        {{1500, 4200}, true, {"0", "1k", "2k", "3k", "4k", "5k"}},
        {{7, 7}, true, {"0", "2", "4", "6", "8"}},
        {{0, 0}, true, {"0", "0.2", "0.4", "0.6", "0.8", "1"}},
    };
    for (const Case& c : cases) {
        LineChartData chart = Periods({{"s", c.values}}, c.values.size());
        chart.fromZero = c.fromZero;
        EXPECT_EQ(TickTexts(RenderLineChart(chart)), c.ticks) << c.values.front() << ".." << c.values.back();
    }
}

TEST(SvgChartTest, NamesAndTitlesAreEscaped)
{
    LineChartData chart = Periods({{"<script>alert(1)</script>", {1}}}, 1);
    chart.title = "a \"quoted\" & <b>title</b>";
    // The title must come out in the data-title attribute with quotes, ampersands and angle
    // brackets all escaped, and the series name may appear only in escaped form.
    const std::string svg = RenderLineChart(chart);
    EXPECT_EQ(svg.find("<script>"), std::string::npos);
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
    EXPECT_NE(svg.find("&lt;script&gt;"), std::string::npos);
    EXPECT_NE(svg.find("data-title=\"a &quot;quoted&quot; &amp; &lt;b&gt;title&lt;/b&gt;\""), std::string::npos);
}

TEST(SvgChartTest, LongSeriesDropMarkersButKeepTheirCount)
{
    // One past the marker limit drops every circle, yet data-points still reports all n periods
    // and the line is still a single path.
    const size_t n = kChartMarkerLimit + 1;
    const std::string svg = RenderLineChart(Periods({{"cpu", std::vector<double>(n, 50)}}, n));
    EXPECT_EQ(Count(svg, "<circle"), 0u);
    EXPECT_NE(svg.find("data-points=\"" + std::to_string(n) + "\""), std::string::npos);
    EXPECT_EQ(Count(svg, "<path"), 1u);
}

TEST(SvgChartTest, NothingToDrawSaysSo)
{
    // No series at all and a series of only NaNs both count as nothing to draw: the figure is
    // still closed, but it holds no svg element, only the no-data text.
    for (const LineChartData& chart : {Periods({}, 0), Periods({{"s", {NAN, NAN}}}, 2)}) {
        const std::string svg = RenderLineChart(chart);
        EXPECT_NE(svg.find("no data"), std::string::npos);
        EXPECT_EQ(svg.find("<svg"), std::string::npos);
        EXPECT_NE(svg.find("</figure>"), std::string::npos);
    }
}

TEST(SvgChartTest, BarsOnePerSeriesAndCategoryFromTheZeroLine)
{
    BarChartData chart;
    chart.title = "numa_miss";
    chart.categories = {"node0", "node1", "node2"};
    chart.series = {{"before", {10, 20, NAN}}, {"after", {-5, 40, 30}}};
    const std::string svg = RenderBarChart(chart);
    // Six values with one NaN: the NaN gets no bar, which leaves 5, while data-points counts the 3
    // categories.
    EXPECT_EQ(Count(svg, "<rect class=\"bar\""), 5u);
    EXPECT_NE(svg.find("data-points=\"3\""), std::string::npos);
    // The negative bar ends at zero; the positive ones start there.
    const std::regex rect("<rect class=\"bar\" x=\"([0-9.]+)\"[^>]* width=\"([0-9.]+)\"");
    // The regex accepts only unsigned decimal x and width, so bars run along x with their left
    // edge in x. Matches come in drawing order: node0 before, node0 after, node1 before, node1
    // after, node2 after.
    std::vector<std::pair<double, double>> bars;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
        bars.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    ASSERT_EQ(bars.size(), 5u);
    const double zero = bars[0].first;  // node0 before: 10, starts at zero
    // The 0.11 margin absorbs rounding in the printed coordinates.
    EXPECT_NEAR(bars[1].first + bars[1].second, zero, 0.11);  // node0 after: -5
    EXPECT_NEAR(bars[2].first, zero, 0.11);
    EXPECT_GT(bars[3].second, bars[2].second);  // 40 is longer than 20
}

TEST(SvgChartTest, ChartNumbers)
{
    // Values from a thousand, a million and a billion up take k, M and G with trailing zeros
    // dropped; 999 stays plain, the sign is kept, and NaN and infinity are spelled in lowercase.
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0"}, {0.25, "0.25"}, {1500, "1.5k"}, {-1500, "-1.5k"}, {2e6, "2M"},
        {3.5e9, "3.5G"}, {999, "999"}, {NAN, "nan"}, {INFINITY, "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChartNumber(c.first), c.second) << c.first;
    }
}

TEST(HtmlTextTest, EscapeAndPage)
{
    EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
    // A control byte such as 0x01 is replaced by the replacement-character reference rather than
    // passed through or dropped.
    EXPECT_EQ(HtmlEscape(std::string("x\x01y", 3)), "x&#xFFFD;y");
    // The page stays UTF-8: well-formed sequences pass, every other byte
    // above 0x7F is replaced.
    const std::vector<std::pair<std::string, std::string>> bytes = {
        {"h\xC3\xB6st \xE2\x89\xA0 \xF0\x9F\x94\xA5", "h\xC3\xB6st \xE2\x89\xA0 \xF0\x9F\x94\xA5"},
        {"Latin-1 \xF6", "Latin-1 &#xFFFD;"},
        {"cut \xE2\x89", "cut &#xFFFD;&#xFFFD;"},
        {"overlong \xC0\xAF", "overlong &#xFFFD;&#xFFFD;"},
        {"surrogate \xED\xA0\x80", "surrogate &#xFFFD;&#xFFFD;&#xFFFD;"},
        {"beyond \xF4\x90\x80\x80", "beyond &#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"},
        {"lone \x80<", "lone &#xFFFD;&lt;"},
    };
    for (const auto& b : bytes) {
        EXPECT_EQ(HtmlEscape(b.first), b.second) << b.first;
        // Text bound for a file that is not a page (a picture) is made
        // valid UTF-8 the same way, with nothing else changed.
        std::string valid = b.second;
        // Turns each replacement reference back into the raw bytes written in its place; the
        // search restarts from the beginning each time, and the loop still ends because each pass
        // removes the match it found.
        for (size_t at = valid.find("&#xFFFD;"); at != std::string::npos; at = valid.find("&#xFFFD;")) {
            valid.replace(at, 8, "\xEF\xBF\xBD");
        }
        // Only the first escaped angle bracket is undone, which is enough because the last case
        // holds the only one; ValidUtf8 leaves markup characters alone.
        const size_t lt = valid.find("&lt;");
        if (lt != std::string::npos) {
            valid.replace(lt, 4, "<");
        }
        EXPECT_EQ(ValidUtf8(b.first), valid) << b.first;
    }
    const std::string page = HtmlPage("run <1>", "<p>body</p>");
    // rfind from position 0 can only match at the very start, so this checks that the page begins
    // with the doctype.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<title>run &lt;1&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<p>body</p>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);  // nothing fetched from elsewhere
    // A page's own rules follow the shared style, in the head.
    const std::string styled = HtmlPage("run", "<p>body</p>", "ul.tree{list-style:none}");
    const size_t rule = styled.find("ul.tree{list-style:none}</style>");
    ASSERT_NE(rule, std::string::npos) << styled;
    EXPECT_LT(rule, styled.find("</head>"));
}

}  // namespace
