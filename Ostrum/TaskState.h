#ifndef OSTRUM_TASK_STATE_H
#define OSTRUM_TASK_STATE_H

// Whether a measured process or thread still runs. A process that has exited
// stays in /proc as a zombie until its parent reaps it; for the measurement
// it has ended all the same, so a zombie is not taken for a live target.

namespace TaskState {

enum class State {
    Running,  // at least one thread not yet exited
    Ended,    // exited, not yet reaped (zombie or dead)
    Gone,     // no such process or thread any more
};

// pid is the measured id, owner the process that owns it (pid itself for a
// process). A process has ended when every one of its threads has.
State Of(int pid, int owner);

}  // namespace TaskState

#endif
