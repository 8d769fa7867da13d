// The data files hold what the reports printed: on every described machine,
// in every report its model has, each figure's number, formatted with as
// many decimals as its printed text, gives that text, and a figure printed
// without a number ("/", "nan", "inf") has none, with a reason.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "OstrumModel.h"
#include "ReportRegistry.h"

namespace {

// The digits of a printed cell without its "%", and how many decimals it has.
std::string Digits(const std::string& text, int& decimals)
{
    std::string digits = text;
    if (!digits.empty() && digits.back() == '%') {
        digits.pop_back();
    }
    const size_t point = digits.find('.');
    decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
    return digits;
}

void ExpectNumberPrintsAsText(const FigureValue& value, const std::string& text, const std::string& where)
{
    int decimals = 0;
    const std::string digits = Digits(text, decimals);
    if (!value.known) {
        EXPECT_TRUE(digits == "/" || digits.find("nan") != std::string::npos ||
                    digits.find("inf") != std::string::npos)
            << where << ": '" << text << "' has no number";
        EXPECT_FALSE(value.reason.empty()) << where;
        return;
    }
    EXPECT_EQ(value.numberText, digits) << where;
    if (value.whole) {
        EXPECT_EQ(std::to_string(value.integer), digits) << where;
        return;
    }
    char again[64];
    std::snprintf(again, sizeof(again), "%.*f", decimals, value.number);
    EXPECT_EQ(again, digits) << where << ": " << value.number;
}

class FigureNumbers : public CollectorFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(FigureNumbers, EveryFiguresNumberPrintsAsItsText)
{
    UseMachine(GetParam());
    LinuxOperate lop;
    ModeMap modes;
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        modes[mode.mode] = true;
    }
    std::vector<std::unique_ptr<Ostrum>> reports;
    for (Ostrum* made : ReportRegistry::Make(OstrumModels::Of(lop.GetQuendarProcessor()), modes, -1, "-1", {})) {
        reports.emplace_back(made);
    }
    ASSERT_FALSE(reports.empty());
    size_t figures = 0;
    for (const std::unique_ptr<Ostrum>& report : reports) {
        PrepareCounts(*report);
        // Rates that differ by event and CPU, and some events that count
        // nothing, so ratios fall between printed values and some are 0/0.
        FeedPeriod(
            *report,
            [](PerfEvent event, int cpu) {
                return event.second % 7 == 0 ? 0.0 : 1000.0 * (event.second % 13 + 1) + 37.0 * cpu + 0.3;
            },
            3, 0.7);
        report->GetPrintStr(report->m_perfEvents, 3);
        for (const ReportFigure& figure : report->Figures().Figures()) {
            const std::string where = std::string(GetParam()) + " " + report->Kind()->part + " " + figure.row + " " +
                                      FigureColumnName(figure.column) + std::to_string(figure.die);
            ExpectNumberPrintsAsText(figure.value, figure.text, where);
            if (!figure.dieRatio.empty()) {
                ExpectNumberPrintsAsText(figure.dieRatioValue, figure.dieRatio, where + " own ratio");
            }
            ++figures;
        }
    }
    EXPECT_GT(figures, 10u);
}

INSTANTIATE_TEST_SUITE_P(Machines, FigureNumbers,
                         ::testing::Values("q60-2s", "q60-1s2d", "q60b-1s", "q60c", "q60e-1s", "q60f", "q50", "q60-128",
                                           "other"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
