#!/bin/bash
# Ostrum's own cost per period, as its data files record it (the own_cost
# figures of perf_info.json: no debug logging involved), on the largest
# fixture machine (or the one named) with every counter counting through the
# simulated PMU, in two runs of `-t <periods> -i 1`:
#   system-wide   ostrum -m all
#   process       ostrum -m all -p <a sleeping process>
# Prints each run's mean and highest share of one CPU per period, the
# counters read per period and the mean time of a period's reads, and the
# mean as a ratio to the goal of 0.25 % of one CPU per period (below 1 meets
# it).
#
#   bench/ostrum-footprint.sh [ostrum-binary [fixture-machine [periods]]]
#
# The binary defaults to build/host/Ostrum/ostrum; a cross-built one runs
# through binfmt_misc or QUENDAR_EMULATOR. periods defaults to 10.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
ostrum=${1:-$root/build/host/Ostrum/ostrum}
machines=$root/tests/fixtures/machines
machine=${2:-}
periods=${3:-10}
goal=0.25
if [ -z "$machine" ]; then
    # The machine with the most CPUs.
    for dir in "$machines"/*/; do
        count=$(find "$dir/sys/devices/system/cpu" -maxdepth 1 -name 'cpu[0-9]*' | wc -l)
        echo "$count $(basename "$dir")"
    done | sort -n | tail -n 1 >"${TMPDIR:-/tmp}/ostrum-footprint-largest.$$"
    read -r _ machine <"${TMPDIR:-/tmp}/ostrum-footprint-largest.$$"
    rm -f "${TMPDIR:-/tmp}/ostrum-footprint-largest.$$"
fi
if [ ! -x "$ostrum" ]; then
    echo "no Ostrum program at $ostrum (build it first, or name it as the first argument)" >&2
    exit 1
fi
if [ ! -d "$machines/$machine" ]; then
    echo "no fixture machine '$machine' (choose one of: $(ls "$machines" | tr '\n' ' '))" >&2
    exit 1
fi
case "$periods" in '' | *[!0-9]*) echo "periods must be a whole number, not '$periods'" >&2; exit 1 ;; esac
case "$ostrum" in /*) ;; *) ostrum=$PWD/$ostrum ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostrum-footprint-XXXXXX")
target=
cleanup() {
    if [ -n "$target" ]; then
        kill "$target" 2>/dev/null
        wait "$target" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch" || exit 1
echo '* * 1000000' >sim.txt

# measure <name> <ostrum args...>: one run in its own directory, its summary.
measure() {
    local name=$1
    shift
    mkdir "$scratch/$name" || return 1
    (cd "$scratch/$name" && QUENDAR_SYSROOT=$machines/$machine QUENDAR_PMU_SIM=$scratch/sim.txt \
        ${QUENDAR_EMULATOR:-} "$ostrum" "$@" >out.txt 2>err.txt)
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "ostrum $* ended with status $status:" >&2
        cat "$scratch/$name/err.txt" >&2
        return 1
    fi
    python3 - "$name" "$goal" "$scratch/$name"/perf_results/*/perf_info.json <<'PY'
import json, sys
name, goal, path = sys.argv[1], float(sys.argv[2]), sys.argv[3]
summary = json.load(open(path)).get("own_cost_summary")
if not summary or not summary.get("periods"):
    sys.exit("%s: the run recorded no own cost (an Ostrum without own_cost in its data files?)" % name)
mean = summary["cpu_percent_of_one_cpu_mean"]
print("%-12s periods %d, counters read per period %d, reads %.1f us per period; own CPU time per period: "
      "mean %.3f %%, max %.3f %% of one CPU; mean / goal %.2f %% = %.2f"
      % (name, summary["periods"], summary["counters_read_per_period"], summary["read_s_per_period_mean"] * 1e6,
         mean, summary["cpu_percent_of_one_cpu_max"], goal, mean / goal))
PY
}

cpus=$(cat "$machines/$machine/sys/devices/system/cpu/online")
echo "machine $machine (CPUs $cpus), ostrum -m all -t $periods -i 1, simulated PMU, no debug logging"
failed=0
measure system-wide -m all -t "$periods" -i 1 || failed=1
sleep 600 &
target=$!
measure process -m all -t "$periods" -i 1 -p "$target" || failed=1
exit "$failed"
