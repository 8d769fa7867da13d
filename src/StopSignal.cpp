/*
 * Records the first SIGINT or SIGTERM and lets waiting threads notice it promptly. Install sets
 * the given handler for both signals. Notify stores the signal number only while none is recorded,
 * then writes a byte into a non-blocking self-pipe. Sleep, SleepUnlessReady and WaitWake poll that
 * pipe so a signal cuts a wait short. Wake lets another thread end a wait without a signal, and
 * Reset clears the recorded signal.
 */
#include "StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace {

// Read by every thread of a run and written by the handler or a test thread:
// a lock-free atomic is both async-signal-safe and free of data races.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the stop signal is recorded in a signal handler");
// Self-pipe: a signal arriving just before the sleep starts still wakes it.
int g_wake[2] = {-1, -1};

std::once_flag g_pipeMade;

void MakePipe()
{
    // If pipe fails, both ends stay at -1: Notify then skips its write, and poll ignores the
    // negative descriptor.
    if (g_wake[0] < 0) {
        if (pipe(g_wake) == 0) {
            for (int fd : g_wake) {
                // The ends are non-blocking, so a handler's write never blocks on a full pipe and
                // the draining reads stop once it is empty.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
    }
}

// Threads may wait and wake before any handler is installed (tests): the
// pipe is made once, whoever comes first.
void EnsurePipe()
{
    std::call_once(g_pipeMade, MakePipe);
}

int64_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic milliseconds, so changes to the wall clock do not stretch or cut a wait.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

namespace StopSignal {

void Notify(int signum)
{
    // errno is restored on exit, because the handler may interrupt code that is about to read it.
    const int saved = errno;
    int none = 0;
    // Only the first signal is kept: a later one finds a non-zero value and leaves it as it is.
    g_signal.compare_exchange_strong(none, signum);
    if (g_wake[1] >= 0) {
        const char byte = 1;
        ssize_t ignored = write(g_wake[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

void Install(void (*handler)(int), bool restartCalls)
{
    EnsurePipe();
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // restartCalls chooses whether interrupted system calls resume after the handler or fail with
    // EINTR.
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Pending()
{
    return g_signal;
}

bool Sleep(double seconds)
{
    EnsurePipe();
    const int64_t end = NowMs() + static_cast<int64_t>(seconds * 1000);
    while (g_signal == 0) {
        const int64_t left = end - NowMs();
        if (left <= 0) {
            return true;
        }
        pollfd wake{g_wake[0], POLLIN, 0};
        // Each pass waits at most 1000000 ms so the remaining time fits an int; a wake loops back
        // to check the signal and the clock again.
        const int ready = poll(&wake, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (ready > 0) {
            char buffer[16];
            // Every queued byte is drained so the next poll waits afresh.
            while (read(g_wake[0], buffer, sizeof(buffer)) > 0) {
            }
        }
    }
    return false;
}

bool SleepUnlessReady(double seconds, int fd, bool& ready)
{
    EnsurePipe();
    ready = false;
    const int64_t end = NowMs() + static_cast<int64_t>(seconds * 1000);
    while (g_signal == 0) {
        const int64_t left = end - NowMs();
        if (left <= 0) {
            return true;
        }
        pollfd watched[2] = {{g_wake[0], POLLIN, 0}, {fd, POLLIN, 0}};
        const int count = poll(watched, 2, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (count > 0 && watched[0].revents != 0) {
            char buffer[16];
            while (read(g_wake[0], buffer, sizeof(buffer)) > 0) {
            }
        }
        // Even when the watched descriptor is ready, a signal that came meanwhile is still
        // reported as a stop.
        if (count > 0 && watched[1].revents != 0) {
            ready = true;
            return g_signal == 0;
        }
    }
    return false;
}

void Wake()
{
    EnsurePipe();
    const char byte = 0;
    ssize_t ignored = write(g_wake[1], &byte, 1);
    (void)ignored;
}

bool WaitWake(double seconds)
{
    EnsurePipe();
    if (g_signal != 0) {
        return false;
    }
    pollfd wake{g_wake[0], POLLIN, 0};
    // There is only one poll: a wake, a signal's byte or the timeout ends the wait, and the result
    // says only whether no signal is recorded.
    if (poll(&wake, 1, static_cast<int>(seconds * 1000)) > 0) {
        char buffer[16];
        while (read(g_wake[0], buffer, sizeof(buffer)) > 0) {
        }
    }
    return g_signal == 0;
}

void Reset()
{
    g_signal = 0;
}

}  // namespace StopSignal
