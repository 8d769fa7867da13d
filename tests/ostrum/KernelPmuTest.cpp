// The kernel backend, against the running kernel: software events (which
// every Linux kernel offers, unlike the Quendar PMUs) opened, enabled, read,
// scaled and closed through the same base class the collectors use.

#include <linux/perf_event.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Ostrum.h"
#include "PmuAccess.h"
#include "ScopedEnv.h"

namespace {

const PerfEvent kTaskClock{PERF_TYPE_SOFTWARE, PERF_COUNT_SW_TASK_CLOCK};
const PerfEvent kCpuClock{PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CPU_CLOCK};

class SoftwareEvents : public Ostrum {
public:
    SoftwareEvents(int pid, std::string cpu, ParamMap params, PerfEventVec events)
        : Ostrum(pid, std::move(cpu), std::move(params))
    {
        for (size_t i = 0; i < events.size(); ++i) {
            InsertEventsMap("sw", std::to_string(i), events[i]);
        }
        m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_cpuIntVec.size() * m_pidSet.size());
    }
};

// A thread spinning on CPU 0 until stopped.
class BusyThread {
public:
    BusyThread()
    {
        m_thread = std::thread([this]() {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
            pthread_setname_np(pthread_self(), "oc-busy");
            m_tid = static_cast<int>(syscall(SYS_gettid));
            while (!m_stop.load()) {
            }
        });
        while (m_tid.load() == 0) {
            std::this_thread::yield();
        }
    }
    ~BusyThread()
    {
        m_stop = true;
        m_thread.join();
    }
    int Tid() const { return m_tid.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_tid{0};
    std::thread m_thread;
};

class KernelPmu : public ::testing::Test {
protected:
    void SetUp() override
    {
        PmuAccess::UseKernel();
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof(attr));
        attr.type = PERF_TYPE_SOFTWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_SW_TASK_CLOCK;
        attr.disabled = 1;
        const int fd = PmuAccess::Open(&attr, 0, -1, -1, 0);
        if (fd < 0) {
            GTEST_SKIP() << "perf_event_open is not available here (" << std::strerror(errno)
                         << "); the kernel backend cannot be tested";
        }
        PmuAccess::Close(fd);
    }

    static void Wait()
    {
        timespec pause{0, 200 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
};

TEST_F(KernelPmu, BusyThreadCountsItsRunningTimeOnItsCpu)
{
    ScopedEnv real("QUENDAR_SYSROOT", nullptr);
    BusyThread busy;
    // One thread, counted on CPUs 0 and 1: it runs only on CPU 0.
    SoftwareEvents c(busy.Tid(), sysconf(_SC_NPROCESSORS_ONLN) > 1 ? "0-1" : "0", {}, {kTaskClock});
    c.InitPerf(c.m_perfEvents);
    c.OpenPerf({});
    ASSERT_EQ(c.m_fds.size(), 1u);
    for (int fd : c.m_fds[0]) {
        ASSERT_GE(fd, 0) << std::strerror(errno);
    }
    c.StartPerf();
    Wait();
    ASSERT_TRUE(c.ComputeRes(1));
    // task-clock counts nanoseconds of running time, so per second of
    // running the scaled count is about 1e9, however long the wait was.
    const double perSecond = static_cast<double>(c.m_perfCoreCountResMap[kTaskClock][0]);
    EXPECT_GT(perSecond, 0.8e9);
    EXPECT_LT(perSecond, 1.2e9);
    if (c.m_cpuIntVec.size() > 1) {
        EXPECT_EQ(c.m_perfCoreCountResMap[kTaskClock][1], 0u) << "the thread never ran on CPU 1";
    }
    const uint64_t firstRaw = c.m_countersCurrent[kTaskClock][0].value;

    Wait();
    ASSERT_TRUE(c.ComputeRes(1));
    EXPECT_GT(c.m_countersCurrent[kTaskClock][0].value, firstRaw) << "the counter keeps growing";
    EXPECT_GT(c._GetEventsCount(kTaskClock), static_cast<uint64_t>(0.8e9));

    c.StopPerf();
    const uint64_t stopped = c.m_countersCurrent[kTaskClock][0].value;
    ASSERT_TRUE(c.ReadPerfRes());
    const uint64_t afterStop = c.m_countersCurrent[kTaskClock][0].value;
    Wait();
    ASSERT_TRUE(c.ReadPerfRes());
    EXPECT_GE(afterStop, stopped);
    EXPECT_EQ(c.m_countersCurrent[kTaskClock][0].value, afterStop) << "a disabled counter stays still";
}

TEST_F(KernelPmu, SystemWideCpuClockFollowsWallTime)
{
    ScopedEnv real("QUENDAR_SYSROOT", nullptr);
    SoftwareEvents c(-1, "0", {}, {kCpuClock});
    c.m_bwFlag = true;
    c.InitPerf(c.m_perfEvents);
    c.OpenPerf({});
    ASSERT_EQ(c.m_fds.size(), 1u);
    ASSERT_EQ(c.m_fds[0].size(), 1u);
    c.StartPerf();
    Wait();
    ASSERT_TRUE(c.ComputeRes(1));
    // cpu-clock of one CPU counts every nanosecond: 1e9 per second.
    const double perSecond = static_cast<double>(c._GetEventsCount(kCpuClock));
    EXPECT_GT(perSecond, 0.8e9);
    EXPECT_LT(perSecond, 1.2e9);
    EXPECT_GT(c.m_countersCurrent[kCpuClock][0].timeEnabled, 0u);
}

// A process that, once told to go, starts a child of its own which spins for
// `busy` seconds of CPU time, waits for it and exits: the shape of a command
// (a script, a launcher) whose work is done by what it starts.
class Launcher {
public:
    explicit Launcher(double busy)
    {
        if (pipe(m_go) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            char byte = 0;
            close(m_go[1]);
            if (read(m_go[0], &byte, 1) != 1) {
                _exit(2);
            }
            const pid_t worker = fork();
            if (worker == 0) {
                timespec used{};
                do {
                    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
                } while (static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9 < busy);
                _exit(0);
            }
            int status = 0;
            waitpid(worker, &status, 0);
            _exit(0);
        }
        close(m_go[0]);
    }
    ~Launcher()
    {
        if (m_go[1] >= 0) {
            close(m_go[1]);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int Pid() const { return m_pid; }
    void Go()
    {
        const char byte = 1;
        ASSERT_EQ(write(m_go[1], &byte, 1), 1);
    }
    // Waits until it has exited, leaving it unreaped (a zombie).
    void WaitExited()
    {
        siginfo_t info{};
        waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }

private:
    int m_go[2] = {-1, -1};
    pid_t m_pid = -1;
};

// The command's counters follow what it starts: with inheritance the
// worker's spinning is in the command's count, without it only the
// launcher's own (next to nothing) is.
TEST_F(KernelPmu, CountersOfACommandFollowTheProcessesItStarts)
{
    ScopedEnv real("QUENDAR_SYSROOT", nullptr);
    constexpr double kBusy = 0.3;
    struct Case {
        const char* name;
        bool inherit;
        double atLeast;  // seconds of task-clock counted
        double below;
    };
    const Case cases[] = {
        {"inherited", true, kBusy * 0.9, 1e9},
        {"own_only", false, 0, kBusy * 0.5},
    };
    for (const Case& test : cases) {
        Launcher launcher(kBusy);
        ASSERT_GT(launcher.Pid(), 0);
        SoftwareEvents c(launcher.Pid(), "-1", {}, {kTaskClock});
        c.SetInherit(test.inherit);
        c.InitPerf(c.m_perfEvents);
        c.OpenPerf({});
        c.StartPerf();
        launcher.Go();
        launcher.WaitExited();
        // The launcher has exited: its counters hold their final counts.
        c.ComputeFinalRes(1.0);
        uint64_t counted = 0;
        for (const CounterTriple& cpu : c.Counters().PeriodCpuTimes().at(kTaskClock)) {
            counted += cpu.value;
        }
        const double seconds = static_cast<double>(counted) / 1e9;
        EXPECT_GE(seconds, test.atLeast) << test.name;
        EXPECT_LT(seconds, test.below) << test.name;
        EXPECT_TRUE(c.TargetGone()) << test.name;
    }
}

// A thread pinned to CPU 0 that, once told to go, touches `pages` fresh
// pages and spins for `busy` seconds of its own CPU time, then says it is
// done; it sleeps (counting nothing) before and after.
class PinnedWork {
public:
    PinnedWork(size_t pages, double busy)
    {
        if (pipe(m_go) != 0 || pipe(m_done) != 0) {
            return;
        }
        m_thread = std::thread([this, pages, busy]() {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(0, &one);
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
            m_tid = static_cast<int>(syscall(SYS_gettid));
            char byte = 0;
            if (read(m_go[0], &byte, 1) != 1) {
                return;
            }
            const size_t size = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
            void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (area != MAP_FAILED) {
                for (size_t p = 0; p < pages; ++p) {
                    static_cast<volatile char*>(area)[p * static_cast<size_t>(sysconf(_SC_PAGESIZE))] = 1;
                }
                munmap(area, size);
            }
            timespec used{};
            do {
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
            } while (static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9 < busy);
            (void)!write(m_done[1], &byte, 1);
            (void)!read(m_go[0], &byte, 1);  // until stopped
        });
        while (m_tid.load() == 0) {
            std::this_thread::yield();
        }
    }
    ~PinnedWork()
    {
        close(m_go[1]);
        m_thread.join();
        close(m_go[0]);
        close(m_done[0]);
        close(m_done[1]);
    }
    int Tid() const { return m_tid.load(); }
    void Run()
    {
        char byte = 1;
        ASSERT_EQ(write(m_go[1], &byte, 1), 1);
        ASSERT_EQ(read(m_done[0], &byte, 1), 1);
    }

private:
    int m_go[2] = {-1, -1};
    int m_done[2] = {-1, -1};
    std::atomic<int> m_tid{0};
    std::thread m_thread;
};

// A group of software events on every CPU, each group read in one call:
// its task-clock agrees with a counter of its own over the same work, its
// page faults cover the pages touched, and its members share one running
// share.
TEST_F(KernelPmu, GroupOfSoftwareEventsIsReadInOneCallPerCpu)
{
    constexpr size_t kPages = 256;
    const PerfEvent kContextSwitches{PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CONTEXT_SWITCHES};
    const PerfEvent kPageFaults{PERF_TYPE_SOFTWARE, PERF_COUNT_SW_PAGE_FAULTS};
    const PerfEventVec group = {kTaskClock, kContextSwitches, kPageFaults};
    PinnedWork work(kPages, 0.2);
    CoreList cpus;
    for (long cpu = 0; cpu < sysconf(_SC_NPROCESSORS_ONLN); ++cpu) {
        cpus.push_back(static_cast<int>(cpu));
    }
    CounterSet set;
    set.Prepare(group, cpus.size(), 1);
    CounterOpening opening;
    opening.cpus = &cpus;
    opening.threads = {work.Tid()};
    set.OpenGroups({group}, opening);
    ASSERT_FALSE(set.Failed());
    perf_event_attr alone = CounterSet::Attr(kTaskClock);
    const int separate = PmuAccess::Open(&alone, work.Tid(), -1, -1, 0);
    ASSERT_GE(separate, 0) << std::strerror(errno);

    set.ActFrom(PERF_EVENT_IOC_ENABLE, 0);
    PmuAccess::Ioctl(separate, PERF_EVENT_IOC_ENABLE);
    work.Run();
    PmuAccess::Ioctl(separate, PERF_EVENT_IOC_DISABLE);
    set.ActFrom(PERF_EVENT_IOC_DISABLE, 0);
    uint64_t triple[3] = {};
    ASSERT_EQ(PmuAccess::Read(separate, triple, sizeof(triple)), 24);
    PmuAccess::Close(separate);
    set.Read();
    EXPECT_EQ(set.TakeReadCost().counters, cpus.size()) << "one read per group and CPU";
    set.Compute(group, cpus, 1.0, false);

    std::map<PerfEvent, uint64_t> counted;
    for (const PerfEvent& event : group) {
        const std::vector<CounterTriple>& perCpu = set.PeriodCpuTimes().at(event);
        ASSERT_EQ(perCpu.size(), cpus.size());
        for (size_t ci = 0; ci < cpus.size(); ++ci) {
            counted[event] += perCpu[ci].value;
            EXPECT_EQ(perCpu[ci].timeEnabled, set.PeriodCpuTimes().at(kTaskClock)[ci].timeEnabled);
            EXPECT_EQ(perCpu[ci].timeRunning, set.PeriodCpuTimes().at(kTaskClock)[ci].timeRunning);
        }
    }
    ASSERT_GT(triple[0], static_cast<uint64_t>(0.15e9));
    EXPECT_NEAR(static_cast<double>(counted[kTaskClock]), static_cast<double>(triple[0]),
                0.02 * static_cast<double>(triple[0]));
    EXPECT_GE(counted[kPageFaults], kPages);
    EXPECT_GT(set.PeriodCpuTimes().at(kTaskClock)[0].timeRunning, 0u) << "the work ran on CPU 0";
}

}  // namespace
