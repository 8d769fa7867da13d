#!/bin/bash
# The command given with -e, run as a user runs it: its words reach it
# unchanged, it gets the caller's environment (proxies left out), its whole
# life is measured up to its last moments, and how it ended is reported and
# recorded. A -p process that ends mid-period is measured up to its end too,
# and a -K that matches no thread says so.
. "$(dirname "$0")/e2e-lib.sh"

RATE=1000000
printf '* * %s\n' "$RATE" >sim.txt

# json <python expression over d, the run's perf_info.json>
json() {
    local file
    file=$(tail -n 1 out.txt)
    file=${file#Print info is saved to }
    python3 - "${file%/perf_info.txt}/perf_info.json" "$1" 2>/dev/null <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
print(eval(sys.argv[2]))
PY
}
csv_of_run() {
    local file
    file=$(tail -n 1 out.txt)
    file=${file#Print info is saved to }
    cat "${file%/perf_info.txt}/perf_info.csv"
}

# The last period of a process that ended during it: cut short, its length
# in the data files within bounds, and the count of its one counted CPU
# (rate r on every counter) r x that length within 5 %.
expect_cut_short() {  # WHAT PERIODS LOW HIGH
    local what=$1 periods=$2 low=$3 high=$4 last=$(($2 - 1))
    [ "$(json 'd["periods_done"]')" = "$periods" ] || fail "$what: $periods periods: $(json 'd["periods_done"]')"
    [ "$(json 'd["complete"]')" = True ] || fail "$what: the average is written"
    [ "$(json '[p.get("cut_short", False) for p in d["periods"]].count(True)')" = 1 ] ||
        fail "$what: one period is cut short"
    [ "$(json 'd["periods"][-1].get("cut_short")')" = True ] || fail "$what: the last period is the one cut short"
    local seconds
    seconds=$(json 'd["periods"][-1]["seconds"]')
    python3 -c "import sys; sys.exit(not ($low <= $seconds <= $high))" ||
        fail "$what: the last period lasted $seconds s, expected $low to $high"
    local count
    count=$(json 'd["periods"][-1]["reports"][0]["events"][0]["count"]')
    python3 -c "import sys; e = $RATE * $seconds; sys.exit(not abs($count - e) <= 0.05 * e)" ||
        fail "$what: count $count is not $RATE x $seconds within 5 %"
    grep -q "^Period $last was cut short by the end of the measured process: it lasted [0-9.]* s$" out.txt ||
        fail "$what: one plain line says the period was cut short: $OUT"
    [ "$(grep -A1 '^Period .* was cut short' out.txt | tail -n 1 | grep -c " $last Times$")" = 1 ] ||
        fail "$what: the line stands right before its period's block"
    expect_not_in "$OUT" " $periods Times" "$what: no period after the end"
    csv_of_run | grep -q "^$last,[^,]*,Period,Cut short,value,[0-9.]*,s"$'\r'"$" ||
        fail "$what: the CSV holds the cut-short period's length"
    [ "$(decode out.txt | grep -c 'Total Average')" = 1 ] || fail "$what: the average follows"
}

# Words holding blanks reach the program as they are.
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 2 -i 1 -c 0 -e printf '[%s]' 'a b' c
expect_status 0 "-e printf"
expect_in "$OUT" "[a b][c]" "printf gets each word whole"
expect_not_in "$OUT" "[a][b]" "no word split"

# A shell command line runs as given and its whole life is measured, up to
# the end of the period it ends in.
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 5 -i 1 -c 0 -e sh -c 'sleep 1.5; echo "done: $0"' 'x y'
expect_status 0 "-e sh -c"
expect_in "$OUT" "done: x y" "sh -c ran its script with its own arguments"
expect_not_in "$ERR" "missing operand" "the script was not cut into words"
expect_cut_short "-e sh -c" 2 0.2 1.0

# The caller's environment arrives whole, proxies left out, and a bare name
# is found along the caller's PATH.
mkdir -m 700 bin
cat >bin/show-env <<'SH'
#!/bin/sh
env >"$PWD/env.txt"
SH
chmod 700 bin/show-env
(
    export PATH="$PWD/bin:$PATH" FOO="a b" http_proxy=http://proxy:3128 HTTPS_PROXY=http://proxy:3129 No_Proxy=local
    ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 1 -i 1 -c 0 -e show-env
    exit "$STATUS"
)
STATUS=$?
expect_status 0 "-e of a program on the caller's PATH"
grep -qx 'FOO=a b' env.txt || fail "FOO arrives with its blank: $(cat env.txt)"
grep -qx "PATH=$PWD/bin:$PATH" env.txt || fail "PATH arrives intact: $(grep PATH env.txt)"
grep -qi '_proxy=' env.txt && fail "no proxy variable arrives: $(grep -i _proxy env.txt)"

# A command shorter than a period gets one period and an average; nothing
# is said to be empty.
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 3 -i 1 -c 0 -e true
expect_status 0 "-e true"
[ "$(decode out.txt | grep -c ' 0 Times$')" = 1 ] || fail "-e true: one period: $OUT"
expect_not_in "$OUT" " 1 Times" "-e true: only one period"
[ "$(decode out.txt | grep -c 'Total Average')" = 1 ] || fail "-e true: an average"
expect_not_in "$OUT" "after 0 period(s)" "-e true: never an average of no period"
expect_not_in "$ERR" "perf count is empty" "-e true: counts exist"
[ "$(json 'd["periods_done"]')" = 1 ] || fail "-e true: one period in the JSON"

# A command ending mid-run: its last half second is its own period.
low=0.3
# Under an emulator the start-up before the counters run takes longer and
# eats into the command's last period.
[ -n "$EMU" ] && low=0.05
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 5 -i 1 -c 0 -e sleep 2.5
expect_status 0 "-e sleep 2.5"
expect_cut_short "-e sleep 2.5" 3 "$low" 1.0

# How the command ended: one line right after the line saying it ended, the
# same in the JSON; Ostrum's own status stays its own.
while IFS='|' read -r script line known exit signal; do
    ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 3 -i 1 -c 0 -e sh -c "$script"
    expect_status 0 "-e sh -c '$script'"
    [ "$(grep -A1 '^The measured process .* has ended' out.txt | tail -n 1)" = "$line" ] ||
        fail "'$script': '$line' right after the end line: $OUT"
    [ "$(json '[d["command"][k] for k in ("status_known", "exit_status", "signal")]')" = "[$known, $exit, $signal]" ] ||
        fail "'$script': JSON command $(json 'd["command"]')"
done <<'CASES'
exit 7|The command exited with status 7|True|7|None
kill -TERM $$|The command was ended by signal 15 (Terminated)|True|None|15
CASES

# A command that outlives the periods keeps running; its status is unknown.
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 1 -i 1 -c 0 -e sleep 30
expect_status 0 "-e sleep 30 -t 1"
expect_not_in "$OUT" "The command " "no status for a command still running"
[ "$(json '[d["command"][k] for k in ("status_known", "exit_status", "signal")]')" = "[False, None, None]" ] ||
    fail "outliving command: JSON command $(json 'd["command"]')"
pid=$(sed -n 's/^pid: //p' out.txt | head -n 1)
kill -0 "$pid" 2>/dev/null || fail "the command keeps running after the periods"
kill "$pid" 2>/dev/null

# A -p process ending mid-period, started when the counters run (the pid
# line), so its last half second falls in its third period; no status.
rm -f out.txt
(for _ in $(seq 1 500); do grep -q '^pid:' out.txt 2>/dev/null && break; sleep 0.02; done; exec sleep 2.5) &
target=$!
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 5 -i 1 -c 0 -p "$target"
expect_status 0 "-p of a process ending mid-period"
expect_cut_short "-p" 3 "$low" 1.0
expect_not_in "$OUT" "The command " "no status for a -p process"
[ "$(json '"command" in d')" = False ] || fail "no command object for -p"
wait "$target" 2>/dev/null

# -K matching no thread: one line naming the pattern (control bytes
# escaped) and the process's thread count; the run goes on.
sleep 30 &
target=$!
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 1 -i 1 -c 0 -p "$target" -K $'no\amatch'
expect_status 0 "-p -K matching nothing"
grep -qxF -- "-K 'no\\x07match' matches no thread of process $target, which has 1 thread(s); nothing is counted until a thread matches" out.txt ||
    fail "-p: the line names the pattern and the thread count: $OUT"
grep -a 'matches no thread' out.txt | grep -q $'\a' && fail "-p: the control byte is escaped, never printed"
[ "$(grep -A1 "^process: " out.txt | tail -n 1 | cut -c1-3)" = "-K " ] || fail "-p: said when the counters open"
expect_in "$(decode out.txt)" " 0 Times" "-p -K: the run goes on"
ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 1 -i 1 -c 0 -p "$target" -K 'sleep'
expect_not_in "$OUT" "matches no thread" "-K matching the thread says nothing"
kill "$target"
wait "$target" 2>/dev/null

ostrum q60-2s "$PWD/sim.txt" -m cache-miss -t 2 -i 1 -c 0 -K 'no-match' -e sleep 30
expect_status 0 "-e -K matching nothing"
pid=$(sed -n 's/^pid: //p' out.txt | head -n 1)
[ "$(grep -c "^-K 'no-match' matches no thread of process $pid, which has 1 thread(s)" out.txt)" = 1 ] ||
    fail "-e: said once: $OUT"
grep -B2 "^-K 'no-match'" out.txt | grep -q ' 0 Times$' || fail "-e: said after the first period: $OUT"
kill "$pid" 2>/dev/null

finish
