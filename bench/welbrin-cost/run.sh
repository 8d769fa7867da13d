#!/bin/bash
# Welbrin's own cost in one real run, `welbrin -t 3` on this machine (as
# root): the run's wall time against 2 x 3 + 2 = 8 s, and the CPU time of
# everything Welbrin started during the first wave, perf's sampling apart, as
# a share of one CPU against 5 %. The CPU figures are the ones the run
# recorded in welbrin_run.json (each command's own and its children's, taken
# when Welbrin reaped it); the whole run's CPU time as the shell saw it is
# shown beside their sum. Figures and ratios only: nothing is asserted.
#
# With --runs N it makes N runs one after the other, prints each, and then
# the smallest and the median of both ratios (the machine's other load moves
# them from run to run).
#
# usage: run.sh [--runs N] [welbrin program, default build/host/Welbrin/welbrin]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=1
if [ "${1:-}" = "--runs" ]; then
    runs=${2:-}
    shift 2 || true
    case $runs in ''|*[!0-9]*|0) echo "run.sh: --runs takes a number of runs, 1 or more" >&2; exit 2 ;; esac
fi
welbrin=${1:-$here/../../build/host/Welbrin/welbrin}
seconds=3
target_wall=$((2 * seconds + 2))
target_share=5

[ -x "$welbrin" ] || { echo "run.sh: no Welbrin program at $welbrin (build the target welbrin)" >&2; exit 1; }
# The run works in a scratch directory of its own.
welbrin=$(cd "$(dirname "$welbrin")" && pwd)/$(basename "$welbrin")
[ "$(id -u)" -eq 0 ] || { echo "run.sh: Welbrin runs as root" >&2; exit 1; }
command -v python3 > /dev/null || { echo "run.sh: python3 reads the run record" >&2; exit 1; }

# One run in a scratch directory of its own; its ratios are appended to
# $ratios.
one_run() {
tmp=$(mktemp -d)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# Wall time, and the CPU time of Welbrin with everything it started and
# waited for (the shell's `time` counts reaped children).
TIMEFORMAT='%R %U %S'
status=0
times=$( { time (cd "$tmp" && "$welbrin" -t "$seconds" > "$tmp/output.txt" 2>&1) ; } 2>&1 ) || status=$?
read -r wall user sys <<< "$times"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

record=$(ls -d "$tmp"/welbrin_*/welbrin_run.json 2>/dev/null | head -n 1 || true)
if [ -z "$record" ]; then
    echo "run.sh: the run left no welbrin_run.json (status $status); its last lines:" >&2
    tail -n 5 "$tmp/output.txt" >&2
    rm -rf "$tmp"
    return 1
fi

python3 - "$ratios" "$record" "$wall" "$user" "$sys" "$status" "$target_wall" "$target_share" "$seconds" \
    "$load_before" "$load_after" "$(nproc)" <<'PY'
import json, sys
ratios, record, wall, user, sys_, status, target_wall, target_share, seconds, load_before, load_after, cpus = sys.argv[1:]
wall, user, sys_ = float(wall), float(user), float(sys_)
target_wall, target_share = float(target_wall), float(target_share)
phases = {p["phase"]: p for p in json.load(open(record)).get("own_cost", [])}
if "first wave" not in phases:
    sys.exit("run.sh: the run record holds no cost figures (a Welbrin that does not measure them?)")

def cpu(p, key):
    return p[key]["user_s"] + p[key]["system_s"]

def everything(p):
    return sum(cpu(p, k) for k in ("welbrin", "tools", "perf_stat", "perf_sampling"))

print(f"welbrin -t {seconds} on {cpus} CPUs (exit status {status}); load average before {load_before}, after {load_after}")
print(f"wall time {wall:.2f} s, target {target_wall:.0f} s: ratio {wall / target_wall:.2f}")
shown = 0.0
for name in ("unpacking", "first wave", "second wave"):
    if name in phases:
        shown += phases[name]["wall_s"]
        print(f"  {name:12s} {phases[name]['wall_s']:6.2f} s")
print(f"  {'the rest':12s} {wall - shown:6.2f} s (start, output directory, closing report and page)")
first = phases["first wave"]
started = cpu(first, "tools") + cpu(first, "perf_stat")
share = 100.0 * started / first["wall_s"] if first["wall_s"] > 0 else 0.0
print(f"first wave: everything Welbrin started, perf's sampling apart: {started:.2f} s CPU in "
      f"{first['wall_s']:.2f} s = {share:.1f} % of one CPU, target {target_share:.0f} %: ratio {share / target_share:.2f}")
print(f"  tools {cpu(first, 'tools'):.2f} s, perf stat {cpu(first, 'perf_stat'):.2f} s; "
      f"Welbrin itself {cpu(first, 'welbrin'):.2f} s")
if "second wave" in phases:
    second = phases["second wave"]
    print(f"second wave: perf's sampling {cpu(second, 'perf_sampling'):.2f} s CPU, the other tools "
          f"(perf report, perf script, the flame graph scripts) {cpu(second, 'tools'):.2f} s, "
          f"Welbrin itself {cpu(second, 'welbrin'):.2f} s")
recorded = sum(everything(p) for p in phases.values())
print(f"whole run, CPU of Welbrin and all it started: {user + sys_:.2f} s as the shell counts it; "
      f"the recorded phases add up to {recorded:.2f} s")
with open(ratios, "a") as out:
    out.write(f"{wall / target_wall:.3f} {share / target_share:.3f}\n")
PY
rm -rf "$tmp"
}

tmp=""
ratios=$(mktemp)
trap 'rm -rf "$ratios" ${tmp:+"$tmp"}' EXIT
for run in $(seq 1 "$runs"); do
    [ "$runs" -eq 1 ] || echo "run $run of $runs:"
    one_run
    [ "$run" -eq "$runs" ] || echo
done
if [ "$runs" -gt 1 ]; then
    python3 - "$ratios" <<'PY'
import statistics, sys
rows = [tuple(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
walls, shares = [r[0] for r in rows], [r[1] for r in rows]
print(f"over {len(rows)} runs: wall ratio min {min(walls):.2f} median {statistics.median(walls):.2f}; "
      f"first-wave share ratio min {min(shares):.2f} median {statistics.median(shares):.2f}")
PY
fi
