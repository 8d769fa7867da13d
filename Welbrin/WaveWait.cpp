#include "WaveWait.h"

#include "InterruptSignal.h"

namespace WaveWait {

void TaskEnded()
{
    InterruptSignal::Wake();
}

bool Until(const std::function<bool()>& waveDone, double tickSeconds)
{
    // A task that ends between the check and the wait has already left its
    // wake-up behind, so the wait returns at once and the check sees it.
    while (InterruptSignal::Pending() == 0) {
        if (waveDone()) {
            return true;
        }
        if (!InterruptSignal::WaitWake(tickSeconds)) {
            return false;
        }
    }
    return false;
}

}  // namespace WaveWait
