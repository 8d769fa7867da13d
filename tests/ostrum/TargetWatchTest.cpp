#include "TargetWatch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "NamedThreads.h"
#include "StopSignal.h"

namespace {

// A child process that exits when told (its exit then ends a watched
// sleep), or never.
pid_t ChildExitingOnRead(int& trigger)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) < 0) {
        }
        _exit(3);
    }
    close(fds[0]);
    trigger = fds[1];
    return pid;
}

// A watched sleep ends when the process ends (reaped or not), and runs out
// while it lives.
TEST(TargetWatch, ASleepEndsWithTheProcess)
{
    struct Case {
        const char* name;
        bool ends;
        bool reaped;  // its parent reaped it before the watch began
        double seconds;
        TargetWatch::Wake expected;
    };
    const Case cases[] = {
        {"still_running", false, false, 0.05, TargetWatch::Wake::Elapsed},
        {"ends_during_the_sleep", true, false, 3600, TargetWatch::Wake::Ended},
        {"ended_and_reaped", true, true, 3600, TargetWatch::Wake::Ended},
    };
    for (const Case& c : cases) {
        StopSignal::Reset();
        int trigger = -1;
        const pid_t pid = ChildExitingOnRead(trigger);
        ASSERT_GT(pid, 0);
        if (c.reaped) {
            close(trigger);
            waitpid(pid, nullptr, 0);
        }
        {
            TargetWatch::Watch watch(pid, pid);
            if (c.ends && !c.reaped) {
                close(trigger);  // the child reads end of file and exits
            }
            EXPECT_EQ(watch.Sleep(c.seconds), c.expected) << c.name;
        }
        if (!c.reaped) {
            if (!c.ends) {
                close(trigger);
            }
            waitpid(pid, nullptr, 0);
        }
    }
}

// A thread of another process has no pidfd of its own: its state is looked
// at instead, and a stop signal still ends the sleep.
TEST(TargetWatch, AThreadIsWatchedByItsState)
{
    StopSignal::Reset();
    NamedThreads threads(1, "tw-thread");
    const int tid = threads.Tids().front();
    {
        TargetWatch::Watch watch(tid, getpid());
        EXPECT_EQ(watch.Sleep(0.05), TargetWatch::Wake::Elapsed);
        StopSignal::Notify(SIGTERM);
        EXPECT_EQ(watch.Sleep(3600), TargetWatch::Wake::Stopped);
    }
    StopSignal::Reset();
    {
        TargetWatch::Watch gone(4194311, 4194311);  // above any pid the kernel gives
        EXPECT_EQ(gone.Sleep(3600), TargetWatch::Wake::Ended);
    }
}

}  // namespace
