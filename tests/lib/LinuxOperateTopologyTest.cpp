/*
 * Exercises LinuxOperate's topology counts, CPU-list parsing and printing, wildcard and directory
 * listings, and its thread and process lookups. The machine queries read a tree chosen through
 * QUENDAR_SYSROOT, either a small tree built in a temporary directory or a named fixture machine,
 * so every LinuxOperate is created after that variable is set. The thread and process queries run
 * against this test process, its named threads and forked children. Small helpers wrap the lookups
 * that return an optional, so that a missing answer fails the test but still yields a default
 * value the checks can use.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Fixtures.h"
#include "LinuxOperate.h"
#include "RunCommand.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using Ints = std::vector<int>;

// The lookups that can find nothing answer with an optional and a reason;
// where a test expects an answer, having none is a failure of its own.
template <typename T>
T Answer(const std::optional<T>& found, const std::string& error)
{
    // EXPECT rather than ASSERT lets the caller keep going; value_or(T()) then hands back an empty
    // set, an empty string or 0.
    EXPECT_TRUE(found.has_value()) << error;
    return found.value_or(T());
}

// The text doubles as the failure label, so a wrong error names the list that caused it.
Ints CpuList(LinuxOperate& op, const std::string& text)
{
    std::string error;
    const Ints cores = op.GetCpuListVec(text, error);
    EXPECT_EQ(error, "") << text;
    return cores;
}

std::unordered_set<int> Threads(LinuxOperate& op, int pid, const std::string& keyword)
{
    std::string error;
    return Answer(op.GetTidsofPid(pid, keyword, error), error);
}

int Owner(LinuxOperate& op, int tid)
{
    std::string error;
    return Answer(op.GetPidByTid(tid, error), error);
}

std::string Command(LinuxOperate& op, int pid)
{
    std::string error;
    return Answer(op.GetProcessFullCommandwithPid(pid, error), error);
}

// A tiny described machine: CPUs 0-8, CPU 2 offline, two nodes, a DMI
// table with the short socket names.
class SmallMachine : public ::testing::Test {
protected:
    // cpu0 gets no online file, yet CountsAndOnline expects it online. The cpufreq and cpuidle
    // entries sit beside the cpuN directories so the core count can prove they are skipped.
    // node2's list is empty, and two dies are expected.
    void SetUp() override
    {
        for (int cpu = 1; cpu <= 8; ++cpu) {
            m_root.Write("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/online", cpu == 2 ? "0\n" : "1\n");
        }
        m_root.Write("sys/devices/system/cpu/cpu0/topology/core_id", "0\n");
        m_root.Write("sys/devices/system/cpu/cpufreq/policy0", "x");
        m_root.Write("sys/devices/system/cpu/cpuidle/x", "x");
        m_root.Write("sys/devices/system/cpu/online", "0-1,3-8\n");
        m_root.Write("sys/devices/system/node/node0/cpulist", "0-1,3\n");
        m_root.Write("sys/devices/system/node/node1/cpulist", "4-8\n");
        m_root.Write("sys/devices/system/node/node2/cpulist", "\n");
        // The length of 20 is given explicitly because the bytes contain NULs, which would end a
        // construction from a C string early.
        m_root.Write("sys/firmware/dmi/tables/DMI", std::string("\x04\x30\0\0CPU1\0\0\x04\x30\0\0CPU2\0\0", 20));
    }
    TempDir m_root;
    // Members are initialised in declaration order, so m_root exists before its path is exported.
    // On destruction the variable is restored before the directory is removed.
    ScopedEnv m_env{"QUENDAR_SYSROOT", m_root.Path()};
};

TEST_F(SmallMachine, CountsAndOnline)
{
    LinuxOperate op;
    EXPECT_EQ(op.GetProcessorCount(), 2);
    EXPECT_EQ(op.GetDieCount(), 2);
    EXPECT_EQ(op.GetCoreCount(), 9) << "cpu0..cpu8, not cpufreq or cpuidle";
    EXPECT_EQ(op.GetOnlineCpuListStr(), "0-1,3-8");
    // CPU 2 is offline through its own online file; CPU 9 has no directory at all, so it also
    // reads as offline.
    const std::vector<std::pair<int, bool>> online = {{0, true}, {1, true}, {2, false}, {8, true}, {9, false}};
    for (const auto& c : online) {
        EXPECT_EQ(op.CheckCoreOnline(c.first), c.second) << c.first;
    }
}

TEST_F(SmallMachine, CpuListsDropOfflineCores)
{
    LinuxOperate op;
    // Offline CPU 2 is dropped, even when it is the only one asked for. Order and duplicates are
    // kept ("8,1,1"), a range is clipped at the last existing CPU ("6-12" gives 6-8), "-1" passes
    // through unchanged, and empty text is an empty list with no error.
    const std::vector<std::pair<std::string, Ints>> cases = {
        {"0-3,8", {0, 1, 3, 8}},
        {"-1", {-1}},
        {"8,1,1", {8, 1, 1}},
        {"2", {}},
        {"7-7", {7}},
        {"6-12", {6, 7, 8}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CpuList(op, c.first), c.second) << c.first;
    }
}

TEST(CpuListTextTest, Validator)
{
    LinuxOperate op;
    // A range must not descend, although "5-5" is allowed. -1 is the only negative accepted. No
    // whitespace, hex, empty items or trailing separators are allowed, and numbers above 65535 are
    // refused, whether alone or as a range end.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-1", true},     {"0", true},     {"0-3,8", true},  {"10-20,30,31", true}, {"5-5", true},
        {"", false},      {"a", false},    {"1,a", false},   {"3-1", false},        {"1-", false},
        {"-", false},     {"1,,2", false}, {"1,", false},    {"1-2-3", false},      {" 1", false},
        {"-2", false},    {"0x3", false},  {"99999999999", false}, {"1-99999999", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(op.IsCpuListText(c.first), c.second) << "'" << c.first << "'";
    }
}

TEST(CpuListTextTest, MalformedListIsRefusedWithTheReason)
{
    LinuxOperate op;
    // Every refusal returns an empty list and the same message, quoting the text; "0-70000" fails
    // only because of the 65535 limit.
    for (const std::string bad : {"1,x", "4-2", "0-3,", "0-70000"}) {
        std::string error;
        EXPECT_EQ(op.GetCpuListVec(bad, error), Ints{}) << bad;
        EXPECT_EQ(error, "invalid CPU list \"" + bad +
                             "\": expected -1 (all CPUs) or comma-separated CPU numbers and ranges such as 0-3,8 (0 "
                             "to 65535)");
    }
}

TEST(CpuListTextTest, ListToText)
{
    LinuxOperate op;
    // Input order and duplicates do not matter: the output is sorted and unique. Any run of two or
    // more consecutive CPUs becomes a range ("7-8"), and {-1} prints as "-1".
    const std::vector<std::pair<Ints, std::string>> cases = {
        {{0, 1, 2, 5, 7, 8}, "0-2,5,7-8"},
        {{8, 7, 0, 2, 1, 5}, "0-2,5,7-8"},
        {{3}, "3"},
        {{}, ""},
        {{1, 1, 2}, "1-2"},
        {{0, 2, 4}, "0,2,4"},
        {{-1}, "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(op.GetCpuListstr(c.first), c.second);
    }
}

TEST(FixtureMachines, Topology)
{
    struct Case {
        const char* machine;
        int sockets, dies, cores;
        std::string online;
    };
    const std::vector<Case> cases = {
        {"q60-2s", 2, 4, 96, "0-92,94"},
        {"q60b-1s", 1, 2, 48, "0-47"},
        {"q50", 1, 2, 32, "0-31"},
        {"other", 1, 1, 8, "0-7"},
    };
    for (const Case& c : cases) {
        // The variable is scoped to one iteration, and the LinuxOperate is built after it, so each
        // machine is read fresh.
        ScopedEnv root("QUENDAR_SYSROOT", FixtureMachine(c.machine));
        LinuxOperate op;
        EXPECT_EQ(op.GetProcessorCount(), c.sockets) << c.machine;
        EXPECT_EQ(op.GetDieCount(), c.dies) << c.machine;
        EXPECT_EQ(op.GetCoreCount(), c.cores) << c.machine;
        EXPECT_EQ(op.GetOnlineCpuListStr(), c.online) << c.machine;
        // The list the machine calls online is what the CPU-list parser keeps.
        EXPECT_EQ(op.GetCpuListstr(CpuList(op, "0-" + std::to_string(c.cores - 1))), c.online) << c.machine;
    }
}

TEST(FixtureMachines, UncoreDevicesOfTheQ60Server)
{
    ScopedEnv root("QUENDAR_SYSROOT", FixtureMachine("q60-2s"));
    LinuxOperate op;
    const std::string devices = op.MachinePath("/sys/bus/event_source/devices");
    struct Case {
        const char* pattern;
        size_t count;
    };
    // The hha, l3c and ddrc counts add up to the 48 devices whose types are collected below. No
    // device lies on SCCL 2, matching the odd numbering explained further down.
    for (const Case& c : std::vector<Case>{{"vexa_sccl*_hha*", 8}, {"vexa_sccl*_l3c*", 24}, {"vexa_sccl*_ddrc*", 16},
                                           {"vexa_sccl3_l3c*", 6}, {"vexa_sccl2_*", 0}}) {
        EXPECT_EQ(op.GetWildcardPath(devices + "/" + c.pattern).size(), c.count) << c.pattern;
    }
    FileOperate fop;
    std::set<std::string> types;
    for (const std::string& dir : op.GetWildcardPath(devices + "/vexa_*")) {
        // Matches come back as directories with a trailing slash, so "type" can be appended
        // directly.
        types.insert(fop.ReadFile(dir + "type"));
    }
    EXPECT_EQ(types.size(), 48u) << "every device has its own PMU type";
    // SCCL 2d+1 lies on die d; a device counts on the first online CPU of its die.
    for (const std::string& dir : op.GetWildcardPath(devices + "/vexa_sccl*")) {
        int sccl = -1;
        // Parsing starts right after the devices prefix. For example, ".../vexa_sccl3_l3c0/" gives
        // 3, which points at node (3-1)/2 = 1.
        ASSERT_EQ(std::sscanf(dir.c_str() + devices.size(), "/vexa_sccl%d_", &sccl), 1) << dir;
        const std::string nodeList =
            fop.ReadFile(op.MachinePath("/sys/devices/system/node/node" + std::to_string((sccl - 1) / 2) + "/cpulist"));
        // The first CPU is the text before the first ',' or '-'; a list such as "24-47" gives
        // "24".
        EXPECT_EQ(fop.ReadFile(dir + "cpumask"), nodeList.substr(0, nodeList.find_first_of(",-"))) << dir;
    }
}

TEST(WildcardTest, DirectoriesOnlyWithSlash)
{
    TempDir dir;
    dir.Write("pmu_b/type", "1");
    dir.Write("pmu_a/type", "2");
    dir.Write("pmu_file", "not a dir");
    LinuxOperate op;
    // The plain file is not matched, and the two directories come back sorted, each with a
    // trailing slash.
    EXPECT_EQ(op.GetWildcardPath(dir.Sub("pmu_*")),
              (std::vector<std::string>{dir.Sub("pmu_a/"), dir.Sub("pmu_b/")}));
    EXPECT_EQ(op.GetWildcardPath(dir.Sub("none*")), std::vector<std::string>{});
}

TEST(DirListingTest, FindTypes)
{
    TempDir dir;
    dir.Write("f1", "x");
    dir.Write("sub/f2", "x");
    dir.Write("sub/deeper/f3", "x");
    ::symlink(dir.Sub("f1").c_str(), dir.Sub("link").c_str());
    struct Case {
        bool sub;
        int type;
        std::set<std::string> found;
    };
    const std::string f1 = dir.Sub("f1"), link = dir.Sub("link"), sub = dir.Sub("sub"), f2 = dir.Sub("sub/f2");
    // Type 0 lists files, including the symlink to f1, and types 1 and 2 add the sub directory.
    // Descending adds only f2, and only for types 0 and 2. Nothing under sub/deeper ever appears.
    const std::vector<Case> cases = {
        {false, 0, {f1, link}},
        {true, 0, {f1, link, f2}},
        {false, 1, {f1, link, sub}},
        {true, 1, {f1, link, sub}},
        {false, 2, {f1, link, sub}},
        {true, 2, {f1, link, sub, f2}},
    };
    LinuxOperate op;
    for (const Case& c : cases) {
        // Results are appended after the vector passed in, which is why the first entry is
        // "given".
        const std::vector<std::string> got = op.GetDirFullFiles(dir.Path(), {"given"}, c.sub, c.type);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "given");
        EXPECT_EQ(std::set<std::string>(got.begin() + 1, got.end()), c.found) << c.sub << " " << c.type;
    }
    // A file path in place of a directory leaves the passed-in list untouched; an empty path with
    // an empty list gives an empty result.
    EXPECT_EQ(op.GetDirFullFiles(dir.Sub("f1"), {"kept"}, true, 2), std::vector<std::string>{"kept"});
    EXPECT_EQ(op.GetDirFullFiles("", {}, true, 2), std::vector<std::string>{});
}

// A process of our own with named threads, for the thread queries.
class NamedThreads : public ::testing::Test {
protected:
    // Each thread names itself before publishing its kernel tid, so once all three tids are
    // recorded, all three names are visible under /proc. The names stay within the kernel's
    // 16-byte limit for thread names.
    void SetUp() override
    {
        for (const char* name : {"worker-1", "worker-2", "io-loop"}) {
            m_threads.emplace_back([this, name]() {
                pthread_setname_np(pthread_self(), name);
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_tids[name] = static_cast<int>(::syscall(SYS_gettid));
                }
                m_ready.notify_all();
                std::unique_lock<std::mutex> lock(m_lock);
                // Each thread blocks here until TearDown, which keeps its task entry alive while
                // the test queries it.
                m_done.wait(lock, [this]() { return m_stop; });
            });
        }
        std::unique_lock<std::mutex> lock(m_lock);
        // SetUp returns only after all three threads have registered, so no test can race a thread
        // that has not yet been named.
        m_ready.wait(lock, [this]() { return m_tids.size() == 3; });
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The flag is set under the lock before notifying, so a thread that has not yet
            // started waiting still sees it and cannot miss the wake-up.
            m_stop = true;
        }
        m_done.notify_all();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    int Tid(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // An unknown name would be inserted with tid 0 by operator[], so callers must pass one of
        // the three names.
        return m_tids[name];
    }

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::condition_variable m_done;
    bool m_stop = false;
    std::map<std::string, int> m_tids;
    std::vector<std::thread> m_threads;
};

TEST_F(NamedThreads, ThreadsByKeyword)
{
    LinuxOperate op;
    const int pid = ::getpid();
    struct Case {
        std::string keyword;
        std::vector<std::string> expected;  // thread names that must be in the result
        std::vector<std::string> absent;
    };
    // Keywords act as regular expressions searched anywhere in a thread's name: a bare substring
    // ("orke"), anchors and alternation all work.
    const std::vector<Case> cases = {
        {"worker", {"worker-1", "worker-2"}, {"io-loop"}},
        {"^worker-2$", {"worker-2"}, {"worker-1", "io-loop"}},
        {"loop|-1", {"io-loop", "worker-1"}, {"worker-2"}},
        {"orke", {"worker-1", "worker-2"}, {"io-loop"}},
    };
    for (const Case& c : cases) {
        const std::unordered_set<int> tids = Threads(op, pid, c.keyword);
        for (const std::string& name : c.expected) {
            EXPECT_EQ(tids.count(Tid(name)), 1u) << c.keyword << " " << name;
        }
        for (const std::string& name : c.absent) {
            EXPECT_EQ(tids.count(Tid(name)), 0u) << c.keyword << " " << name;
        }
        EXPECT_EQ(tids.count(pid), 0u) << "the main thread is not named like the workers";
    }
    // An empty keyword matches every thread, including the main one, whose tid equals the pid.
    const std::unordered_set<int> all = Threads(op, pid, "");
    for (const char* name : {"worker-1", "worker-2", "io-loop"}) {
        EXPECT_EQ(all.count(Tid(name)), 1u) << name;
    }
    EXPECT_EQ(all.count(pid), 1u);
    // A pid of -1 is answered with a set holding just -1, not with a failure.
    EXPECT_EQ(Threads(op, -1, "x"), std::unordered_set<int>{-1});
}

TEST_F(NamedThreads, ThreadIdsLeadToTheirNamesAndProcess)
{
    LinuxOperate op;
    const int pid = ::getpid();
    // The main thread's tid is the pid itself, so it maps to its own process.
    EXPECT_EQ(Owner(op, Tid("worker-2")), pid);
    EXPECT_EQ(Owner(op, pid), pid);
    EXPECT_EQ(Owner(op, -1), -1);
    // For a thread id, the command query yields the thread's name rather than the process command
    // line.
    EXPECT_EQ(Command(op, Tid("io-loop")), "io-loop");
    EXPECT_EQ(op.GetProcessFullCommandwithTid(pid, Tid("worker-1")), "worker-1");
}

TEST(ProcessQueries, CommandLineOfAProcess)
{
    LinuxOperate op("PATH=/usr/bin:/bin");
    ::testing::internal::CaptureStdout();
    // Stdout is captured only to keep the output of ForkRunBackGround out of the test log.
    const int child = op.ForkRunBackGround("sleep 30");
    ::testing::internal::GetCapturedStdout();
    std::string command;
    // The loop polls for up to about ten seconds at 10 ms intervals, because the child may not
    // have started the command yet. Each word is followed by a space, hence the trailing one in
    // "sleep 30 ".
    for (int i = 0; i < 1000 && command != "sleep 30 "; ++i) {
        command = Command(op, child);
        ::usleep(10000);
    }
    EXPECT_EQ(command, "sleep 30 ");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(ProcessQueries, MissingIdsAreRefusedWithTheReason)
{
    LinuxOperate op;
    // Beyond the kernel's largest pid (4194304), so never a live process.
    const int missing = 4194304 + 7;
    std::string error;
    EXPECT_FALSE(op.GetPidByTid(missing, error).has_value());
    EXPECT_EQ(error, "pid or tid: 4194311 is not found");
    error.clear();
    EXPECT_FALSE(op.GetProcessFullCommandwithPid(missing, error).has_value());
    EXPECT_EQ(error, "pid or tid: 4194311 is not found");
    error.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(op.GetTidsofPid(missing, "", error).has_value());
    // This lookup also prints its failure to stdout, and its message differs from the two lookups
    // above.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to open directory /proc/4194311/task\n");
    EXPECT_EQ(error, "pid: 4194311 is not found on system");
    error.clear();
    EXPECT_FALSE(op.GetTidsofPid(::getpid(), "(unclosed", error).has_value());
    // Only the prefix is checked, because the regular-expression library's own reason follows in
    // parentheses.
    EXPECT_EQ(error.rfind("invalid thread keyword expression \"(unclosed\" (", 0), 0u) << error;
    error.clear();
    EXPECT_FALSE(op.GetTidsofPid(::getpid(), std::string(300, 'a'), error).has_value());
    EXPECT_EQ(error, "invalid thread keyword expression: longer than 256 characters or groups nested deeper than 16");
}

TEST(ProcessQueries, KeywordValidator)
{
    LinuxOperate op;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"worker", true}, {"", true}, {"a|b[0-9]+", true}, {"(unclosed", false}, {"[z-a]", false}, {"*x", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(op.IsThreadKeywordsText(c.first), c.second) << c.first;
    }
}

// Ostrum's default CPU list was taskset's: the same text, runs of two as a
// pair, longer runs as ranges.
TEST(AffinityListTest, WrittenAsTasksetWritesIt)
{
    // The text after the last space of taskset's output for pid 1 is its CPU list, with a newline
    // kept by awk.
    const CommandResult taskset = RunCommand("taskset -cp 1 | awk '{print $NF}'");
    if (taskset.status != 0 || taskset.out.empty()) {
        GTEST_SKIP() << "taskset is not available: " << taskset.err;
    }
    EXPECT_EQ(LinuxOperate().GetAffinityListStr(1) + "\n", taskset.out);

    // A process held to one CPU.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child pins itself to CPU 0 and waits for its signal; _exit keeps it from running the
    // parent's exit handlers.
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        ::sched_setaffinity(0, sizeof(one), &one);
        ::pause();
        ::_exit(0);
    }
    std::string held;
    // The loop polls for up to about two seconds, because the parent may ask before the child has
    // set its affinity.
    for (int i = 0; i < 200 && held != "0"; ++i) {
        held = LinuxOperate().GetAffinityListStr(child);
        ::usleep(10000);
    }
    EXPECT_EQ(held, "0");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // After the kill and waitpid, the pid no longer exists, so the answer is empty.
    EXPECT_EQ(LinuxOperate().GetAffinityListStr(child), "");  // gone: nothing to tell
}

}  // namespace
