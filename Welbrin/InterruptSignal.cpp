#include "InterruptSignal.h"

#include <signal.h>

#include "StopSignal.h"

// Welbrin's task threads read their commands' output while a signal may
// arrive: their calls restart, and only the driver's wait wakes.
namespace InterruptSignal {

void Install()
{
    StopSignal::Install(StopSignal::Notify, true);
    // A reader that went away (welbrin ... | head -1) stops the run as
    // SIGTERM would, so it still stops its processes and removes its
    // directories instead of dying with them left behind; writes to the
    // closed pipe then fail and the log file keeps the lines.
    struct sigaction action {};
    action.sa_handler = StopSignal::Notify;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

int Pending()
{
    return StopSignal::Pending();
}

bool Sleep(double seconds)
{
    return StopSignal::Sleep(seconds);
}

void Wake()
{
    StopSignal::Wake();
}

bool WaitWake(double seconds)
{
    return StopSignal::WaitWake(seconds);
}

void Notify(int signum)
{
    StopSignal::Notify(signum);
}

void Reset()
{
    StopSignal::Reset();
}

}  // namespace InterruptSignal
