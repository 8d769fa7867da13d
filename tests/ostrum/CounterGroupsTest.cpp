/*
 * Tests how counter groups are planned: first CounterGroups::Plan on hand-built formulas, then the
 * plans of the collectors that ReportRegistry makes for each fixture machine's model. The plans
 * must keep every group within the model's counter count, put every formula into a single group
 * unless it is named as split, and put each event in one group except in the top-down tree. The
 * last test drives the simulated PMU. Each group's leader gets its own slice with its own rate,
 * and each shared event's count from OwnGroupCounts must match the rate of the formula's own
 * group.
 */
#include "CounterGroups.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "OstrumModel.h"
#include "ReportRegistry.h"
#include "TopDownBase.h"

namespace {

// Six distinct events that share their first member and differ only in the second.
const PerfEvent A{4, 1}, B{4, 2}, C{4, 3}, D{4, 4}, E{4, 5}, F{4, 6};

// counters is the total size of all groups, so an event held by two groups counts twice. events
// counts distinct events.
struct PlanCase {
    const char* name;
    std::vector<FormulaEvents> formulas;
    size_t capacity;
    std::vector<PerfEventVec> groups;
    std::vector<std::string> apart;
    size_t counters;
    size_t events;
    // The group each formula went into whole, -1 for none.
    std::vector<int> formulaGroup;
};

TEST(CounterGroupsPlan, PacksWholeFormulasAndSplitsOnlyThoseTooLarge)
{
    // In the shared-event case with capacity 3, r1 fills {A, B, C}. r2's {D, A} then needs a new
    // group that holds A again, so counters = 5 and events = 4. In the "big" case, five events
    // cannot fit in groups of 2. They are split into {C, D}, {E, F} and {A}, big is listed in
    // apart with group -1, and "next" {B} still reuses group 0.
    const PlanCase cases[] = {
        {"ratios packed in order", {{"r1", {A, B}}, {"r2", {C, D}}, {"r3", {E, F}}}, 4, {{A, B, C, D}, {E, F}}, {}, 6, 6, {0, 0, 1}},
        {"an event two formulas read is opened once in their group",
         {{"r1", {A, B}}, {"r2", {B, C}}, {"r3", {C, A}}},
         3,
         {{A, B, C}},
         {},
         3,
         3,
         {0, 0, 0}},
        {"a shared event costs a counter in every group that needs it",
         {{"r1", {A, B, C}}, {"r2", {D, A}}},
         3,
         {{A, B, C}, {D, A}},
         {},
         5,
         4,
         {0, 1}},
        {"a formula too large is split over groups of its own and named",
         {{"small", {A, B}}, {"big", {C, D, E, F, A}}, {"next", {B}}},
         2,
         {{A, B}, {C, D}, {E, F}, {A}},
         {"big"},
         7,
         6,
         {0, -1, 0}},
        {"an event named twice in one formula counts once", {{"r", {A, A, B}}}, 2, {{A, B}}, {}, 2, 2, {0}},
        {"a formula without events opens nothing", {{"none", {}}, {"r", {A}}}, 2, {{A}}, {}, 1, 1, {-1, 0}},
        {"no capacity: nothing grouped", {{"r", {A, B}}}, 0, {}, {}, 0, 0, {}},
    };
    for (const PlanCase& c : cases) {
        const CounterGroupPlan plan = CounterGroups::Plan(c.formulas, c.capacity);
        EXPECT_EQ(plan.groups, c.groups) << c.name;
        EXPECT_EQ(plan.apart, c.apart) << c.name;
        EXPECT_EQ(plan.counters, c.counters) << c.name;
        EXPECT_EQ(plan.events, c.events) << c.name;
        EXPECT_EQ(plan.formulaGroup, c.formulaGroup) << c.name;
    }
}

class CounterGroupsOfModels : public CollectorFixture {};

// On every model's machine, mode all grouped: no group is larger than the
// model's counters, every formula is counted in one group unless named as
// split, and every core event of a report is counted.
TEST_F(CounterGroupsOfModels, GroupsFitTheModelsCountersAndHoldWholeFormulas)
{
    // On each machine, every mode the model measures is turned on, and groupCounters is set to the
    // model's counter count so that the collectors plan groups.
    for (const char* machine : {"q50", "q60-2s", "q60b-1s", "q60c", "q60e-1s", "q60f"}) {
        UseMachine(machine);
        LinuxOperate lop;
        const OstrumModel& model = OstrumModels::Of(lop.GetQuendarProcessor());
        ASSERT_GT(model.counters, 0) << machine;
        ModeMap modes;
        for (const ModeKind& mode : ReportRegistry::Modes()) {
            modes[mode.mode] = ReportRegistry::Measures(model, mode.mode);
        }
        const ParamMap params = {{"groupCounters", std::to_string(model.counters)}};
        std::vector<std::unique_ptr<Ostrum>> made;
        // Make returns raw pointers. They are wrapped in unique_ptr so that every collector is
        // deleted when the machine's pass ends.
        for (Ostrum* collector : ReportRegistry::Make(model, modes, -1, "0-3", params)) {
            made.emplace_back(collector);
        }
        size_t grouped = 0;
        for (const std::unique_ptr<Ostrum>& collector : made) {
            collector->PlanGroups();
            const std::string where = std::string(machine) + " " + collector->Kind()->part;
            ASSERT_TRUE(collector->Grouped()) << where;
            const CounterGroupPlan& plan = collector->GroupPlan();
            for (const PerfEventVec& group : plan.groups) {
                EXPECT_LE(group.size(), static_cast<size_t>(model.counters)) << where;
                EXPECT_FALSE(group.empty()) << where;
            }
            for (const FormulaEvents& formula : collector->Formulas()) {
                PerfEventVec counted;
                // Only core events the collector opens are checked. Events listed in
                // m_uncoreCpuMask are left out, and so is any formula with nothing left or named
                // in apart.
                for (const PerfEvent& event : formula.events) {
                    if (collector->m_uncoreCpuMask.count(event) == 0 &&
                        std::find(collector->m_perfEvents.begin(), collector->m_perfEvents.end(), event) !=
                            collector->m_perfEvents.end()) {
                        counted.push_back(event);
                    }
                }
                if (counted.empty() || std::find(plan.apart.begin(), plan.apart.end(), formula.name) != plan.apart.end()) {
                    continue;
                }
                const bool together = std::any_of(plan.groups.begin(), plan.groups.end(), [&](const PerfEventVec& g) {
                    return std::all_of(counted.begin(), counted.end(), [&](const PerfEvent& e) {
                        return std::find(g.begin(), g.end(), e) != g.end();
                    });
                });
                EXPECT_TRUE(together) << where << ": " << formula.name;
            }
            // Only the top-down tree takes events that several groups hold
            // from a formula's own group: every other report's events are
            // held by one group each.
            if (dynamic_cast<TopDownBase*>(collector.get()) == nullptr) {
                std::map<PerfEvent, int> holders;
                for (const PerfEventVec& group : plan.groups) {
                    for (const PerfEvent& event : group) {
                        EXPECT_EQ(++holders[event], 1) << where << ": event 0x" << std::hex << event.second;
                    }
                }
            }
            grouped += plan.groups.size();
        }
        // Across all collectors at least one group must be planned, so the checks above are not
        // vacuous.
        EXPECT_GT(grouped, 0u) << machine;
    }
}

// A top-down formula takes the events other groups count too from its own
// group: each group's leader runs in a slice of its own, where the shared
// events count at a rate of that slice, so each formula's counts name the
// group it went into.
TEST_F(CounterGroupsOfModels, AFormulaTakesSharedEventsFromItsOwnGroup)
{
    // Two CPUs ("0-1") give the factor 2.0 in the expected counts below. The test needs a plan
    // with more than one group.
    UseMachine("q60-1s2d");
    LinuxOperate lop;
    const OstrumModel& model = OstrumModels::Of(lop.GetQuendarProcessor());
    ModeMap modes;
    modes["topdown"] = ReportRegistry::Measures(model, "topdown");
    const ParamMap params = {{"groupCounters", std::to_string(model.counters)}};
    std::vector<std::unique_ptr<Ostrum>> made;
    for (Ostrum* collector : ReportRegistry::Make(model, modes, -1, "0-1", params)) {
        made.emplace_back(collector);
    }
    ASSERT_EQ(made.size(), 1u);
    Ostrum& topDown = *made.front();
    topDown.PlanGroups();
    const CounterGroupPlan& plan = topDown.GroupPlan();
    ASSERT_GT(plan.groups.size(), 1u);

    // Slice g: the leader of group g alone runs (its share 1/groups); every
    // other event counts (g + 1) x 1e6 a second there.
    const size_t slices = plan.groups.size();
    std::string rules;
    std::string rates;
    for (size_t g = 0; g < slices; ++g) {
        // With three groups, rates is "1000000,2000000,3000000", so slice g counts at (g + 1) ×
        // 1e6 per second.
        rates += (g == 0 ? "" : ",") + std::to_string((g + 1) * 1000000);
    }
    std::set<PerfEvent> leaders;
    for (size_t g = 0; g < slices; ++g) {
        const PerfEvent leader = plan.groups[g][0];
        // Leaders must be distinct; otherwise two rules would name the same event with different
        // slices.
        ASSERT_TRUE(leaders.insert(leader).second) << "each group its own leader";
        char line[128];
        std::snprintf(line, sizeof(line), "%d 0x%x %s running=%.6f slice=%zu\n", leader.first, leader.second,
                      rates.c_str(), 1.0 / static_cast<double>(slices), g);
        rules += line;
    }
    // The closing "* *" rule gives every event that is not a leader the same per-slice rates.
    UseSimRules(rules + "* * " + rates + "\n");
    topDown.InitPerf(topDown.m_perfEvents);
    topDown.OpenPerf({});
    ASSERT_FALSE(topDown.Failed());
    topDown.StartPerf();
    usleep(50000);
    ASSERT_TRUE(topDown.ComputeRes(1));

    const std::vector<CountMap> own = topDown.OwnGroupCounts();
    ASSERT_EQ(own.size(), plan.formulaGroup.size());
    size_t shared = 0;
    for (size_t f = 0; f < own.size(); ++f) {
        for (const auto& [event, count] : own[f]) {
            ++shared;
            ASSERT_GE(plan.formulaGroup[f], 0);
            // Two CPUs over one second of the group's slice.
            const double expected = 2.0 * static_cast<double>(plan.formulaGroup[f] + 1) * 1e6;
            EXPECT_NEAR(static_cast<double>(count), expected, expected * 0.01)
                << "formula " << f << ", event 0x" << std::hex << event.second;
        }
    }
    // At least one shared event must turn up; otherwise the loop checks nothing.
    EXPECT_GT(shared, 0u) << "the top-down tree shares events between its groups";
}

}  // namespace
