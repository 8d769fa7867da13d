#!/usr/bin/env bash
# The data files beside perf_info.txt: perf_info.json and perf_info.csv hold
# every figure the report printed, with the same value (read back with
# Python's json and csv modules), for each mode on each processor model; the
# running share of every counter is the simulator's running= fraction, and
# the multiplexing line follows exactly the periods that had one; a run
# stopped by SIGINT leaves a whole document of the periods it completed; the
# page renders in headless Chromium with a chart per report row.

source "$(dirname "$0")/reports_common.sh"

check="python3 $(dirname "$0")/data_files_check.py"
EMU=${QUENDAR_EMULATOR:-}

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

# Rules of the existing report tests (see reports_all_e2e.sh for the figures
# they give), and a few for the models' top-down collectors.
rules_1s2d='61 0x02 16384000
62 0x02 16384000
70 0x02 16384000
66 0x02 16384000
63 0x01 32768000
68 0x01 65536000
69 0x00 32768000
4 0x03 1000000 cpu=0-3
4 0x03 3000000 cpu=4-7
4 0x04 10000000
4 0x600e 10000000
4 0x6055 2500000
4 0x6059 1000000 cpu=0-3
4 0x6060 1000000 cpu=4-7
4 0x605a 2000000
4 0x607f 3000000
4 0x6080 5000000
4 0x6083 1000000
4 0x6084 1000000
4 0x6013 10000000
4 0x5033 2500000
* * 0'
rules_8die='81 0x02 16384000
84 0x02 32768000
102 0x02 65536000
4 0x03 1000000 cpu=0-1
4 0x04 10000000
* * 0'
rules_q60f='146 0x04 16384000
149 0x04 49152000
141 0x01 32768000
4 0x11 1000000000
4 0x08 700000000
4 0x04 30000000
4 0x03 900000
4 * 2000000
* * 0'
rules_core='4 0x11 1000000000
4 0x08 800000000
4 0x1b 900000000
4 0x6055 3000000
4 0x6056 1000000
4 * 5000000
* * 0'
demo=$(cat "$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim")

# case | machine | rules variable | options
cases='q60 all two columns|q60-1s2d|rules_1s2d|-m all -c 0-7
q60 all eight dies|q60-8die|rules_8die|-m all -c 0-15
q60 demo multiplexed|q60-2s|demo|-m all
q60b all|q60b-1s|rules_core|-m all -c 0-47
q60c all|q60c|rules_core|-m all -c 0-3
q60e topdown|q60e-1s|rules_core|-m topdown -c 0-3
q60f all|q60f|rules_q60f|-m all
q50 all|q50|rules_core|-m all -c 0-3'

while IFS='|' read -r name machine rules options; do
    # shellcheck disable=SC2086
    run_ostrum "$machine" "${!rules}" $options -t 2 -i 1
    [ "$status" -eq 0 ] || { fail "$name: status $status ($err)"; continue; }
    if [ "$rules" = demo ]; then
        # L2D accesses run half the time, prefetch requests three quarters.
        run_matches "$name" 0x16=0.5 0x6013=0.75
        [ "$options" = "-m all" ] && page_dir=$(results)
    else
        run_matches "$name"
        # Nothing multiplexed: Ostrum adds no line of its own beyond the
        # period headers, the average block and the results path.
        extra=$(grep -vE '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\.[ 0-9]{3}( {8}[0-9]+ Times)?$|Total Average|^Print info is saved to ' \
            "$rundir/stdout" | grep -vP '[\x07\x1d]')
        [ -z "$extra" ] || fail "$name: plain lines beyond the usual ones: $extra"
    fi
done <<<"$cases"

# One counter of one CPU multiplexed a quarter of the time: its share and
# the line name it; the figure is still the scaled rate (1.00 MB/s).
run_ostrum q60-2s '4 0x04 65536 cpu=0
4 0x04 0
4 0x16 16384 cpu=30 running=0.25
4 0x16 0
* * 0' -m bandwidth -t 2 -i 1
run_matches "quarter share" 0x16@30=0.25
grep -qF "lowest running share 25.00% (L2D_CACHE on CPU 30); the figures are scaled estimates" <<<"$out" ||
    fail "quarter share: no line naming L2D_CACHE on CPU 30"
expect_cells "$out" "L2 Cache  BW :" "0.00;1.00;0.00;0.00;1.00 MB/s"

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
rundir=$(mktemp -d "$scratch/run.XXXXXX")
printf '%s\n' "$demo" >"$rundir/pmu-sim.txt"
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
leftovers=$(ls -A "$dir" | grep -v -x -e perf_info.txt -e perf_info.json -e perf_info.csv -e perf_info.html)
[ -z "$leftovers" ] || fail "SIGINT: files left in the results directory: $leftovers"

# The page in a real browser: one chart per report row, a point per period.
# (The multiplexed run of every report, above.)
dir=${page_dir:-}
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$dir" ]; then
    fail "page: no run of every report to show"
elif [ -z "$browser" ]; then
    fail "no chromium to render the page (scripts/install-deps.sh installs it)"
else
    profile=$(mktemp -d "$scratch/chromium.XXXXXX")
    chrome=("$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
        --disable-background-networking --disable-component-update --disable-sync
        --user-data-dir="$profile")
    timeout 120 "${chrome[@]}" --dump-dom "file://$dir/perf_info.html" >"$rundir/dom.html" 2>"$rundir/chromium.err" ||
        fail "chromium could not load the page: $(tail -3 "$rundir/chromium.err")"
    $check page "$rundir/dom.html" "$dir/perf_info.json" >"$rundir/check" ||
        fail "page: $(head -5 "$rundir/check")"
    grep -qF "Counters were multiplexed in 2 of 2 periods (lowest running share 50.00 %)" "$rundir/dom.html" ||
        fail "page: no multiplexing note"
    shot=${QUENDAR_BINARY_DIR:-$scratch}/ostrum-page-screenshot.png
    mkdir -p "$(dirname "$shot")"
    timeout 120 "${chrome[@]}" --window-size=1100,1800 --screenshot="$shot" "file://$dir/perf_info.html" \
        >/dev/null 2>"$rundir/chromium.err" || fail "chromium could not take a screenshot"
    [ "$(head -c 8 "$shot" 2>/dev/null | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] ||
        fail "no PNG screenshot at $shot"
fi

finish
