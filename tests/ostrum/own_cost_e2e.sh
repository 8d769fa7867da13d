#!/bin/bash
# Ostrum's own cost per period in the data files, for a system-wide run of
# every report and for a measured process: present in every period and in
# the closing summary, plausible against the CPU time the process used as
# the kernel accounts it (own_cost_check.py), and never in the text output.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"

check="python3 $here/own_cost_check.py"
printf '* * 1000000\n' >sim.txt

# own_cost_run <what> [--threads=N] <machine> <ostrum args...>
own_cost_run() {
    local what=$1 threads=--threads=1
    shift
    case "$1" in --threads=*) threads=$1; shift ;; esac
    local machine=$1
    shift
    local rundir
    rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
    QUENDAR_SYSROOT=$MACHINES/$machine QUENDAR_PMU_SIM=$SCRATCH/sim.txt \
        $check "$threads" "$rundir" $EMU "$OSTRUM" "$@" >"$rundir/check" ||
        fail "$what: $(head -5 "$rundir/check")"
    if grep -q -e own_cost -e footprint "$rundir/stdout" "$rundir"/perf_results/*/perf_info.txt; then
        fail "$what: the own cost shows in the text output"
    fi
}

own_cost_run "every report, system-wide" q60-2s -m all -t 2 -i 1

sleep 60 &
target=$!
own_cost_run "a measured process" --threads=1 q60-2s -m bandwidth -t 2 -i 1 -c 0-3 -p "$target"
kill "$target"
wait "$target" 2>/dev/null

finish
