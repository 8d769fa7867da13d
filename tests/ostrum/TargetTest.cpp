#include "Target.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectorFixture.h"
#include "L1CL2CBandWidth.h"
#include "L3CMemBandWidth.h"

namespace {

class TargetTest : public CollectorFixture {};

TEST_F(TargetTest, ResolvesTheCpusOnceEachAndTheWholeMachineForNoPid)
{
    UseMachine("q60-2s");
    const Target all = Target::Resolve(-1, "-1", "");
    EXPECT_EQ(all.owner, -1);
    // Every online CPU of the description (two of its 96 are offline).
    EXPECT_EQ(all.cpuList, "0-92,94");
    EXPECT_EQ(all.cpus.size(), 94u);
    EXPECT_FALSE(all.anyCpu);
    const Target some = Target::Resolve(-1, "3,1,3", "");
    EXPECT_EQ(some.cpus, (CoreList{3, 1}));
}

// Collectors made while the run's target stands take it rather than resolve
// it again; one made for another CPU option, or outside the scope, resolves
// its own; the uncore report keeps the CPU its PMU designates.
TEST_F(TargetTest, CollectorsTakeTheRunsTarget)
{
    UseMachine("q60-2s");
    Target run = Target::Resolve(-1, "0-3", "");
    // A target no lookup would give: only a collector that took it has it.
    run.cpus = {2, 3};
    run.cpuList = "2-3";
    {
        const TargetScope scope(run, "0-3", "");
        L1CL2CBandWidth taken(-1, "0-3", {});
        EXPECT_EQ(taken.m_cpuIntVec, (CoreList{2, 3}));
        EXPECT_EQ(taken.m_cpuStr, "2-3");
        L1CL2CBandWidth other(-1, "0-1", {});
        EXPECT_EQ(other.m_cpuIntVec, (CoreList{0, 1}));
        L3CMemBandWidth uncore(-1, "0-3", {});
        EXPECT_EQ(uncore.m_cpuIntVec, (CoreList{0}));
    }
    L1CL2CBandWidth alone(-1, "0-3", {});
    EXPECT_EQ(alone.m_cpuIntVec, (CoreList{0, 1, 2, 3}));
}

}  // namespace
