#include "PmuAccess.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CpuVisit.h"
#include "PmuSimFile.h"

namespace {

enum class Backend { Unchosen, Kernel, Simulated };

struct SimCounter {
    bool open = false;
    bool enabled = false;
    double rate = 0;  // events per running second, in the slice it runs in
    double running = 1;
    int slice = -1;
    uint64_t enabledNs = 0;  // accumulated over finished enabled spans
    uint64_t since = 0;      // start of the current enabled span
    uint64_t readFormat = 0;
    // A group: the leader's descriptor (-1 for a leader or a lone counter);
    // a leader's members in the order they were opened, with their rates
    // (a group is read from its leader alone).
    int leader = -1;
    std::vector<std::pair<int, double>> members;
};

// The most counters a simulated group holds.
constexpr size_t kMaxSimGroup = 64;

Backend g_backend = Backend::Unchosen;
PmuSimFile g_simFile;
// Indexed by descriptor number: descriptors are small integers.
std::vector<SimCounter> g_simCounters;
// The cpu argument each open descriptor was opened with (-1: none).
std::vector<int> g_boundCpu;
// The simulator's record of every counter call, or nullptr.
FILE* g_simTrace = nullptr;

void NoteBound(int fd, int cpu)
{
    if (fd < 0) {
        return;
    }
    if (static_cast<size_t>(fd) >= g_boundCpu.size()) {
        g_boundCpu.resize(static_cast<size_t>(fd) + 64, -1);
    }
    g_boundCpu[static_cast<size_t>(fd)] = cpu;
}

int Bound(int fd)
{
    return fd >= 0 && static_cast<size_t>(fd) < g_boundCpu.size() ? g_boundCpu[static_cast<size_t>(fd)] : -1;
}

void Trace(const char* call, int fd, int bound)
{
    if (g_simTrace == nullptr) {
        return;
    }
    // Flushed line by line: the record must survive an exit on a failed open.
    std::fprintf(g_simTrace, "%s %d %d %d\n", call, fd, bound, sched_getcpu());
    std::fflush(g_simTrace);
}

void OpenTrace()
{
    if (g_simTrace != nullptr) {
        std::fclose(g_simTrace);
        g_simTrace = nullptr;
    }
    const char* path = std::getenv("QUENDAR_PMU_SIM_TRACE");
    if (path != nullptr && *path != '\0') {
        g_simTrace = std::fopen(path, "ae");
    }
}

uint64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

SimCounter* SimFind(int fd)
{
    if (fd < 0 || static_cast<size_t>(fd) >= g_simCounters.size() || !g_simCounters[fd].open) {
        return nullptr;
    }
    return &g_simCounters[fd];
}

void EnsureBackend()
{
    if (g_backend == Backend::Unchosen) {
        std::string error;
        if (!PmuAccess::Init(error)) {
            // Init left the backend chosen as simulated with no rules: every
            // open fails, as on a machine without these PMUs.
            g_backend = Backend::Simulated;
        }
    }
}

// The time a counter was enabled up to now: a member of a group counts
// while its leader is enabled.
uint64_t SimEnabledNs(const SimCounter& counter)
{
    return counter.enabledNs + (counter.enabled ? MonotonicNs() - counter.since : 0);
}

// A count after `runningNs` of running at `rate`.
uint64_t SimValue(double rate, uint64_t runningNs)
{
    return static_cast<uint64_t>(rate * (static_cast<double>(runningNs) / 1e9));
}

int SimOpen(perf_event_attr* attr, int pid, int cpu, int groupFd)
{
    const PmuSimRule* rule = g_simFile.Match(attr->type, attr->config, pid, cpu);
    if (rule == nullptr) {
        errno = ENOENT;
        return -1;
    }
    SimCounter* leader = nullptr;
    if (groupFd >= 0) {
        // A group's counters share a CPU and a task, and a member leads no one.
        leader = SimFind(groupFd);
        if (leader == nullptr || leader->leader >= 0 || Bound(groupFd) != cpu ||
            leader->members.size() + 1 >= kMaxSimGroup) {
            errno = EINVAL;
            return -1;
        }
    }
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (static_cast<size_t>(fd) >= g_simCounters.size()) {
        g_simCounters.resize(static_cast<size_t>(fd) + 64);
    }
    SimCounter& counter = g_simCounters[fd];
    counter = SimCounter();
    counter.open = true;
    counter.running = rule->running;
    counter.slice = rule->slice;
    counter.rate = rule->RateIn(rule->slice);
    counter.readFormat = attr->read_format;
    if (leader != nullptr) {
        // The group runs all or nothing: on its leader's share and slice.
        leader = &g_simCounters[static_cast<size_t>(groupFd)];  // the table may have grown
        counter.leader = groupFd;
        counter.rate = rule->RateIn(leader->slice);
        leader->members.emplace_back(fd, counter.rate);
        return fd;
    }
    if (attr->disabled == 0) {
        counter.enabled = true;
        counter.since = MonotonicNs();
    }
    return fd;
}

}  // namespace

namespace PmuAccess {

bool Init(std::string& error)
{
    const char* path = std::getenv("QUENDAR_PMU_SIM");
    if (path == nullptr || *path == '\0') {
        UseKernel();
        return true;
    }
    return UseSimulation(path, error);
}

bool UseSimulation(const std::string& path, std::string& error)
{
    g_backend = Backend::Simulated;
    OpenTrace();
    if (!g_simFile.Load(path, error)) {
        g_simFile = PmuSimFile();
        return false;
    }
    return true;
}

void UseKernel()
{
    g_backend = Backend::Kernel;
}

bool IsSimulated()
{
    EnsureBackend();
    return g_backend == Backend::Simulated;
}

int Open(perf_event_attr* attr, int pid, int cpu, int groupFd, unsigned long flags)
{
    EnsureBackend();
    int fd;
    if (g_backend == Backend::Simulated) {
        fd = SimOpen(attr, pid, cpu, groupFd);
        const int error = errno;
        Trace("open", fd, cpu);
        errno = error;
    } else {
        fd = static_cast<int>(syscall(__NR_perf_event_open, attr, pid, cpu, groupFd, flags));
    }
    NoteBound(fd, cpu);
    return fd;
}

int Ioctl(int fd, unsigned long request)
{
    SimCounter* counter = SimFind(fd);
    if (counter == nullptr) {
        return ::ioctl(fd, request, 0);
    }
    if (request == PERF_EVENT_IOC_ENABLE) {
        Trace("enable", fd, Bound(fd));
        if (!counter->enabled) {
            counter->enabled = true;
            counter->since = MonotonicNs();
        }
        return 0;
    }
    if (request == PERF_EVENT_IOC_DISABLE) {
        Trace("disable", fd, Bound(fd));
        if (counter->enabled) {
            counter->enabledNs += MonotonicNs() - counter->since;
            counter->enabled = false;
        }
        return 0;
    }
    errno = EINVAL;
    return -1;
}

ssize_t Read(int fd, void* buffer, size_t size)
{
    SimCounter* counter = SimFind(fd);
    if (counter == nullptr) {
        return ::read(fd, buffer, size);
    }
    Trace("read", fd, Bound(fd));
    // A member reads through its leader's times.
    const SimCounter* timing = counter->leader >= 0 ? SimFind(counter->leader) : counter;
    if (timing == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const uint64_t enabled = SimEnabledNs(*timing);
    const uint64_t running = static_cast<uint64_t>(static_cast<double>(enabled) * timing->running);
    // A group's layout, or value, enabled, running.
    uint64_t words[3 + 2 * kMaxSimGroup];
    size_t used = 0;
    if ((counter->readFormat & PERF_FORMAT_GROUP) != 0 && counter->leader < 0) {
        // nr, time enabled, time running, then value (and id) per counter,
        // the leader first.
        const bool ids = (counter->readFormat & PERF_FORMAT_ID) != 0;
        words[used++] = 1 + counter->members.size();
        words[used++] = enabled;
        words[used++] = running;
        words[used++] = SimValue(counter->rate, running);
        if (ids) {
            words[used++] = static_cast<uint64_t>(fd);
        }
        for (const auto& [member, rate] : counter->members) {
            words[used++] = SimValue(rate, running);
            if (ids) {
                words[used++] = static_cast<uint64_t>(member);
            }
        }
    } else {
        words[used++] = SimValue(counter->rate, running);
        words[used++] = enabled;
        words[used++] = running;
    }
    const size_t bytes = used * sizeof(uint64_t);
    if (size < bytes) {
        errno = ENOSPC;
        return -1;
    }
    std::memcpy(buffer, words, bytes);
    return static_cast<ssize_t>(bytes);
}

bool EventId(int fd, uint64_t& id)
{
    if (SimFind(fd) != nullptr) {
        id = static_cast<uint64_t>(fd);  // unique among open counters
        return true;
    }
    return ::ioctl(fd, PERF_EVENT_IOC_ID, &id) == 0;
}

int Close(int fd)
{
    SimCounter* counter = SimFind(fd);
    if (counter != nullptr) {
        Trace("close", fd, Bound(fd));
        SimCounter* leader = counter->leader >= 0 ? SimFind(counter->leader) : nullptr;
        if (leader != nullptr) {
            leader->members.erase(std::remove_if(leader->members.begin(), leader->members.end(),
                                                 [fd](const std::pair<int, double>& m) { return m.first == fd; }),
                                  leader->members.end());
        }
        for (const auto& [member, rate] : counter->members) {
            if (SimCounter* orphan = SimFind(member)) {
                orphan->leader = -2;  // its leader is gone: it never counts again
            }
        }
        *counter = SimCounter();
    }
    NoteBound(fd, -1);
    return ::close(fd);
}

int BoundCpu(int fd)
{
    return Bound(fd);
}

void Visit(const std::vector<int>& cpus, const std::function<void(size_t)>& work)
{
    CpuVisit::Shared().Pass(cpus, IsSimulated(), work);
}

}  // namespace PmuAccess
