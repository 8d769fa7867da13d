#!/usr/bin/env bash
# What a run writes into its results directory as it goes: every byte
# written there over a 20-period run of every report stays within twice
# the size of the files it leaves (each period appended once, the document
# and the page written at the end), counted from the write calls; a run
# killed outright leaves its periods in the periods file and CSV, and
# ostrum-report reads them; BIOS changes pending a restart are said in one
# line after the parameter lines and again just before the results path,
# in perf_info.txt, the JSON and the page, and nowhere on a machine
# without pending changes.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"
: "${OSTRUM_REPORT:?}"

results() {
    ls -d "$rundir"/perf_results/*/ 2>/dev/null | head -1
}

pending_line="BIOS changes are pending a restart: these figures show the settings in force"

# 20 periods of every report on two sockets, the terminal output thrown
# away; the write calls into the results directory counted by strace.
rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
echo '* * 1000' >"$rundir/pmu-sim.txt"
(cd "$rundir" && QUENDAR_SYSROOT="$MACHINES/q60-2s" QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" \
    strace -f -qq -y -e trace=write,pwrite64,writev -o "$rundir/trace" $EMU "$OSTRUM" -m all -t 20 -i 1 \
    >/dev/null 2>"$rundir/stderr")
[ $? -eq 0 ] || fail "20 periods: status not 0 ($(head -3 "$rundir/stderr"))"
dir=$(results)
python3 - "$rundir/trace" "$dir" <<'PY' || fail "20 periods: bytes written into the results directory"
import os, re, sys
trace, results = sys.argv[1], os.path.realpath(sys.argv[2])
call = re.compile(r"^(?:\d+ +)?(?:write|pwrite64|writev)\(\d+<(.*?)>,.*\) += (\d+)$")
written = 0
for line in open(trace, errors="replace"):
    m = call.match(line.strip())
    if m and os.path.dirname(m.group(1)) == results:
        written += int(m.group(2))
final = sum(os.path.getsize(os.path.join(results, n)) for n in os.listdir(results))
names = sorted(os.listdir(results))
assert {"perf_info.txt", "perf_info.json", "perf_info_periods.jsonl", "perf_info.csv", "perf_info.html"} <= set(names), names
# The count saw the files being written at all.
assert written >= final, (written, final)
assert written <= 2 * final, "%d bytes written for %d bytes of files (%.1f times)" % (written, final, written / final)
print("written %d for %d bytes of files" % (written, final))
PY

# Killed outright after two periods: the document still is the one of the
# start, the periods are in the periods file and the CSV, and ostrum-report
# compares the run on them.
run_ostrum q60-bios-before '* * 1000' -m bandwidth -t 2 -i 1
[ "$status" -eq 0 ] || fail "whole run: status $status ($err)"
whole=$(results)
rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
echo '* * 1000' >"$rundir/pmu-sim.txt"
(cd "$rundir" && exec env QUENDAR_SYSROOT="$MACHINES/q60-bios-before" QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" \
    $EMU "$OSTRUM" -m bandwidth -t 1000 -i 1 >"$rundir/stdout" 2>"$rundir/stderr") &
run=$!
for _ in $(seq 1 300); do
    [ "$(cat "$(results)perf_info_periods.jsonl" 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.1
done
kill -KILL "$run"
wait "$run" 2>/dev/null
killed=$(results)
$EMU "$OSTRUM_REPORT" --compare "$whole" "$killed" --json >"$rundir/compare.json" 2>"$rundir/compare.err" ||
    fail "killed run: ostrum-report refuses it ($(cat "$rundir/compare.err"))"
python3 - "$killed" "$rundir/compare.json" <<'PY' || fail "killed run: its periods"
import csv, json, sys
run, compared = sys.argv[1], json.load(open(sys.argv[2]))
doc = json.load(open(run + "perf_info.json"))
assert doc["written_at"] == "start" and doc["periods"] == [] and doc["complete"] is False, doc["written_at"]
lines = open(run + "perf_info_periods.jsonl").read().rstrip("\n").split("\n")
periods = [json.loads(line)["period"] for line in lines]
assert len(periods) >= 2 and periods == list(range(len(periods))), periods
in_csv = sorted({int(r["period"]) for r in csv.DictReader(open(run + "perf_info.csv", newline=""))})
assert in_csv == periods, (in_csv, periods)
assert compared["runs"][1]["periods_done"] == len(periods), compared["runs"][1]
total = next(f for f in compared["figures"] if (f["row"], f["column"]) == ("L2 Cache BW", "total"))
assert total["runs"][1]["periods_with_value"] == len(periods), total["runs"][1]
# One run a side: its change shown, small, and not judged.
assert total["runs"][1]["reads_as"] == "not judged" and abs(total["runs"][1]["change_percent"]) < 5, total["runs"][1]
PY

# BIOS changes pending, a process measured: the line after its pid and
# process lines and again just before the results path, on the terminal
# and in perf_info.txt; on the machine without pending changes nowhere.
sleep 60 &
target=$!
for machine in q60-bios-pending q60-bios-before; do
    run_ostrum "$machine" '* * 1000' -m bandwidth -p "$target" -t 1 -i 1
    [ "$status" -eq 0 ] || fail "$machine: status $status ($err)"
    dir=$(results)
    "$OSTRUM_DECODE" "$dir/perf_info.txt" >"$rundir/saved"
    python3 - "$machine" "$rundir/decoded" "$rundir/saved" "$dir" "$pending_line" <<'PY' || fail "$machine: pending line"
import json, sys
machine, terminal, saved, run, line = sys.argv[1:]
pending = machine == "q60-bios-pending"
out = open(terminal).read().rstrip("\n").split("\n")
txt = open(saved).read().rstrip("\n").split("\n")
doc = json.load(open(run + "perf_info.json"))
page = open(run + "perf_info.html").read()
if not pending:
    assert line not in out and line not in txt, machine
    assert doc["bios_changes_pending"] is False and "bios_changes_pending_line" not in doc
    assert "pending a restart" not in page
    sys.exit(0)
# Terminal: pid, process, the line, then the first period; the line again
# second to last, the results path last.
assert out[0].startswith("pid: ") and out[1].startswith("process: ") and out[2] == line, out[:3]
assert out[3].endswith(" 0 Times"), out[3]
assert out[-2] == line and out[-1].startswith("Print info is saved to "), out[-2:]
assert out.count(line) == 2, out.count(line)
# perf_info.txt as the terminal shows it, without the results path.
assert txt[2] == line and txt[-1] == line and txt.count(line) == 2, (txt[:3], txt[-1:])
assert doc["bios_changes_pending"] is True and doc["bios_changes_pending_line"] == line, doc.get("bios_changes_pending")
assert line in page, "page"
rows = open(run + "perf_info.csv", newline="").read().split("\r\n")
assert rows[1].startswith("note,") and line in rows[1], rows[1]
PY
done
kill "$target" 2>/dev/null
wait "$target" 2>/dev/null

# Stopped by SIGINT while changes are pending: the line still comes just
# before the results path, after the interrupt message.
rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
echo '* * 1000' >"$rundir/pmu-sim.txt"
(cd "$rundir" && exec env QUENDAR_SYSROOT="$MACHINES/q60-bios-pending" QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" \
    $EMU "$OSTRUM" -m bandwidth -t 1000 -i 1 >"$rundir/stdout" 2>"$rundir/stderr") &
run=$!
for _ in $(seq 1 300); do
    grep -q " 0 Times" "$rundir/stdout" 2>/dev/null && break
    sleep 0.1
done
kill -INT "$run"
wait "$run"
[ $? -eq 2 ] || fail "SIGINT pending: status not 2"
tail -n 3 "$rundir/stdout" >"$rundir/tail"
python3 - "$rundir/tail" "$pending_line" <<'PY' || fail "SIGINT pending: the last lines"
import sys
last = open(sys.argv[1]).read().rstrip("\n").split("\n")
assert last[0] == "Interrupt signal (2) received" and last[1] == sys.argv[2], last
assert last[2].startswith("Print info is saved to "), last
PY

finish
