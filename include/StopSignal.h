#ifndef QUENDAR_STOP_SIGNAL_H
#define QUENDAR_STOP_SIGNAL_H

// SIGINT/SIGTERM end a run from the main loop, never from inside the handler:
// the handler only records the signal (async-signal-safe), a sleep or wait of
// the driver wakes at once, and the driver tears down in the usual order.

namespace StopSignal {

// Records signum (first one wins) and wakes Sleep. Safe in a signal handler.
void Notify(int signum);

// Installs handler for SIGINT and SIGTERM. Without restartCalls a blocking
// call of the program breaks off with EINTR; with it, calls go on (threads
// reading their commands' output) and only Sleep wakes, through its pipe.
void Install(void (*handler)(int), bool restartCalls = false);

// The recorded signal, 0 when none.
int Pending();

// Sleeps up to seconds; false as soon as a stop signal is recorded.
bool Sleep(double seconds);

// Sleeps up to seconds, or until fd becomes readable (ready is then true);
// false as soon as a stop signal is recorded.
bool SleepUnlessReady(double seconds, int fd, bool& ready);

// Wakes a thread in WaitWake (or Sleep, which then sleeps on). Not for a
// signal handler: use Notify there.
void Wake();

// Waits up to seconds, or until Wake is called or a stop signal is recorded
// (also one recorded before); false when a stop signal is recorded. A Wake
// that came while no one waited ends the next wait at once, so an event
// recorded before Wake is never missed by a waiter that checks it first.
bool WaitWake(double seconds);

// Forgets a recorded signal (tests).
void Reset();

}  // namespace StopSignal

#endif
