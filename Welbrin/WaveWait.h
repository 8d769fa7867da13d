#ifndef WELBRIN_WAVE_WAIT_H
#define WELBRIN_WAVE_WAIT_H

// The driver's wait for the tasks of a wave. It wakes when a task ends, so a
// wave costs no more than its slowest task, and at once on SIGINT or SIGTERM.

#include <functional>

namespace WaveWait {

// Called by a task as its very last step, once its end can be seen by the
// driver's check.
void TaskEnded();

// Returns true as soon as `waveDone` holds, false as soon as a stop signal is
// recorded (also one recorded before). `waveDone` is checked at the start,
// after every task end and, as a safety net only, every `tickSeconds`.
bool Until(const std::function<bool()>& waveDone, double tickSeconds = 1.0);

}  // namespace WaveWait

#endif
