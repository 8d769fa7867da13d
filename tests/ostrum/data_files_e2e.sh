#!/usr/bin/env bash
# The data files beside perf_info.txt, where the report cases (cases/, which
# check them for every mode and model) do not reach: a multiplexed run of
# every report, whose running shares are the simulator's running= fractions
# and whose multiplexing lines follow exactly the periods that had one, and
# whose one top-down line with children adding up to more than it is
# flagged; a process followed on any CPU; a run stopped by SIGINT leaves a
# whole document of the periods it completed, with their mean, minimum and
# maximum; the page renders in headless Chromium with the periods' mean,
# minimum and maximum of every figure, the top-down tree, the dies side by
# side, charts over time and the flags.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/e2e-lib.sh"

check="python3 $here/data_files_check.py"

# The results directory of the last run.
results() {
    ls -d "$rundir"/perf_results/*/ 2>/dev/null | head -1
}

# run_matches <case> [<config>[@<cpu>]=<fraction>...]: the data files of the
# last run against its text on the terminal and in perf_info.txt: the
# figures, the running shares (the simulator's fractions for the codes
# named, 1 for all others) and the multiplexing lines.
run_matches() {
    local what=$1 dir
    shift
    dir=$(results)
    if [ -z "$dir" ] || [ ! -f "$dir/perf_info.json" ] || [ ! -f "$dir/perf_info.csv" ]; then
        fail "$what: no perf_info.json or perf_info.csv beside perf_info.txt"
        return
    fi
    "$OSTRUM_DECODE" "$dir/perf_info.txt" >"$rundir/saved"
    $check run "$rundir/decoded" "$rundir/saved" "$dir/perf_info.json" "$dir/perf_info.csv" "$@" \
        >"$rundir/check" || fail "$what: $(head -5 "$rundir/check")"
}

# The demonstration workload on two sockets, every report: some counters
# multiplexed (the running shares are the rules' own); its page is shown
# below. (The report cases of cases/ check the data files of every other
# mode and model.)
run_ostrum q60-2s "$(cat "$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim")" -m all -t 2 -i 1
if [ "$status" -ne 0 ]; then
    fail "demo: status $status ($err)"
else
    run_matches "demo multiplexed" --rules "$rundir/pmu-sim.txt"
    page_dir=$(results)
    # The demo's Resource Bound prints 9.60 % over children that print 10.24 %
    # together (its other stalls count the CC and VFP ptag stalls twice): the
    # one line flagged, in every period.
    python3 - "$page_dir/perf_info.json" <<'PY' || fail "demo: top-down flags"
import json, sys
d = json.load(open(sys.argv[1]))
for period in d["periods"]:
    flags = [(f["row"], g["flag"], round(g["percent"], 2)) for r in period["reports"] for f in r["figures"]
             for g in f.get("flags", [])]
    assert flags == [("Resource Bound", "children_exceed", 10.24)], flags
PY
fi

# A process of more than 128 threads is followed on any CPU: its die cells
# show "/" and the data files hold null with the reason.
python3 -c 'import threading, time
for _ in range(130): threading.Thread(target=time.sleep, args=(60,), daemon=True).start()
time.sleep(60)' &
many=$!
for _ in $(seq 1 100); do
    [ "$(ls /proc/$many/task 2>/dev/null | wc -l)" -ge 131 ] && break
    sleep 0.1
done
run_ostrum q60-2s '* * 1000' -m bandwidth -p "$many" -t 2 -i 1
kill "$many" 2>/dev/null
wait "$many" 2>/dev/null
run_matches "process of 130 threads"
expect_cells "$out" "L1 Cache  BW :" "/;/;/;/" 1
dir=$(results)
python3 - "$dir/perf_info.json" "$many" <<'PY' || fail "process of 130 threads: JSON facts"
import json, sys
d = json.load(open(sys.argv[1]))
die = [f for f in d["periods"][0]["reports"][0]["figures"] if f["column"] == "die"]
assert die and all(f["value"] is None and f["text"] == "/" and f["reason"] for f in die), die
assert d["process"]["pid"] == int(sys.argv[2]) and "python3" in d["process"]["command"], d["process"]
assert "per_cpu" not in d["periods"][0]["reports"][0]["events"][0]
PY

# SIGINT mid-run: the document holds the periods completed, whole.
rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
cp "$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim" "$rundir/pmu-sim.txt"
(cd "$rundir" && exec env QUENDAR_SYSROOT="$QUENDAR_FIXTURES/machines/q60-2s" \
    QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" $EMU "$OSTRUM" -m bandwidth -t 1000 -i 1 >"$rundir/stdout" 2>"$rundir/stderr") &
run=$!
for _ in $(seq 1 300); do
    grep -q " 1 Times" "$rundir/stdout" 2>/dev/null && break
    sleep 0.1
done
kill -INT "$run"
wait "$run"
[ $? -eq 2 ] || fail "SIGINT: status is not 2"
"$OSTRUM_DECODE" "$rundir/stdout" >"$rundir/decoded"
dir=$(results)
$check interrupted "$dir/perf_info.json" "$dir/perf_info.csv" "$rundir/decoded" >"$rundir/check" ||
    fail "SIGINT: $(head -5 "$rundir/check")"
leftovers=$(ls -A "$dir" | grep -v -x -e perf_info.txt -e perf_info.json -e perf_info.csv -e perf_info.html -e perf_info_periods.jsonl)
[ -z "$leftovers" ] || fail "SIGINT: files left in the results directory: $leftovers"

# The page in a real browser: every figure, the tree, the dies, a point per period.
# (The multiplexed run of every report, above.)
dir=${page_dir:-}
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$dir" ]; then
    fail "page: no run of every report to show"
elif [ -z "$browser" ]; then
    fail "no chromium to render the page (scripts/install-deps.sh installs it)"
else
    profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")
    chrome=("$browser" "${CHROMIUM_FLAGS[@]}"
        --user-data-dir="$profile")
    timeout 120 "${chrome[@]}" --dump-dom "file://$dir/perf_info.html" >"$rundir/dom.html" 2>"$rundir/chromium.err" ||
        fail "chromium could not load the page: $(tail -3 "$rundir/chromium.err")"
    $check page "$rundir/dom.html" "$dir/perf_info.json" >"$rundir/check" ||
        fail "page: $(head -5 "$rundir/check")"
    grep -qF "Counters were multiplexed in 2 of 2 periods (lowest running share 50.00 %)" "$rundir/dom.html" ||
        fail "page: no multiplexing note"
    shot=${QUENDAR_BINARY_DIR:-$SCRATCH}/ostrum-page-screenshot.png
    mkdir -p "$(dirname "$shot")"
    timeout 120 "${chrome[@]}" --window-size=1200,1800 --screenshot="$shot" "file://$dir/perf_info.html" \
        >/dev/null 2>"$rundir/chromium.err" || fail "chromium could not take a screenshot"
    [ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
        fail "no PNG screenshot at $shot"
fi

finish
