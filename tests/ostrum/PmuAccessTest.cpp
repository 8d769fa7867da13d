/*
 * Tests the simulated PMU in PmuAccess, which serves Open, Read, Ioctl, Close and EventId from a
 * rules file. Each rule gives a type, a config (or "*" for any), one or more comma-separated
 * rates, and options such as running=, slice= and cpu=. The cases cover counting only while
 * enabled, ENOENT for unmatched opens, refusing short buffers, EMFILE at the open-files limit, and
 * group behaviour with its read layout and trace. They also cover a malformed rules file named by
 * QUENDAR_PMU_SIM. TearDown switches back to the kernel, so no later test runs against a
 * simulation.
 */
#include "PmuAccess.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

struct Triple {
    uint64_t value, enabled, running;
};

class SimulatedPmu : public ::testing::Test {
protected:
    // A failing ASSERT inside a helper only returns from the helper, so the calling test carries
    // on after a failed load.
    void Load(const std::string& rules)
    {
        std::string error;
        ASSERT_TRUE(PmuAccess::UseSimulation(m_dir.Write("sim.txt", rules), error)) << error;
    }
    void TearDown() override { PmuAccess::UseKernel(); }

    // Zeroed, then given TOTAL_TIME_ENABLED and TOTAL_TIME_RUNNING, so a single-counter read is
    // three 64-bit words (value, enabled, running), 24 bytes, the layout of Triple. With disabled
    // set, the counter stays stopped until an ENABLE ioctl.
    static perf_event_attr Attr(uint32_t type, uint64_t config)
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof(attr));
        attr.type = type;
        attr.size = sizeof(attr);
        attr.config = config;
        attr.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
        attr.disabled = 1;
        return attr;
    }
    static Triple Read(int fd)
    {
        Triple t{};
        EXPECT_EQ(PmuAccess::Read(fd, &t, sizeof(t)), 24);
        return t;
    }
    static void Pause()
    {
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }

    TempDir m_dir;
};

TEST_F(SimulatedPmu, CountsOnlyWhileEnabled)
{
    // 1e9 events per second with running=0.5. For example, 20 ms enabled gives 10 ms running and
    // so about 1e7 events.
    Load("4 0x04 1e9 running=0.5\n");
    perf_event_attr attr = Attr(4, 0x04);
    const int fd = PmuAccess::Open(&attr, -1, 0, -1, 0);
    ASSERT_GE(fd, 0);

    Pause();
    const Triple before = Read(fd);
    EXPECT_EQ(before.enabled, 0u) << "a disabled counter must not run";
    EXPECT_EQ(before.value, 0u);

    ASSERT_EQ(PmuAccess::Ioctl(fd, PERF_EVENT_IOC_ENABLE), 0);
    Pause();
    const Triple running = Read(fd);
    EXPECT_GT(running.enabled, 0u);
    // Running time is exactly half of enabled time, with integer halving.
    EXPECT_EQ(running.running, running.enabled / 2);
    // 1e9 events per second of running time: one per running nanosecond.
    EXPECT_EQ(running.value, running.running);

    ASSERT_EQ(PmuAccess::Ioctl(fd, PERF_EVENT_IOC_DISABLE), 0);
    // Reads taken before and after a pause while disabled must match, because time and value are
    // both frozen.
    const Triple stopped = Read(fd);
    Pause();
    const Triple later = Read(fd);
    EXPECT_EQ(later.enabled, stopped.enabled);
    EXPECT_EQ(later.value, stopped.value);

    ASSERT_EQ(PmuAccess::Ioctl(fd, PERF_EVENT_IOC_ENABLE), 0);
    Pause();
    EXPECT_GT(Read(fd).enabled, stopped.enabled) << "enable resumes";
    EXPECT_EQ(PmuAccess::Close(fd), 0);
}

TEST_F(SimulatedPmu, UnmatchedOpenFailsWithEnoent)
{
    // The rule is limited to CPU 0. An open on CPU 1 misses it, and so does config 0x16 on CPU 0.
    Load("4 0x04 10 cpu=0\n");
    perf_event_attr attr = Attr(4, 0x04);
    errno = 0;
    EXPECT_EQ(PmuAccess::Open(&attr, -1, 1, -1, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    attr = Attr(4, 0x16);
    EXPECT_EQ(PmuAccess::Open(&attr, -1, 0, -1, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimulatedPmu, ShortReadBufferIsRefused)
{
    // "* *" matches every type and config. An 8-byte buffer cannot hold the 24-byte triple.
    Load("* * 1\n");
    perf_event_attr attr = Attr(4, 1);
    const int fd = PmuAccess::Open(&attr, -1, 0, -1, 0);
    ASSERT_GE(fd, 0);
    char small[8];
    EXPECT_EQ(PmuAccess::Read(fd, small, sizeof(small)), -1);
    PmuAccess::Close(fd);
}

TEST_F(SimulatedPmu, CountersUseDescriptorsUnderTheOpenFilesLimit)
{
    // Like kernel counters, simulated ones fail with EMFILE at the limit.
    Load("* * 1\n");
    // EXPECT_EXIT runs this in a child process, so lowering the hard limit to 16 cannot affect the
    // test process. The child exits 0 only if an open within 64 tries fails with EMFILE.
    auto openUntilFull = []() {
        rlimit low{};
        low.rlim_cur = low.rlim_max = 16;
        setrlimit(RLIMIT_NOFILE, &low);
        perf_event_attr attr = Attr(4, 1);
        int fd = 0;
        for (int i = 0; i < 64 && fd >= 0; ++i) {
            fd = PmuAccess::Open(&attr, -1, 0, -1, 0);
        }
        _exit(fd < 0 && errno == EMFILE ? 0 : 1);
    };
    EXPECT_EXIT(openUntilFull(), ::testing::ExitedWithCode(0), "");
}

// A group runs all or nothing, on its leader's share and slice, and is
// read in one call in the kernel's layout; the trace has one read for it.
TEST_F(SimulatedPmu, GroupRunsOnItsLeadersShareAndReadsInOneCall)
{
    const std::string trace = m_dir.Path() + "/trace.txt";
    // The trace variable is set only while the rules load, yet the later calls are still traced,
    // so the trace path is taken at load time.
    setenv("QUENDAR_PMU_SIM_TRACE", trace.c_str(), 1);
    // slice=1 picks each rule's second rate: 3e9/s for the leader and 5e8/s for the member. The
    // 0x03 rule is never opened.
    Load("4 0x01 1e9,3e9 running=0.5 slice=1 cpu=0\n4 0x02 1e8,5e8 running=0.25\n4 0x03 2e9\n");
    unsetenv("QUENDAR_PMU_SIM_TRACE");
    perf_event_attr leaderAttr = Attr(4, 0x01);
    // With PERF_FORMAT_GROUP and PERF_FORMAT_ID, a read of the leader gives nr, enabled and
    // running, then a value and an id per counter: 3 + 2×2 = 7 words.
    leaderAttr.read_format |= PERF_FORMAT_GROUP | PERF_FORMAT_ID;
    const int leader = PmuAccess::Open(&leaderAttr, -1, 0, -1, 0);
    ASSERT_GE(leader, 0);
    perf_event_attr memberAttr = Attr(4, 0x02);
    // Not disabled, so the member follows its leader's enable and disable.
    memberAttr.disabled = 0;
    const int member = PmuAccess::Open(&memberAttr, -1, 0, leader, 0);
    ASSERT_GE(member, 0);
    errno = 0;
    EXPECT_EQ(PmuAccess::Open(&memberAttr, -1, 1, leader, 0), -1) << "a group stays on one CPU";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(PmuAccess::Open(&memberAttr, -1, 0, member, 0), -1) << "a member leads no group";
    uint64_t leaderId = 0;
    uint64_t memberId = 0;
    ASSERT_TRUE(PmuAccess::EventId(leader, leaderId));
    ASSERT_TRUE(PmuAccess::EventId(member, memberId));
    EXPECT_NE(leaderId, memberId);

    ASSERT_EQ(PmuAccess::Ioctl(leader, PERF_EVENT_IOC_ENABLE), 0);
    Pause();
    ASSERT_EQ(PmuAccess::Ioctl(leader, PERF_EVENT_IOC_DISABLE), 0);
    uint64_t words[16] = {};
    // 7 words is 56 bytes, with the leader's value and id in words 3–4 and the member's in words
    // 5–6.
    ASSERT_EQ(PmuAccess::Read(leader, words, sizeof(words)), static_cast<ssize_t>(7 * sizeof(uint64_t)));
    EXPECT_EQ(words[0], 2u);
    const uint64_t enabled = words[1];
    const uint64_t running = words[2];
    EXPECT_GT(enabled, 0u);
    EXPECT_EQ(running, enabled / 2) << "the member's own running=0.25 gives way to its leader's";
    EXPECT_EQ(words[4], leaderId);
    EXPECT_EQ(words[6], memberId);
    // Both count at slice 1's rates: 3 and 0.5 per running nanosecond.
    EXPECT_NEAR(static_cast<double>(words[3]), 3.0 * static_cast<double>(running), 3);
    EXPECT_NEAR(static_cast<double>(words[5]), 0.5 * static_cast<double>(running), 1);
    char small[24];
    // 24 bytes is less than the 56 the group needs.
    EXPECT_EQ(PmuAccess::Read(leader, small, sizeof(small)), -1) << "a group's read needs room for every counter";

    // A member read alone gives its own value with the group's times.
    Triple alone = Read(member);
    EXPECT_EQ(alone.enabled, enabled);
    EXPECT_EQ(alone.running, running);

    PmuAccess::Close(member);
    PmuAccess::Close(leader);
    // Trace lines start with the call, the descriptor and the CPU. The leader's reads are the ones
    // that begin "read <leader> 0 ", and the refused short read is recorded too.
    std::ifstream in(trace);
    std::string line;
    int groupReads = 0;
    int reads = 0;
    while (std::getline(in, line)) {
        if (line.rfind("read ", 0) == 0) {
            ++reads;
            groupReads += line.rfind("read " + std::to_string(leader) + " 0 ", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(reads, 3) << "two reads of the leader (one too short) and one of the member";
    EXPECT_EQ(groupReads, 2);
}

TEST(PmuAccessInit, MalformedFileNamedByEnvironmentIsRefused)
{
    TempDir dir;
    // The second line has no rate, so the error must start with the path and ":2:".
    const std::string path = dir.Write("bad.txt", "4 0x04 10\n4 0x04\n");
    setenv("QUENDAR_PMU_SIM", path.c_str(), 1);
    std::string error;
    EXPECT_FALSE(PmuAccess::Init(error));
    unsetenv("QUENDAR_PMU_SIM");
    EXPECT_EQ(error.rfind(path + ":2:", 0), 0u) << error;
    // Switching back leaves the kernel path in force after the failed Init.
    PmuAccess::UseKernel();
}

}  // namespace
