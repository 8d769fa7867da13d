#ifndef WELBRIN_INTERRUPT_SIGNAL_H
#define WELBRIN_INTERRUPT_SIGNAL_H

// SIGINT and SIGTERM end a Welbrin run from the driver, never from inside the
// handler: the handler only records the signal (async-signal-safe) and wakes
// the driver's wait, and the driver then stops the run's processes, removes
// its working directories and says which files are incomplete.

namespace InterruptSignal {

// Handles SIGINT, SIGTERM and SIGPIPE from now on.
void Install();

// The recorded signal, 0 when none. Safe from any thread.
int Pending();

// Sleeps up to `seconds`; false as soon as a signal is recorded (also when
// one already was).
bool Sleep(double seconds);

// Wakes the driver's WaitWake: a task has ended.
void Wake();

// Waits up to `seconds` or until Wake; false as soon as a signal is recorded
// (also when one already was).
bool WaitWake(double seconds);

// Records `signum` as the handler does (tests) and forgets it again.
void Notify(int signum);
void Reset();

}  // namespace InterruptSignal

#endif
