#ifndef QUENDAR_CPU_TIME_H
#define QUENDAR_CPU_TIME_H

// CPU time (user and system, in seconds) that a process or a command cost
// the machine, as the kernel accounts it: a command's figure includes every
// process it waited for, so one shell's figure covers its whole pipeline.

#include <sys/resource.h>

struct CpuTime {
    double user = 0;
    double system = 0;

    double Total() const { return user + system; }

    CpuTime& operator+=(const CpuTime& other)
    {
        user += other.user;
        system += other.system;
        return *this;
    }

    CpuTime operator-(const CpuTime& other) const
    {
        CpuTime difference;
        difference.user = user - other.user;
        difference.system = system - other.system;
        return difference;
    }

    static CpuTime Of(const struct rusage& usage)
    {
        CpuTime time;
        time.user = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
        time.system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
        return time;
    }

    // RUSAGE_SELF: every thread of this process. RUSAGE_CHILDREN: every
    // child it has reaped so far, with what they reaped in turn.
    static CpuTime OfProcess(int who)
    {
        struct rusage usage {};
        return getrusage(who, &usage) == 0 ? Of(usage) : CpuTime();
    }
};

#endif
