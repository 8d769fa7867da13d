#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "TargetLookup.h"

namespace {

// Beyond the kernel's largest pid (4194304), so never a live process.
constexpr int kMissing = 4194304 + 7;

// Ostrum measures nothing without its target: each lookup that finds
// nothing ends the run with status 1 after the library's reason.
TEST(TargetLookupDeathTest, NothingFoundEndsTheRunWithTheReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::function<void()> lookup;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {[] { LinuxOperate lop; TargetLookup::OwnerOf(lop, kMissing); }, "pid or tid: 4194311 is not found"},
        {[] { LinuxOperate lop; TargetLookup::CommandOf(lop, kMissing); }, "pid or tid: 4194311 is not found"},
        {[] { LinuxOperate lop; TargetLookup::ThreadsOf(lop, kMissing, ""); }, "pid: 4194311 is not found on system"},
        {[] { LinuxOperate lop; TargetLookup::ThreadsOf(lop, ::getpid(), "(unclosed"); },
         "invalid thread keyword expression"},
        {[] { LinuxOperate lop; TargetLookup::CpusOf(lop, "4-2"); }, "invalid CPU list \"4-2\""},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(c.lookup(), ::testing::ExitedWithCode(1), c.reason) << c.reason;
    }
}

TEST(TargetLookupTest, FoundTargetsAreAnswered)
{
    LinuxOperate lop;
    EXPECT_EQ(TargetLookup::OwnerOf(lop, ::getpid()), ::getpid());
    EXPECT_EQ(TargetLookup::OwnerOf(lop, -1), -1);
    EXPECT_EQ(TargetLookup::ThreadsOf(lop, -1, ""), ThreadSet{-1});
    EXPECT_EQ(TargetLookup::ThreadsOf(lop, ::getpid(), "").count(::getpid()), 1u);
    EXPECT_EQ(TargetLookup::CpusOf(lop, "-1"), CoreList{-1});
    EXPECT_EQ(TargetLookup::CpusOf(lop, "0,0"), (CoreList{0, 0}));
}

}  // namespace
