#include "ReportRegistry.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CacheDDRAccess.h"
#include "CacheTLBMissRatio.h"
#include "CollectorFixture.h"
#include "L1CL2CBandWidth.h"
#include "L3CMemBandWidth.h"
#include "PrefetchHits.h"
#include "TopDown.h"

namespace {

// The table is read by the command line (modes), the run (what to make, the
// privileges, the layout) and the data files (names): an entry out of step
// with the others would show a mode that makes nothing, or a tree drawn in
// the wrong column.
TEST(ReportRegistryTable, ModesAndReportsAgree)
{
    std::set<std::string> modes;
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        EXPECT_TRUE(modes.insert(mode.mode).second) << "mode listed twice: " << mode.mode;
        EXPECT_NE(std::string(mode.help).find(mode.mode), std::string::npos) << mode.mode;
    }
    std::set<std::string> parts;
    std::set<std::string> made;
    bool rightSeen = false;
    for (const ReportKind& report : ReportRegistry::Reports()) {
        EXPECT_EQ(modes.count(report.mode), 1u) << report.part << " is made by an unlisted mode";
        EXPECT_TRUE(parts.insert(report.part).second) << "part named twice: " << report.part;
        EXPECT_EQ(ReportRegistry::Find(report.part), &report);
        made.insert(report.mode);
        // The right column is laid out after every left one.
        if (report.column == ReportColumn::Right) {
            rightSeen = true;
        } else {
            EXPECT_FALSE(rightSeen) << report.part << " follows a right-column report";
        }
    }
    EXPECT_EQ(made, modes) << "every mode makes some report";
    EXPECT_EQ(ReportRegistry::Find("no-such-report"), nullptr);
}

class ReportRegistryCollectors : public CollectorFixture {};

// A collector made on its own (a test, a tool) still knows its report, so
// the data files name it and the run lays it out and opens it as the table
// says.
TEST_F(ReportRegistryCollectors, EachCollectorKnowsItsReport)
{
    UseMachine("q60-2s");
    struct Case {
        std::function<std::unique_ptr<Ostrum>()> make;
        const char* part;
        bool wholeMachine;
        ReportColumn column;
    };
    const Case cases[] = {
        {[] { return std::make_unique<L1CL2CBandWidth>(-1, "0-3", ParamMap{}); }, "l1-l2", false,
         ReportColumn::Left},
        {[] { return std::make_unique<L3CMemBandWidth>(-1, "0-3", ParamMap{}); }, "l3-ddr", true, ReportColumn::Left},
        {[] { return std::make_unique<CacheTLBMissRatio>(-1, "0-3", ParamMap{}); }, "cache-miss", false,
         ReportColumn::Left},
        {[] { return std::make_unique<CacheDDRAccess>(-1, "0-3", ParamMap{}); }, "access", false,
         ReportColumn::Left},
        {[] { return std::make_unique<PrefetchHits>(-1, "0-3", ParamMap{}); }, "prefetch", false,
         ReportColumn::Left},
        {[] { return std::make_unique<TopDown>(-1, "0-3", ParamMap{}); }, "topdown", false, ReportColumn::Right},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<Ostrum> collector = c.make();
        const ReportKind* kind = ReportRegistry::KindOf(collector.get());
        ASSERT_NE(kind, nullptr) << c.part;
        EXPECT_STREQ(kind->part, c.part);
        EXPECT_EQ(kind->wholeMachine, c.wholeMachine) << c.part;
        EXPECT_EQ(kind->column, c.column) << c.part;
    }
}

struct MakeCase {
    const char* machine;
    const char* mode;
    std::vector<std::string> parts;
};

class ReportRegistryMake : public CollectorFixture, public ::testing::WithParamInterface<MakeCase> {};

// One mode may make several reports; a mode the model has no report for
// makes nothing rather than a collector that would measure nothing.
TEST_P(ReportRegistryMake, MakesTheReportsOfTheModeTheModelHas)
{
    const MakeCase& c = GetParam();
    UseMachine(c.machine);
    LinuxOperate lop;
    const OstrumModel& model = OstrumModels::Of(lop.GetQuendarProcessor());
    ModeMap modes;
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        modes[mode.mode] = std::string(c.mode) == mode.mode;
    }
    std::vector<std::string> parts;
    for (Ostrum* collector : ReportRegistry::Make(model, modes, -1, "0-3", ParamMap{})) {
        parts.emplace_back(ReportRegistry::KindOf(collector)->part);
        delete collector;
    }
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(ReportRegistry::Measures(model, c.mode), !c.parts.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ReportRegistryMake,
                         ::testing::Values(MakeCase{"q60-2s", "bandwidth", {"l1-l2", "l3-ddr"}},
                                           MakeCase{"q60-2s", "prefetch", {"prefetch"}},
                                           MakeCase{"q60b-1s", "prefetch", {}},
                                           MakeCase{"q50", "access", {}},
                                           MakeCase{"q50", "topdown", {}},
                                           MakeCase{"q50", "cache-miss", {"cache-miss"}}),
                         [](const auto& info) {
                             std::string name = std::string(info.param.machine) + "_" + info.param.mode;
                             for (char& ch : name) {
                                 if (ch == '-') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
