#!/usr/bin/env bash
# The main job: installs what is missing, builds the release executables and
# runs each tool once as a user would:
#   - Ostrum (static AArch64, under qemu here) on the described two-socket
#     Q60 server with a simulated PMU: help, version, a two-period run of
#     every report, decoded, and the JSON, CSV and page it wrote; why a
#     machine without uncore PMUs has no L3/DDR rows; the metrics file a
#     period leaves for node_exporter; three
#     short runs before and three after a BIOS change compared as two
#     groups with ostrum-report, and a run of each as two hosts of a fleet
#     on fleet-report's page and CSV;
#   - Brevane (static AArch64) against the Redfish BMC simulator: one BIOS
#     attribute set through the BMC once the settings someone else staged
#     there are named and set back, with the PATCHes the BMC received, the
#     BMC's key pinned, and the BIOS state as metrics;
#   - Welbrin (static x86-64): a short real collection run on this machine
#     with its headline figures as metrics,
#     and three short runs before and three after a BIOS change (described
#     machines), taken in turn, compared as two groups with welbrin-report;
#   - the Debian packages of the three tools, listed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

scripts/install-deps.sh

jobs=${JOBS:-$(nproc)}
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j "$jobs" --target ostrum ostrum-decode ostrum-report brevane brevane-test
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs" --target welbrin welbrin-report ostrum-decode ostrum-report fleet-report

a64=$top/build/aarch64
host=$top/build/host
work=$(mktemp -d)
trap 'tests/brevane/bmcsim/stop-bmcsim.sh "$work/bmc" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

file "$a64/Ostrum/ostrum" "$a64/Brevane/brevane" "$host/Welbrin/welbrin"

echo "=== Ostrum on a described Q60 server, simulated PMU ==="
export QUENDAR_SYSROOT=$top/tests/fixtures/machines/q60-2s
"$a64/Ostrum/ostrum" -v
"$a64/Ostrum/ostrum" -h
(
    cd "$work"
    QUENDAR_PMU_SIM=$top/tests/fixtures/pmu/q60-2s-demo.sim \
        "$a64/Ostrum/ostrum" -m all -t 2 -i 1 -k mainjob | "$host/Ostrum/ostrum-decode"
)
run=$(ls -d "$work"/perf_results/*_mainjob)
echo "--- the run's data files ---"
ls -l "$run"
echo "--- perf_info.csv (first rows of $(wc -l <"$run/perf_info.csv")) ---"
head -n 6 "$run/perf_info.csv"
echo "--- perf_info.json ---"
[ "$(uname -m)" = aarch64 ] || echo "(Ostrum runs under qemu-aarch64 here: its own CPU figure below is mostly the emulator's)"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
m = d["machine"]
print("schema %d, ostrum %s, %s: %d processors, %d dies, %d CPUs; complete: %s" % (d["schema_version"],
      d["tool"]["version"], m["processor_model"], m["processors"], m["dies"], m["cpus"], d["complete"]))
for p in d["periods"]:
    figures = sum(len(r["figures"]) for r in p["reports"])
    events = sum(len(r["events"]) for r in p["reports"])
    print("period %d at %s: %d figures, %d events, lowest running share %.2f" % (p["period"], p["start"],
          figures, events, p["lowest_running_share"]))
bw = next(r for r in d["average"]["reports"] if r["part"] == "l3-ddr")
print("average DDR TOTAL BW:", ", ".join("%s %s" % (f.get("label", "TOTAL"), f["value"])
      for f in bw["figures"] if f["row"] == "DDR TOTAL BW"), "MB/s (1 MB = %d bytes)" % bw["figures"][0]["unit_bytes"])
miss = next(r for r in d["periods"][0]["reports"] if r["part"] == "cache-miss")
print("period 0 L1D Cache Miss per die, part of the TOTAL as printed / own ratio:", ", ".join(
      "%s %s%% / %s%%" % (f["label"], f["die_share_of_total"], f["die_ratio"])
      for f in miss["figures"] if f["row"] == "L1D Cache Miss" and f["column"] == "die"))
print("average: %s value; over the %d periods:" % (d["average_kind"], d["periods_summary"]["periods"]), ", ".join(
      "DDR TOTAL BW mean %s min %s max %s MB/s" % (f["mean"], f["min"], f["max"])
      for r in d["periods_summary"]["reports"] if r["part"] == "l3-ddr"
      for f in r["figures"] if f["row"] == "DDR TOTAL BW" and f["column"] == "total"))
for r in d["periods"][0]["reports"]:
    for f in r["figures"]:
        for flag in f.get("flags", []):
            print("period 0 flagged: %s %s%%: %s" % (f["row"], f["value"], flag["reason"]))
c = d["own_cost_summary"]
print("own cost of Ostrum: %.3f %% of one CPU per period on average (at most %.3f %%), %d counters read a period"
      % (c["cpu_percent_of_one_cpu_mean"], c["cpu_percent_of_one_cpu_max"], c["counters_read_per_period"]))
' "$run/perf_info.json"
echo "--- the page: $run/perf_info.html ($(wc -c <"$run/perf_info.html") bytes), its sections ---"
grep -o '<h2 id="[a-z-]*">[^<]*' "$run/perf_info.html" | sed 's/.*">/  /'
echo "--- the same page again from the data files alone: ostrum-report RUN ---"
"$host/Ostrum/ostrum-report" "$run" -o "$work/page-again.html"
cmp "$run/perf_info.html" "$work/page-again.html" && echo "ostrum-report wrote the page Ostrum wrote, byte for byte"
echo "--- a command measured exactly as given and to its end (-e sh -c '...'; it exits 7 after 1.5 s) ---"
(
    cd "$work"
    QUENDAR_PMU_SIM=$top/tests/fixtures/pmu/q60-2s-demo.sim \
        "$a64/Ostrum/ostrum" -m bandwidth -t 5 -i 1 -k command -e sh -c 'echo "[$1]"; sleep 1.5; exit 7' sh 'a b' |
        "$host/Ostrum/ostrum-decode" | grep -E '^\[|has ended|exited|cut short|Total Average|Saved|saved'
)
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print("periods:", ", ".join("%d%s" % (p["period"], " (cut short: %.3f s)" % p["seconds"] if p.get("cut_short") else "")
      for p in d["periods"]), "; command:", d["command"])
' "$(ls -d "$work"/perf_results/*_command)/perf_info.json"
echo "--- a mode this model lacks is refused (Q50 has no top-down report) ---"
QUENDAR_SYSROOT=$top/tests/fixtures/machines/q50 "$a64/Ostrum/ostrum" -m topdown -t 1 -i 1 || echo "status $?"
echo "--- a machine without uncore PMUs (Q50): the data files and the page say why the L3/DDR rows are missing ---"
(
    cd "$work"
    QUENDAR_SYSROOT=$top/tests/fixtures/machines/q50 QUENDAR_PMU_SIM=$top/tests/fixtures/pmu/q60-2s-demo.sim \
        "$a64/Ostrum/ostrum" -m bandwidth -t 1 -i 1 -k nouncore >/dev/null
    python3 -c '
import json, sys
for r in json.load(open(sys.argv[1]))["periods"][0]["reports"]:
    if "not_counted" in r:
        print("%s: %s; looked for %s" % (r["part"], r["not_counted"]["reason"], ", ".join(r["not_counted"]["devices_looked_for"])))
' "$(ls -d "$work"/perf_results/*_nouncore)/perf_info.json"
)
echo "--- watching: each period replaces a node_exporter textfile (-t 0 would run until stopped, keeping no files) ---"
(
    cd "$work"
    mkdir -m 0755 textfile
    QUENDAR_PMU_SIM=$top/tests/fixtures/pmu/q60-2s-demo.sim \
        "$a64/Ostrum/ostrum" -m all -t 2 -i 1 -k metrics --textfile-dir=textfile >/dev/null
    echo "textfile/quendar_ostrum.prom: $(grep -vc '^#' textfile/quendar_ostrum.prom) series; some of them:"
    grep -E '^quendar_ostrum_(bandwidth_bytes_per_second\{report="l3-ddr",row="DDR TOTAL BW"\}|ratio\{report="cache-miss",row="L1D Cache Miss"\}|instructions_per_cycle|own_cpu_ratio|period )' \
        textfile/quendar_ostrum.prom
    echo "promtool check metrics: $(promtool check metrics <textfile/quendar_ostrum.prom 2>&1 || true)(nothing to say)"
)
echo "--- before and after a BIOS change (HwPrefetcher Enabled, then Disabled; the simulated counts 30 % higher after, each run 1 % apart) ---"
(
    cd "$work"
    # Three runs a side, each one period: one run a side cannot tell a
    # change from the machine's noise.
    for n in 1 2 3; do
        for side in before:100000 after:130000; do
            name=${side%%:*}
            echo "* * $(( ${side#*:} * (99 + n) / 100 ))" >"$work/$name$n.sim"
            QUENDAR_SYSROOT=$top/tests/fixtures/machines/q60-bios-$name QUENDAR_PMU_SIM=$work/$name$n.sim \
                "$a64/Ostrum/ostrum" -m bandwidth -t 1 -i 1 -k "$name" >/dev/null
        done
    done
    "$host/Ostrum/ostrum-report" --compare --group perf_results/*_before --group perf_results/*_after -o compare.html
    "$host/Ostrum/ostrum-report" --compare --group perf_results/*_before --group perf_results/*_after --json \
        -o compare.json
    python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
# The runs of each group are taken alike: the first speaks for them all.
other = len(d["groups"][0]["runs"])
for c in d["context_changes"]:
    print("changed: %s: %s -> %s" % (c["field"], c["values"][0], c["values"][other]))
for f in d["figures"]:
    if f["column"] == "total":
        a, b = f["groups"]
        print("%-14s %8.2f -> %8.2f %s: %+.2f (%+.1f %%), 99 %% interval [%+.2f, %+.2f], n = %d against %d: %s" % (
              f["row"], a["mean"], b["mean"], f["unit"], b["change"], b["change_percent"], b["ci_low"], b["ci_high"],
              a["samples"], b["samples"], b["reads_as"]))
print(d["reading_rule"])
' compare.json
    echo "--- a run of each side as two hosts of a fleet: fleet-report's page and CSV (key figures per host) ---"
    fleet_run=20261214T000000Z
    for pair in lab-a:before lab-b:after; do
        mkdir -p "fleet/${pair%%:*}/ostrum-$fleet_run/run/perf_results"
        runs=(perf_results/*_"${pair#*:}")
        cp -r "${runs[0]}" "fleet/${pair%%:*}/ostrum-$fleet_run/run/perf_results/"
    done
    "$host/deploy/fleet-report/fleet-report" --run "$fleet_run" fleet
    python3 -c '
import csv, sys
for row in csv.DictReader(open(sys.argv[1])):
    print("%-6s L3 BW %s MB/s, DDR BW %s MB/s" % (row["host"], row["L3 BW (MB/s)"], row["DDR BW (MB/s)"]))
' "fleet/$fleet_run/fleet.csv"
)

echo "=== Brevane through a simulated BMC ==="
cert=$(grep '^PELLORA_TEST_BMC_CERT:' "$a64/CMakeCache.txt" | cut -d= -f2-)
port=$(tests/brevane/bmcsim/start-bmcsim.sh "$work/bmc" --cert "$cert" --key "${cert%cert.pem}key.pem")
bmc=(-H "127.0.0.1:$port" -U admin -P -)
echo "--- what the change would do (the password on standard input): this BMC already holds four settings"
echo "    someone else staged for the next restart; they are named, and the apply would be refused (status 12) ---"
status=0
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" -A PowerProfile -V Balanced --dry-run || status=$?
echo "dry run status: $status"
echo "--- the change on top of them: refused, nothing sent to the BMC ---"
status=0
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" -A PowerProfile -V Balanced || status=$?
echo "apply status: $status; requests that wrote: $(cat "$work/bmc/patches.jsonl" 2>/dev/null | wc -l)"
echo "--- the change after the staged settings are set back (--discard-staged), the value in the BMC's spelling ---"
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" -A PowerProfile -V balanced --discard-staged
echo "PATCH bodies the BMC received:"
cat "$work/bmc/patches.jsonl"
echo "--- the key the BMC presents (no credentials sent), then a run that trusts it by that pin ---"
pin=$("$a64/tests/brevane/brevane-test" --bmc-key -H "127.0.0.1:$port" 2>&1 | grep -o 'sha256//[A-Za-z0-9+/=]*' | head -1)
echo "pin: $pin"
echo "--- what waits for the next restart ---"
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" --bmc-pin="$pin" --pending
echo "--- a value outside those the BMC publishes: refused before anything is sent ---"
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" -A ProcTurboMode -V Banana || echo "status $?"
echo "--- the BIOS state for node_exporter (nothing applied): every attribute in force, what is staged ---"
mkdir -m 0755 "$work/bios-textfile"
echo secret | "$a64/tests/brevane/brevane-test" "${bmc[@]}" --bmc-pin="$pin" --textfile-dir="$work/bios-textfile" >/dev/null
grep -E '^quendar_bios_(staged_settings|staged_setting\{|pending_reboot|firmware_info)|^quendar_bios_attribute\{name="PowerProfile"' \
    "$work/bios-textfile/quendar_brevane.prom"
echo "--- one action per run ---"
"$a64/tests/brevane/brevane-test" -c "$work/reports" -t database || echo "status $?"
unset QUENDAR_SYSROOT

echo "=== Welbrin, a short real run on this machine ==="
(
    cd "$work"
    start=$(date +%s)
    mkdir -m 0755 welbrin-textfile
    "$host/Welbrin/welbrin" -t 2 -k mainjob --textfile-dir=welbrin-textfile
    echo "Welbrin wall time: $(( $(date +%s) - start )) s"
    echo "--- its headline figures for node_exporter ---"
    grep -E '^quendar_welbrin_(cpu_busy_ratio|run_queue_tasks|memory_available_bytes|own_cpu_seconds|run_duration_seconds) ' \
        welbrin-textfile/quendar_welbrin.prom
    echo "--- a process that never runs: its tools find nothing, which is no failure ---"
    sleep 60 &
    idle=$!
    "$host/Welbrin/welbrin" -t 1 -k idle -p "$idle" | grep -E 'no data|failed|saved to'
    kill "$idle"
    ls "$work"/welbrin_*
    echo "--- what the run cost the machine (welbrin_run.json; also on report.html) ---"
    python3 -c '
import json, sys
print("%-12s %7s  %s" % ("phase", "wall s", "CPU s: welbrin, tools, perf stat, perf sampling"))
for p in json.load(open(sys.argv[1])).get("own_cost") or []:
    cpu = [p[k]["user_s"] + p[k]["system_s"] for k in ("welbrin", "tools", "perf_stat", "perf_sampling")]
    print("%-12s %7.3f  %s" % (p["phase"], p["wall_s"], ", ".join("%.3f" % c for c in cpu)))
' "$(ls -d "$work"/welbrin_*_mainjob)/welbrin_run.json"
)
echo "--- before and after a BIOS change (HwPrefetcher Enabled, then Disabled), on one CPU of this machine ---"
echo "(the setting is a described machine's: this machine's figures cannot follow it, so any change read here is its own)"
(
    mkdir "$work/wbios"
    cd "$work/wbios"
    # Three runs a side, taken in turn, so that whatever else the machine
    # does falls on both sides alike.
    for n in 1 2 3; do
        for name in before after; do
            QUENDAR_SYSROOT=$top/tests/fixtures/machines/q60-bios-$name "$host/Welbrin/welbrin" -t 1 -c 0 \
                -k "$name$n" >/dev/null
        done
    done
    "$host/Welbrin/welbrin-report" --compare --group welbrin_*_before? --group welbrin_*_after? -o compare.html
    "$host/Welbrin/welbrin-report" --compare --group welbrin_*_before? --group welbrin_*_after? --json \
        -o compare.json
    python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
# The runs of each group are taken alike: the first speaks for them all
# (the keyword only names each run).
other = len(d["groups"][0]["runs"])
for c in d["context_changes"] + d["option_changes"]:
    if c["field"] != "keyword":
        print("changed: %s: %s -> %s" % (c["field"], c["values"][0], c["values"][other]))
def number(x):
    return "?" if x is None else "%+.2f" % x
for f in d["figures"][:6]:
    a, b = f["groups"]
    if a["mean"] is not None and b["mean"] is not None:
        print("%-32s %8.2f -> %8.2f %s: %s, 99 %% interval [%s, %s], n = %d against %d: %s" % (
              f["figure"], a["mean"], b["mean"], f["unit"], number(b["change"]), number(b["ci_low"]),
              number(b["ci_high"]), a["samples"], b["samples"], b["reads_as"]))
' compare.json
)

echo "=== Debian packages ==="
scripts/build-packages.sh >/dev/null
for deb in build/packages/*.deb; do
    dpkg-deb -f "$deb" Package Version Architecture Installed-Size Description | sed -n '1,5p' | paste -sd' '
done
