#include "TargetWatch.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "StopSignal.h"
#include "TaskState.h"

namespace {

// How often the state of a target without a pidfd is looked at.
constexpr double kPollSeconds = 0.02;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int OpenPidFd(int pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

}  // namespace

namespace TargetWatch {

Watch::Watch(int pid, int owner) : m_pid(pid), m_owner(owner)
{
    // Only a process has a pidfd that tells when all of it has ended.
    if (pid == owner && pid > 0) {
        m_pidFd = OpenPidFd(pid);
    }
}

Watch::~Watch()
{
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
    }
}

bool Watch::TargetEnded() const
{
    return TaskState::Of(m_pid, m_owner) != TaskState::State::Running;
}

Wake Watch::Sleep(double seconds)
{
    if (m_pidFd >= 0) {
        bool ended = false;
        if (!StopSignal::SleepUnlessReady(seconds, m_pidFd, ended)) {
            return Wake::Stopped;
        }
        return ended ? Wake::Ended : Wake::Elapsed;
    }
    const double end = Now() + seconds;
    for (;;) {
        if (TargetEnded()) {
            return Wake::Ended;
        }
        const double left = end - Now();
        if (left <= 0) {
            return Wake::Elapsed;
        }
        if (!StopSignal::Sleep(left < kPollSeconds ? left : kPollSeconds)) {
            return Wake::Stopped;
        }
    }
}

}  // namespace TargetWatch
