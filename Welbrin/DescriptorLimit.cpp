#include "DescriptorLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace {

// Welbrin's own: standard streams, the log file, the driver's wake-up pipe,
// seven tasks' pipes and result files, with room for the report page.
constexpr long kOwnDescriptors = 32;
// Per CPU recorded: one per event of the off-CPU recording (up to three
// scheduler tracepoints); the on-CPU recording is another process with one.
constexpr long kDescriptorsPerCpu = 3;

}  // namespace

long DescriptorsNeeded(int cpuCount)
{
    return kOwnDescriptors + kDescriptorsPerCpu * (cpuCount > 0 ? cpuCount : 1);
}

bool EnsureDescriptors(long needed, std::string& reason)
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        reason = std::string("cannot read the open-files limit: ") + std::strerror(errno);
        return false;
    }
    const rlim_t want = static_cast<rlim_t>(needed);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= want) {
        return true;
    }
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) {
        reason = "too few open files allowed: the limit (ulimit -n) is " + std::to_string(limit.rlim_max) +
                 ", a run on this machine needs at least " + std::to_string(needed);
        return false;
    }
    limit.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        reason = "cannot raise the open-files limit to " + std::to_string(needed) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
