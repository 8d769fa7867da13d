#ifndef OSTRUM_TARGET_WATCH_H
#define OSTRUM_TARGET_WATCH_H

// Waits out a sampling period of a measured process or thread, waking as soon
// as it ends, so the counts of its last moments are read when it ends rather
// than lost with the rest of a period. A process is watched through a pidfd
// (readable once every thread has exited, whether or not it was reaped);
// where the kernel gives none (a thread of another process, an older
// kernel), its state is looked at every few milliseconds.

namespace TargetWatch {

enum class Wake {
    Elapsed,  // the whole period passed
    Ended,    // the measured process or thread ended during it
    Stopped,  // a stop signal was recorded
};

class Watch {
public:
    // pid: the measured id; owner: the process owning it (pid for a process).
    Watch(int pid, int owner);
    ~Watch();

    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    Wake Sleep(double seconds);

private:
    bool TargetEnded() const;

    int m_pid;
    int m_owner;
    int m_pidFd = -1;
};

}  // namespace TargetWatch

#endif
