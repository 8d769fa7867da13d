#!/bin/bash
# What a run says at its end must be what happened: a table of machines set
# up to make one thing go wrong (or to trip the old checks), each with the
# status, the closing lines and the files the run must leave.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
scratch=$(mktemp -d)
cleanup() {
    for m in $(awk '{print $2}' /proc/self/mounts | grep -F "$scratch" | sort -r); do umount "$m"; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Each case: a set-up run in the working directory before welbrin starts
# (it may change PATH or mounts of this private namespace), then checks.

# The first run after boot: tracefs is not mounted. The tracepoint check must
# still learn what the kernel has, and the off-CPU recording must work.
setup_tracefs_unmounted() {
    while awk '{print $2}' /proc/self/mounts | grep -qxE '/sys/kernel(/debug)?/tracing'; do
        umount /sys/kernel/tracing 2>/dev/null || umount /sys/kernel/debug/tracing 2>/dev/null || break
    done
    awk '{print $2}' /proc/self/mounts | grep -qx /sys/kernel/tracing && fail "tracefs stays mounted"
}
check_tracefs_unmounted() {
    local status=$1 out=$2 dir
    [ "$status" -eq 0 ] || fail "tracefs: status $status, want 0"
    dir=$(closing_dir "$out")
    [ -n "$dir" ] || { fail "tracefs: no closing line"; return; }
    [ -s "$dir/perfg_Off-CPU.data" ] || fail "tracefs: off-CPU data missing or empty"
    grep -q 'schedule' "$dir/perfg_Off-CPU.svg" || fail "tracefs: off-CPU graph without scheduler frames"
    # Every tracepoint asked for is one this kernel has.
    mountpoint -q /sys/kernel/tracing || mount -t tracefs tracefs /sys/kernel/tracing
    local tp
    for tp in $(sed -n 2p "$dir/perfg_Off-CPU_record.txt" | grep -o -- '-e [^ ]*' | cut -c4-); do
        grep -qx "$tp" /sys/kernel/tracing/available_events || fail "tracefs: asked for $tp, which this kernel lacks"
    done
}

# perf stat fails (the machine's perf, first on the search path, refuses it):
# the task is named, the others' files stand, the status says so.
setup_perf_stat_fails() {
    mkdir -p "$scratch/bin"
    cat >"$scratch/bin/perf" <<'PERF'
#!/bin/sh
if [ "$1" = stat ]; then echo "perf: stat refused by the test" >&2; exit 1; fi
exec /tmp/WelbrinBin/bin/perf_static_x86_64 "$@"
PERF
    chmod +x "$scratch/bin/perf"
    PATH="$scratch/bin:$PATH"
}
check_perf_stat_fails() {
    local status=$1 out=$2 dir
    [ "$status" -eq 3 ] || fail "perf stat: status $status, want 3"
    dir=$(closing_dir "$out")
    [ -n "$dir" ] || { fail "perf stat: the files saved are not named"; return; }
    tail -n 1 "$out" | grep -q 'WARN  : 1 of 9 tasks failed: perf stat (perf: stat refused by the test (status 1))$' ||
        fail "perf stat: last line: $(tail -n 1 "$out")"
    grep -q 'stat refused by the test' "$dir/perf_stat.txt" || fail "perf stat: its output is not kept"
    local f
    for f in pidstat.txt system_cpu_load.txt perfg_On-CPU.data perfg_On-CPU.svg perfg_Off-CPU.data; do
        [ -s "$dir/$f" ] || fail "perf stat: $f of another task missing"
    done
}

# The working directory is a full filesystem: nothing may be claimed saved,
# each file that could not be written is named once, with the reason.
setup_disk_full() {
    mkdir -p "$scratch/full"
    mount -t tmpfs -o size=256k tmpfs "$scratch/full"
    cd "$scratch/full" || return
    dd if=/dev/zero of=filler bs=4k 2>/dev/null
}
check_disk_full() {
    local status=$1 out=$2
    [ "$status" -eq 4 ] || fail "disk full: status $status, want 4"
    grep -q 'Collect info saved' "$out" && fail "disk full: claims the results were saved"
    grep -q 'ERROR : write file .*/pidstat.txt failed: No space left on device' "$out" ||
        fail "disk full: pidstat.txt not named with the reason"
    local twice
    twice=$(grep -o 'write file [^ ]* failed' "$out" | sort | uniq -d)
    [ -z "$twice" ] || fail "disk full: named more than once: $twice"
    tail -n 1 "$out" | grep -q 'WARN  : 9 of 9 tasks failed: .*pidstat (cannot write pidstat.txt)' ||
        fail "disk full: last line: $(tail -n 1 "$out")"
}

# The fields of one task in the run record, as "outcome|reason|note; note".
task_record() {
    python3 -c '
import json, sys
for task in json.load(open(sys.argv[1]))["tasks"]:
    if task["name"] == sys.argv[2]:
        print(task["outcome"] + "|" + task.get("reason", "") + "|" + "; ".join(task.get("notes", [])))
' "$1" "$2"
}

# A process that never runs while it is watched: perf finds no samples of it
# and counts nothing. That is the answer, not a failure: status 0, the tool's
# own words on the closing lines and in the record, no error picture drawn.
check_idle_pid() {
    local status=$1 out=$2 dir
    [ "$status" -eq 0 ] || fail "idle pid: status $status, want 0: $(tail -n 2 "$out")"
    dir=$(closing_dir "$out")
    [ -n "$dir" ] || { fail "idle pid: no closing line"; return; }
    tail -n 1 "$out" | grep -q 'INFO  : Collect info saved to: ' || fail "idle pid: last line: $(tail -n 1 "$out")"
    grep -q 'INFO  : [0-9] of 9 tasks found no data: .*On-CPU flame graph (perf report: The perfg_On-CPU.data data has no samples!)' "$out" ||
        fail "idle pid: no-data line: $(grep 'found no data' "$out")"
    grep -q 'tasks failed' "$out" && fail "idle pid: tasks called failed: $(grep 'tasks failed' "$out")"
    local record
    record=$(task_record "$dir/welbrin_run.json" "On-CPU flame graph")
    case $record in "no data|perf report: The perfg_On-CPU.data data has no samples!|"*) ;;
        *) fail "idle pid: On-CPU in the record: $record" ;; esac
    [ -e "$dir/perfg_On-CPU.svg" ] && fail "idle pid: an On-CPU graph was drawn from no samples"
    [ -s "$dir/perfg_On-CPU.data" ] || fail "idle pid: the On-CPU data file is not kept"
}

# The On-CPU data file is cut short after perf wrote it: however perf reads
# what is left, the task failed, and the reason says the file is cut.
setup_truncated_data() {
    mkdir -p "$scratch/bin"
    cat >"$scratch/bin/perf" <<'PERF'
#!/bin/bash
/tmp/WelbrinBin/bin/perf_static_x86_64 "$@"
status=$?
if [ "$1" = record ]; then
    while [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done
    case $out in *On-CPU.data) truncate -s $(($(stat -c %s "$out") * 6 / 10)) "$out" ;; esac
fi
exit $status
PERF
    chmod +x "$scratch/bin/perf"
    PATH="$scratch/bin:$PATH"
}
check_truncated_data() {
    local status=$1 out=$2
    [ "$status" -eq 3 ] || fail "truncated: status $status, want 3"
    tail -n 1 "$out" | grep -q 'WARN  : 1 of 9 tasks failed: On-CPU flame graph (perfg_On-CPU.data is cut short' ||
        fail "truncated: last line: $(tail -n 1 "$out")"
    grep -q 'found no data: .*On-CPU' "$out" && fail "truncated: a cut file taken for no data"
}

# perf stat of an idle process, as this machine's perf printed it: every
# event <not counted> or <not supported>. No data, with the event names.
setup_stat_nothing_counted() {
    mkdir -p "$scratch/bin"
    cat >"$scratch/bin/perf" <<PERF
#!/bin/sh
if [ "\$1" = stat ]; then cat "$here/perf-stat-idle-pid.txt" >&2; exit 0; fi
exec /tmp/WelbrinBin/bin/perf_static_x86_64 "\$@"
PERF
    chmod +x "$scratch/bin/perf"
    PATH="$scratch/bin:$PATH"
}
check_stat_nothing_counted() {
    local status=$1 out=$2 dir record
    [ "$status" -eq 0 ] || fail "stat: status $status, want 0: $(tail -n 2 "$out")"
    dir=$(closing_dir "$out")
    [ -n "$dir" ] || { fail "stat: no closing line"; return; }
    grep -q 'found no data: .*perf stat (perf stat: 4 events <not counted>, 4 events <not supported>)' "$out" ||
        fail "stat: no-data line: $(grep 'found no data' "$out")"
    record=$(task_record "$dir/welbrin_run.json" "perf stat")
    [ "$record" = "no data|perf stat: 4 events <not counted>, 4 events <not supported>|<not counted>: task-clock, context-switches, cpu-migrations, page-faults; <not supported>: cycles, instructions, branches, branch-misses" ] ||
        fail "stat: perf stat in the record: $record"
    grep -q '<not counted> msec task-clock' "$dir/perf_stat.txt" || fail "stat: perf's output is not kept"
}

run_case() {
    local name=$1
    shift
    echo "case: $name"
    (
        mkdir -p "$scratch/$name" && cd "$scratch/$name" || exit 1
        "setup_$name"
        timeout 120 env WELBRIN_E2E_CASE="$name" "$welbrin" "$@" >"$scratch/$name.out" 2>&1
        echo $? >"$scratch/$name.status"
    )
    "check_$name" "$(cat "$scratch/$name.status")" "$scratch/$name.out"
    rm -rf /tmp/WelbrinBin /tmp/async-profiler-3.0-linux-x64
}

# case                  arguments
run_case tracefs_unmounted -t 1
run_case perf_stat_fails -t 1
run_case disk_full -t 1
sleep 600 &
idle=$!
setup_idle_pid() { :; }
run_case idle_pid -t 1 -p "$idle"
run_case truncated_data -t 1 -p "$idle"
run_case stat_nothing_counted -t 1 -p "$idle"
kill "$idle"
[ "$failures" -eq 0 ] || for f in "$scratch"/*.out; do echo "== $f"; tail -n 20 "$f"; done
finish
