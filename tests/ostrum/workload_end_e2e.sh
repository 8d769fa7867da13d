#!/bin/bash
# The end of what is measured, with real processes: a command started with
# -e (in every option form) and a process that has exited but was not reaped
# by its parent (a zombie) end the periods like a process that is gone.
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000000\n' >sim.txt

# Waits (bounded) until process $1 is a zombie.
wait_zombie() {
    for _ in $(seq 1 100); do
        [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ] && return 0
        sleep 0.1
    done
    return 1
}

# words that start the workload | the process line it shows (a pattern: a
# command that has exited already shows its name only)
while IFS='|' read -r words process; do
    # shellcheck disable=SC2086
    ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 4 -i 1 $words
    expect_status 0 "$words"
    grep -Eq "^process: $process" out.txt || fail "$words: the started command is measured: $OUT"
    expect_in "$OUT" "has ended; stopping after" "$words: its end stops the periods"
    expect_not_in "$OUT" " 3 Times" "$words: no periods after its end"
    expect_in "$OUT" "Total Average" "$words: average printed"
    expect_in "$(tail -n 1 out.txt)" "Print info is saved to " "$words: results saved"
done <<'CASES'
-e /bin/sleep 1|/bin/sleep 1
-e/bin/true|(/bin/)?true
--exec=/bin/true|(/bin/)?true
--exec /bin/sleep 1|/bin/sleep 1
CASES

# A workload that cannot be started: one line, status 1, nothing measured.
rm -rf perf_results
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 1 -i 1 -e /nonexistent/prog
expect_status 1 "-e of a program that does not exist"
[ "$(grep -c 'failed to execute "/nonexistent/prog": No such file or directory' out.txt)" -eq 1 ] ||
    fail "one line naming the program and the reason: $OUT"
expect_not_in "$OUT" " Times" "nothing measured"
[ ! -e perf_results ] || fail "no results directory left for a workload that never ran"

# A process that becomes a zombie during the run: its parent (sleep 30)
# never reaps it.
sh -c 'sleep 1 & echo $! >child.pid; exec sleep 30' &
parent=$!
for _ in $(seq 1 50); do [ -s child.pid ] && break; sleep 0.1; done
child=$(cat child.pid)
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 4 -i 1 -c 0-3 -p "$child"
expect_status 0 "-p of a process that turns zombie"
expect_in "$OUT" "The measured process $child has ended" "zombie counts as ended"
expect_not_in "$OUT" " 3 Times" "no periods after the zombie"

# A process that is a zombie already: nothing to measure.
wait_zombie "$child" || fail "child became a zombie"
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 4 -i 1 -c 0-3 -p "$child"
expect_status 1 "-p of a zombie"
expect_in "$ERR" "pid $child has already ended" "one line for a zombie"
expect_not_in "$OUT" " Times" "nothing measured for a zombie"
kill "$parent"
wait "$parent" 2>/dev/null

finish
