/* A monotonic clock that advances one second per reading (or the seconds
 * QUENDAR_CLOCK_STEP gives), loaded with LD_PRELOAD into a host build of
 * ostrum running on the simulated PMU.
 *
 * The simulated counters count rate x running time, and running time comes
 * from CLOCK_MONOTONIC: with the real clock every run prints slightly
 * different counts. With this clock the times a run sees depend only on the
 * order of its clock readings, so two builds that read the clock alike print
 * the same reports byte for byte, and a period's sleep ends at its first
 * check instead of waiting. Other clocks (wall time, CPU time) stay real. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static long long readings;

int clock_gettime(clockid_t clock, struct timespec* now)
{
    if (clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW || clock == CLOCK_BOOTTIME) {
        static long long step;
        if (step == 0) {
            const char* given = getenv("QUENDAR_CLOCK_STEP");
            step = given != 0 && atoll(given) > 0 ? atoll(given) : 1;
        }
        ++readings;
        now->tv_sec = 1000 + readings * step;
        now->tv_nsec = 0;
        return 0;
    }
    static clock_gettime_fn real;
    if (real == 0) {
        real = (clock_gettime_fn)dlsym(RTLD_NEXT, "clock_gettime");
    }
    return real(clock, now);
}
