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
// nothing hands the library's reason up to the program, which ends the run;
// the lookup itself neither prints nor ends anything.
TEST(TargetLookupTest, NothingFoundIsThrownWithTheReason)
{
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
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            c.lookup();
            ADD_FAILURE() << "nothing thrown for: " << c.reason;
        } catch (const TargetLookup::NotFound& notFound) {
            EXPECT_NE(std::string(notFound.what()).find(c.reason), std::string::npos) << notFound.what();
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.reason;
        ::testing::internal::GetCapturedStdout();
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
