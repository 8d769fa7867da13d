#include "ReportRegistry.h"

#include <functional>
#include <iterator>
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
#include "OstrumModel.h"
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

// The table hands each collector it makes its row: the data files name the
// report by it, and the run lays it out and opens it as the row says. The
// collector of each row is the class of that report.
TEST_F(ReportRegistryCollectors, EachCollectorMadeKnowsItsRow)
{
    UseMachine("q60-2s");
    struct Case {
        std::function<bool(const Ostrum*)> isClass;
        const char* part;
        bool wholeMachine;
        ReportColumn column;
    };
    const Case cases[] = {
        {[](const Ostrum* c) { return dynamic_cast<const L1CL2CBandWidth*>(c) != nullptr; }, "l1-l2", false,
         ReportColumn::Left},
        {[](const Ostrum* c) { return dynamic_cast<const L3CMemBandWidth*>(c) != nullptr; }, "l3-ddr", true,
         ReportColumn::Left},
        {[](const Ostrum* c) { return dynamic_cast<const CacheTLBMissRatio*>(c) != nullptr; }, "cache-miss", false,
         ReportColumn::Left},
        {[](const Ostrum* c) { return dynamic_cast<const CacheDDRAccess*>(c) != nullptr; }, "access", false,
         ReportColumn::Left},
        {[](const Ostrum* c) { return dynamic_cast<const PrefetchHits*>(c) != nullptr; }, "prefetch", false,
         ReportColumn::Left},
        {[](const Ostrum* c) { return dynamic_cast<const TopDownBase*>(c) != nullptr; }, "topdown", false,
         ReportColumn::Right},
    };
    LinuxOperate lop;
    ModeMap modes;
    for (const ModeKind& mode : ReportRegistry::Modes()) {
        modes[mode.mode] = true;
    }
    std::vector<std::unique_ptr<Ostrum>> made;
    for (Ostrum* collector : ReportRegistry::Make(OstrumModels::Of(lop.GetQuendarProcessor()), modes, -1, "0-3", {})) {
        made.emplace_back(collector);
    }
    ASSERT_EQ(made.size(), std::size(cases));
    for (size_t i = 0; i < made.size(); ++i) {
        const Case& c = cases[i];
        const ReportKind* kind = made[i]->Kind();
        ASSERT_NE(kind, nullptr) << c.part;
        EXPECT_STREQ(kind->part, c.part);
        EXPECT_TRUE(c.isClass(made[i].get())) << c.part;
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
        parts.emplace_back(collector->Kind()->part);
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
