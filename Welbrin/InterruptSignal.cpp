#include "InterruptSignal.h"

#include "StopSignal.h"

// Welbrin's task threads read their commands' output while a signal may
// arrive: their calls restart, and only the driver's wait wakes.
namespace InterruptSignal {

void Install()
{
    StopSignal::Install(StopSignal::Notify, true);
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
