// The driver's wait for a wave: it returns when the wave's last task ends,
// not at its next tick, and at once when a stop signal is recorded.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "InterruptSignal.h"
#include "WaveWait.h"

namespace {

// The safety tick of the wait under test: a wait that only woke on its tick
// would take this long, far beyond the bound below.
constexpr double kTickSeconds = 30;
constexpr double kBoundSeconds = 10;

struct Case {
    const char* name;
    std::vector<int> taskEndsAfterMs;  // the tasks of the wave that end, and when
    int tasksThatNeverEnd;
    int signalAfterMs;  // -1: no signal; 0: recorded before the wait
    bool expected;
};

const Case kCases[] = {
    // name                                     tasks ending      never  signal  result
    {"the last of three tasks ends the wait",   {20, 60, 150},    0,     -1,     true},
    {"a wave whose tasks have all ended",       {},               0,     -1,     true},
    {"a signal while a task still runs",        {},               1,     100,    false},
    {"a signal after some tasks ended",         {20, 40},         1,     150,    false},
    {"a signal recorded before the wait",       {},               1,     0,      false},
};

TEST(WaveWaitTest, ReturnsOnTheLastTasksEndOrOnASignal)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        InterruptSignal::Reset();
        const int tasks = static_cast<int>(c.taskEndsAfterMs.size()) + c.tasksThatNeverEnd;
        std::atomic<int> ended{0};
        if (c.signalAfterMs == 0) {
            InterruptSignal::Notify(SIGINT);
        }
        std::vector<std::thread> threads;
        for (int delay : c.taskEndsAfterMs) {
            threads.emplace_back([delay, &ended] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                ended++;
                WaveWait::TaskEnded();
            });
        }
        if (c.signalAfterMs > 0) {
            threads.emplace_back([&c] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.signalAfterMs));
                InterruptSignal::Notify(SIGINT);
            });
        }
        const auto start = std::chrono::steady_clock::now();
        const bool done = WaveWait::Until([&ended, tasks] { return ended.load() == tasks; }, kTickSeconds);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(done, c.expected);
        EXPECT_LT(waited, kBoundSeconds);
        if (done) {
            // Never before the wave's last task.
            EXPECT_EQ(ended.load(), tasks);
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    InterruptSignal::Reset();
}

}  // namespace
