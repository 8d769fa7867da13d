#!/bin/bash
# Records what ostrum prints for every processor model, mode and simulated
# count set, so that a change meant to leave the reports alone can be
# checked byte for byte against the build before it.
#
#   compare-reports.sh capture <build dir> <output dir>
#   compare-reports.sh compare <output dir> <output dir>
#
# capture runs <build dir>/Ostrum/ostrum (a host build) with -t 2 -i 1 on
# each described machine of tests/fixtures/machines listed below, in each
# mode, over each rule file rates.py writes and the demonstration file of
# tests/fixtures/pmu, with a monotonic clock that advances one second per
# reading (fixed-clock.c) so the counts do not depend on timing. It keeps,
# per run: standard output decoded by ostrum-decode, standard error, the exit
# status, and perf_info.csv and perf_info.json with the wall-clock stamps
# taken out. compare diffs two captures and says how many runs matched.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
machines=(q60-2s q60-1s2d q60b-1s q60c q60f q60e-1s q50 other)
modes=(all bandwidth cache-miss access prefetch topdown)

# The wall-clock stamps, the scratch directory and the results directory's
# name change from run to run.
unstamp() {
    sed -E -e "s#$work/#WORK/#g" -e 's#perf_results/[^ ]*#perf_results/RUN#g' \
        -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}:[0-9]{2}:[0-9]{2}[.,]?[ 0-9]*#STAMP #g'
}

capture() {
    local build out=$2
    build=$(cd "$1" && pwd)
    local ostrum=$build/Ostrum/ostrum decode=$build/Ostrum/ostrum-decode
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' RETURN
    cc -shared -fPIC -O2 -o "$work/fixed-clock.so" "$here/fixed-clock.c" -ldl
    python3 "$here/rates.py" "$work/sets"
    cp "$top/tests/fixtures/pmu/q60-2s-demo.sim" "$work/sets/demo.sim"
    local machine mode set name run
    for machine in "${machines[@]}"; do
        for mode in "${modes[@]}"; do
            for set in "$work"/sets/*.sim; do
                name=$machine.$mode.$(basename "$set" .sim)
                run=$work/run
                rm -rf "$run" && mkdir -m 700 "$run"
                local status=0
                (cd "$run" && LD_PRELOAD="$work/fixed-clock.so" QUENDAR_SYSROOT="$top/tests/fixtures/machines/$machine" \
                    QUENDAR_PMU_SIM="$set" "$ostrum" -m "$mode" -t 2 -i 1 >stdout 2>stderr) || status=$?
                {
                    echo "status $status"
                    "$decode" "$run/stdout" | unstamp
                    echo "--- stderr"
                    unstamp <"$run/stderr"
                    echo "--- csv"
                    if [ -f "$run"/perf_results/*/perf_info.csv ]; then
                        cut -d, -f1,3- "$run"/perf_results/*/perf_info.csv
                    fi
                    echo "--- json"
                    if [ -f "$run"/perf_results/*/perf_info.json ]; then
                        python3 - "$run"/perf_results/*/perf_info.json <<'PY'
import json, sys
def strip(node):
    if isinstance(node, dict):
        return {k: strip(v) for k, v in node.items()
                if k not in ("start", "started", "results_directory", "version", "pid",
                              "own_cost", "own_cost_summary")}
    if isinstance(node, list):
        return [strip(v) for v in node]
    return node
print(json.dumps(strip(json.load(open(sys.argv[1]))), indent=1, sort_keys=True))
PY
                    fi
                } >"$out/$name.txt"
            done
        done
    done
    echo "captured $(ls "$out" | wc -l) runs in $out"
}

compare() {
    local a=$1 b=$2 total=0 same=0 name
    for name in $(cd "$a" && ls); do
        total=$((total + 1))
        if cmp -s "$a/$name" "$b/$name"; then
            same=$((same + 1))
        else
            echo "differs: $name"
        fi
    done
    if [ "$(ls "$b" | wc -l)" != "$total" ]; then
        echo "the captures hold different runs"
        return 1
    fi
    echo "$same of $total runs identical"
    [ "$same" = "$total" ]
}

case "${1:-}" in
capture) capture "$2" "$3" ;;
compare) compare "$2" "$3" ;;
*) echo "usage: $0 capture <build dir> <output dir> | compare <dir> <dir>" >&2; exit 2 ;;
esac
