#!/bin/bash
# Ostrum's own cost per period, as its data files record it (the own_cost
# figures of perf_info.json: no debug logging involved), on the largest
# fixture machine (or the one named) with every counter counting through the
# simulated PMU, in runs of `-t <periods> -i 1`:
#   system-wide   ostrum -m all
#   grouped       ostrum -m all --grouped
#   process       ostrum -m all -p <a sleeping process>
# The first two are run <runs> times (default 5) side by side. Prints each
# run's mean and highest share of one CPU per period, the reads per period
# and the mean time of a period's reads; then, over the runs, the mean of
# each against the goal of 0.25 % of one CPU per period (below 1 meets it),
# grouped over ungrouped in every run, and the reads per period of the
# grouped run against the mean size of its groups.
#
# The simulated PMU's reads cost what a function call costs; on a machine
# with the PMU the kernel's share comes on top. Beside the figures the bench
# states that share estimated from the reads a period makes x the cost of
# one read measured here on software events (ostrum_group_read_bench, built
# beside the program): alone for the ungrouped run, a group's for the
# grouped one.
#
#   bench/ostrum-footprint.sh [ostrum-binary [fixture-machine [periods [runs]]]]
#
# The binary defaults to build/host/Ostrum/ostrum; a cross-built one runs
# through binfmt_misc or QUENDAR_EMULATOR. periods defaults to 10.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
ostrum=${1:-$root/build/host/Ostrum/ostrum}
machines=$root/tests/fixtures/machines
machine=${2:-}
periods=${3:-10}
runs=${4:-5}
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
case "$runs" in '' | 0 | *[!0-9]*) echo "runs must be a whole number above 0, not '$runs'" >&2; exit 1 ;; esac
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

# measure <name> <ostrum args...>: one run in its own directory, its summary
# (and a line of figures in $scratch/figures for the comparison).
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
    python3 - "$name" "$goal" "$scratch/$name"/perf_results/*/perf_info.json "$scratch/figures" <<'PY'
import json, sys
name, goal, path, figures = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4]
document = json.load(open(path))
summary = document.get("own_cost_summary")
if not summary or not summary.get("periods"):
    sys.exit("%s: the run recorded no own cost (an Ostrum without own_cost in its data files?)" % name)
mean = summary["cpu_percent_of_one_cpu_mean"]
sizes = [len(group["members"]) + 1 for report in document.get("counting_groups", []) for group in report["groups"]]
print("%-14s periods %d, reads per period %d, reads %.1f us per period; own CPU time per period: "
      "mean %.3f %%, max %.3f %% of one CPU; mean / goal %.2f %% = %.2f"
      % (name, summary["periods"], summary["counters_read_per_period"], summary["read_s_per_period_mean"] * 1e6,
         mean, summary["cpu_percent_of_one_cpu_max"], goal, mean / goal))
with open(figures, "a") as out:
    out.write("%s %r %d %r\n" % (name, mean, summary["counters_read_per_period"],
                                 sum(sizes) / len(sizes) if sizes else 0.0))
PY
}

cpus=$(cat "$machines/$machine/sys/devices/system/cpu/online")
echo "machine $machine (CPUs $cpus), ostrum -m all -t $periods -i 1, simulated PMU, no debug logging, $runs runs"
failed=0
for run in $(seq 1 "$runs"); do
    measure "ungrouped-$run" -m all -t "$periods" -i 1 || failed=1
    measure "grouped-$run" -m all -t "$periods" -i 1 --grouped || failed=1
done
sleep 600 &
target=$!
measure process -m all -t "$periods" -i 1 -p "$target" || failed=1

# The kernel's cost of a read, measured here with software events.
read_bench=$(dirname "$ostrum")/../bench/ostrum_group_read_bench
read_costs=
if [ -x "$read_bench" ]; then
    read_costs=$("$read_bench" 2000 2>/dev/null | awk '/^per_read_us|^group_read_us/ { printf "%s=%s ", $1, $2 }')
fi
python3 - "$scratch/figures" "$goal" "$runs" "$read_costs" <<'PY' || failed=1
import sys
path, goal, runs, costs = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
figures = {}
for line in open(path):
    name, mean, reads, size = line.split()
    figures[name] = (float(mean), int(reads), float(size))
pairs = [(figures.get("ungrouped-%d" % r), figures.get("grouped-%d" % r)) for r in range(1, runs + 1)]
pairs = [(u, g) for u, g in pairs if u and g]
if not pairs:
    sys.exit("no run pair to compare")
ungrouped = sum(u[0] for u, _ in pairs) / len(pairs)
grouped = sum(g[0] for _, g in pairs) / len(pairs)
below = sum(1 for u, g in pairs if g[0] < u[0])
reads_u = sum(u[1] for u, _ in pairs) / len(pairs)
reads_g = sum(g[1] for _, g in pairs) / len(pairs)
size = pairs[0][1][2]
print("over %d runs: own CPU per period, ungrouped %.3f %%, grouped %.3f %% of one CPU; grouped / ungrouped %.2f; "
      "grouped below ungrouped in %d of %d runs" % (len(pairs), ungrouped, grouped, grouped / ungrouped, below,
                                                     len(pairs)))
print("goal %.2f %%: ungrouped / goal %.2f, grouped / goal %.2f (below 1 meets it)"
      % (goal, ungrouped / goal, grouped / goal))
print("reads per period: ungrouped %.0f, grouped %.0f, a fall of %.2fx; mean group size %.2f counters"
      % (reads_u, reads_g, reads_u / reads_g, size))
cost = dict(item.split("=") for item in costs.split())
if "per_read_us" in cost and "group_read_us" in cost:
    alone, group = float(cost["per_read_us"]), float(cost["group_read_us"])
    # A period lasts one second: microseconds of reads per period / 1e4 is a percentage of one CPU.
    print("kernel's share estimated from software-event reads here (%.2f us a read alone, %.2f us a group of 8): "
          "ungrouped %.3f %%, grouped %.3f %% of one CPU per period"
          % (alone, group, reads_u * alone / 1e4, reads_g * group / 1e4))
else:
    print("kernel's share not estimated: ostrum_group_read_bench was not found beside the program or could not "
          "open per-CPU counters")
PY
exit "$failed"
