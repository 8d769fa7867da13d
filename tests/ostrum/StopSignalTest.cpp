#include "StopSignal.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

void Record(int signum)
{
    StopSignal::Notify(signum);
}

TEST(StopSignal, SignalBeforeOrDuringTheSleepEndsIt)
{
    StopSignal::Reset();
    EXPECT_TRUE(StopSignal::Sleep(0.01)) << "a sleep without signal runs to its end";
    EXPECT_EQ(StopSignal::Pending(), 0);

    StopSignal::Install(Record);
    raise(SIGTERM);
    // Would sleep an hour if the recorded signal did not end it.
    EXPECT_FALSE(StopSignal::Sleep(3600));
    EXPECT_EQ(StopSignal::Pending(), SIGTERM);

    raise(SIGINT);
    EXPECT_EQ(StopSignal::Pending(), SIGTERM) << "the first signal is the one reported";
    StopSignal::Reset();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

// A descriptor that becomes readable ends the sleep and says so; without it
// the sleep runs out; a recorded signal ends it either way.
TEST(StopSignal, SleepUnlessReadyWakesForTheDescriptor)
{
    struct Case {
        const char* name;
        bool written;  // the descriptor is readable
        bool signal;   // a stop signal is recorded
        double seconds;
        bool result;
        bool ready;
    };
    const Case cases[] = {
        {"readable", true, false, 3600, true, true},
        {"runs_out", false, false, 0.01, true, false},
        {"stopped", false, true, 3600, false, false},
    };
    for (const Case& c : cases) {
        StopSignal::Reset();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        if (c.written) {
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        }
        if (c.signal) {
            StopSignal::Notify(SIGINT);
        }
        bool ready = !c.ready;
        EXPECT_EQ(StopSignal::SleepUnlessReady(c.seconds, fds[0], ready), c.result) << c.name;
        EXPECT_EQ(ready, c.ready) << c.name;
        close(fds[0]);
        close(fds[1]);
    }
    StopSignal::Reset();
}

}  // namespace
