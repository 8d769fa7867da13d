#!/usr/bin/env bash
# Ostrum as a metrics source, against a real node_exporter and Prometheus of
# the test's own: every name its man page lists reaches Prometheus each
# period with the value of the same period in perf_info.json (in base
# units); promtool finds nothing to say of the file; a run until stopped
# keeps no files and ends with 15 at SIGTERM, its memory and files the same
# after 1,000 periods as after 10,000 (a clock that runs fast); and a
# textfile directory others could change is refused, a full one leaves the
# previous file whole.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=${QUENDAR_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
. "$here/harness.sh"
need prometheus prometheus-node-exporter promtool curl python3 cc
: "${OSTRUM:?the ostrum under test}"

make_work quendar-ostrum-prom
# An Ostrum still running when the test ends goes with it.
on_exit() { [ -n "${watch_pid:-}" ] && kill -KILL "$watch_pid" 2>/dev/null; }

machine=$src/tests/fixtures/machines/q60-2s
printf '* * 1000000\n4 0x0003 250000\n4 0x0004 1000000\n' >"$work/sim.txt"
# ostrum_in <dir> <args...>: ostrum on the described server, run in <dir>.
ostrum_in() {
    local dir=$1
    shift
    (cd "$dir" && QUENDAR_SYSROOT=$machine QUENDAR_PMU_SIM=$work/sim.txt exec "$OSTRUM" "$@")
}

textfiles=$work/textfile
mkdir -m 0755 "$textfiles" "$work/run"

# --- a short run, scraped every second
start_node_exporter "$textfiles" "$work/node_exporter.log" || exit 1
exporter=$started_port
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ["127.0.0.1:$exporter"]
YML
start_prometheus "$work/prometheus.yml" "$work/tsdb" "$work/prometheus.log" || exit 1
prom=http://127.0.0.1:$started_port

ostrum_in "$work/run" -m all -t 3 -i 1 --textfile-dir="$textfiles" >"$work/run/out.txt" 2>"$work/run/err.txt"
status=$?
[ "$status" = 0 ] || fail "a run with --textfile-dir ends with $status: $(cat "$work/run/err.txt")"
[ -s "$work/run/err.txt" ] && fail "the run said: $(cat "$work/run/err.txt")"
file=$textfiles/quendar_ostrum.prom
[ -f "$file" ] || fail "no $file"
[ "$(ls -A "$textfiles")" = quendar_ostrum.prom ] || fail "the textfile directory holds more: $(ls -A "$textfiles")"
said=$(promtool check metrics <"$file" 2>&1) || fail "promtool check metrics: $said"
[ -z "$said" ] || fail "promtool check metrics says: $said"
json=$(ls "$work"/run/perf_results/*/perf_info.json)

python3 - "$prom" "$src/doc/man/ostrum.8" "$json" <<'PY' || fail "Prometheus does not show the period's figures"
import json, re, sys, time, urllib.parse, urllib.request

prom, page, document = sys.argv[1:4]

def query(expr):
    url = prom + "/api/v1/query?" + urllib.parse.urlencode({"query": expr})
    with urllib.request.urlopen(url, timeout=10) as answer:
        return json.load(answer)["data"]["result"]

# Until the last period's file has been scraped.
deadline = time.time() + 30
while time.time() < deadline:
    shown = query("quendar_ostrum_period")
    if shown and shown[0]["value"][1] == "2":
        break
    time.sleep(0.5)
else:
    sys.exit("Prometheus never showed period 2: %s" % query("quendar_ostrum_period"))

faults = []
names = sorted(set(re.findall(r"^(quendar_ostrum_[a-z_]+)", open(page).read(), re.M)))
if len(names) < 10:
    faults.append("the man page lists only %s" % names)
for name in names:
    if not query(name):
        faults.append("no data for %s" % name)

run = json.load(open(document))
period = run["periods"][-1]
series = {}
for kind in ("quendar_ostrum_bandwidth_bytes_per_second", "quendar_ostrum_ratio", "quendar_ostrum_die_own_ratio",
             "quendar_ostrum_row_events", "quendar_ostrum_instructions_per_cycle"):
    for entry in query(kind):
        labels = entry["metric"]
        series[(kind, labels["report"], labels["row"], labels.get("die", ""))] = float(entry["value"][1])

units = {"MB/s": ("quendar_ostrum_bandwidth_bytes_per_second", 1048576), "%": ("quendar_ostrum_ratio", 0.01),
         "count": ("quendar_ostrum_row_events", 1), "instructions/cycle": ("quendar_ostrum_instructions_per_cycle", 1)}

def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))

checked = 0
for report in period["reports"]:
    for figure in report["figures"]:
        if figure.get("value") is None or figure["unit"] not in units:
            continue
        name, factor = units[figure["unit"]]
        die = str(figure["die"]) if figure["column"] == "die" else ""
        key = (name, report["part"], figure["row"], die)
        if key not in series:
            faults.append("no series %s" % (key,))
        elif not close(series[key], figure["value"] * factor):
            faults.append("%s: %s in Prometheus, %s x %s in perf_info.json" % (key, series[key], figure["value"], factor))
        checked += 1
        if figure.get("die_ratio") is not None:
            own = ("quendar_ostrum_die_own_ratio", report["part"], figure["row"], die)
            if not close(series.get(own, -1), figure["die_ratio"] * 0.01):
                faults.append("%s: %s, die_ratio %s" % (own, series.get(own), figure["die_ratio"]))
cost = period["own_cost"]
for expr, expected in (("quendar_ostrum_own_cpu_ratio", cost["cpu_percent_of_one_cpu"] / 100),
                       ("quendar_ostrum_counters_read", cost["counters_read"]),
                       ("quendar_ostrum_lowest_running_share", period["lowest_running_share"]),
                       ("quendar_ostrum_period_length_seconds", period["length_s"])):
    got = float(query(expr)[0]["value"][1])
    if not close(got, expected) and abs(got - expected) > 1e-6:
        faults.append("%s: %s, %s in perf_info.json" % (expr, got, expected))
if checked < 50:
    faults.append("only %d figures compared" % checked)
for fault in faults:
    print(fault)
print("%d names, %d figures compared with perf_info.json" % (len(names), checked))
sys.exit(1 if faults else 0)
PY
stop_started

# --- until stopped: no files, status 15 at SIGTERM
mkdir "$work/watch"
mkdir -m 0755 "$work/watch-textfile"
file=$work/watch-textfile/quendar_ostrum.prom
(cd "$work/watch" && QUENDAR_SYSROOT=$machine QUENDAR_PMU_SIM=$work/sim.txt \
    exec "$OSTRUM" -m all -t 0 -i 1 --textfile-dir="$work/watch-textfile" >/dev/null 2>"$work/watch/err.txt") &
watch_pid=$!
for _ in $(seq 100); do
    grep -qx 'quendar_ostrum_period [1-9][0-9]*' "$file" 2>/dev/null && break
    sleep 0.1
done
grep -qx 'quendar_ostrum_period [1-9][0-9]*' "$file" || fail "a run until stopped did not reach its second period"
kill -TERM "$watch_pid"
wait "$watch_pid"
status=$?
watch_pid=
[ "$status" = 15 ] || fail "a run until stopped ends with $status at SIGTERM, not 15: $(cat "$work/watch/err.txt")"
[ -z "$(ls -A "$work/watch" | grep -v '^err.txt$')" ] || fail "a run until stopped left files: $(ls -A "$work/watch")"
out=$(ostrum_in "$work/watch" -m all -t 0 -i 1 2>&1)
status=$?
[ "$status" = 1 ] && [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && [[ $out == *"needs --textfile-dir"* ]] ||
    fail "-t 0 without --textfile-dir: status $status, said: $out"

# --- bounded: the same memory and files after 1,000 and after 10,000 periods
cc -shared -fPIC -O2 -o "$work/fixed-clock.so" "$src/bench/model-reports/fixed-clock.c" -ldl || exit 1
mkdir -m 0755 "$work/long" "$work/long/textfile"
# A period of 10 s passes at each reading of the clock: a month of periods
# at -i 10 is 259,200 of them.
(cd "$work/long" && LD_PRELOAD=$work/fixed-clock.so QUENDAR_CLOCK_STEP=10 QUENDAR_SYSROOT=$machine \
    QUENDAR_PMU_SIM=$work/sim.txt exec "$OSTRUM" -m all -t 0 -i 10 --textfile-dir="$work/long/textfile" >/dev/null 2>"$work/long.err") &
watch_pid=$!
# measure <periods>: resident memory and the bytes under the run's directory
# once the file shows at least that many periods.
measure() {
    local want=$1 shown
    for _ in $(seq 3000); do
        shown=$(sed -n 's/^quendar_ostrum_period //p' "$work/long/textfile/quendar_ostrum.prom" 2>/dev/null)
        [ -n "$shown" ] && [ "$shown" -ge "$want" ] && break
        kill -0 "$watch_pid" 2>/dev/null || { fail "the long run ended: $(cat "$work/long.err")"; return 1; }
        sleep 0.05
    done
    rss=$(awk '/^VmRSS:/ {print $2 * 1024}' "/proc/$watch_pid/status")
    # The files the run keeps (a file being replaced, whose name starts with
    # a dot, is not one of them).
    bytes=$(find "$work/long" -type f ! -name '.*' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    echo "after $shown periods: resident $rss bytes, files $bytes bytes"
}
measure 1000 && rss1=$rss bytes1=$bytes
measure 10000 && rss2=$rss bytes2=$bytes
kill -TERM "$watch_pid"
wait "$watch_pid"
watch_pid=
if [ -n "${rss2:-}" ]; then
    [ $((rss2 - rss1)) -le 65536 ] || fail "resident memory grew from $rss1 to $rss2 bytes"
    [ $((bytes2 - bytes1)) -le 65536 ] && [ $((bytes1 - bytes2)) -le 65536 ] ||
        fail "the run's files went from $bytes1 to $bytes2 bytes"
fi

# --- textfile directories others could change are refused before the run
mkdir -m 0755 "$work/bad" "$work/bad/run" "$work/bad/real" "$work/bad/nobody" "$work/bad/open"
chown 65534 "$work/bad/nobody"
chmod 0777 "$work/bad/open"
ln -s real "$work/bad/link"
: >"$work/bad/file"
for dir in link file nobody open missing; do
    out=$(ostrum_in "$work/bad/run" -m bandwidth -t 1 -i 1 --textfile-dir="$work/bad/$dir" 2>&1 >/dev/null)
    status=$?
    [ "$status" = 1 ] || fail "textfile directory '$dir': status $status"
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && [[ $out == --textfile-dir:* ]] || fail "textfile directory '$dir' said: $out"
    [ -z "$(ls -A "$work/bad/run")" ] || fail "textfile directory '$dir': the refused run left $(ls -A "$work/bad/run")"
done
[ -z "$(ls -A "$work/bad/real")" ] || fail "something was written through the link"

# --- a full file system: the previous file stays whole, the run goes on
if unshare -m true 2>/dev/null; then
    mkdir -m 0755 "$work/full" "$work/full/run" "$work/full/textfile"
    unshare -m bash -c '
        d=$1/full/textfile
        mount -t tmpfs -o size=64k,mode=0755 tmpfs "$d" || exit 2
        cd "$1/full/run" || exit 2
        QUENDAR_SYSROOT=$2 QUENDAR_PMU_SIM=$1/sim.txt "$3" -m bandwidth -t 1 -i 1 --textfile-dir="$d" >/dev/null 2>&1 || exit 3
        cp "$d/quendar_ostrum.prom" "$1/full/before.prom"
        head -c 100000 /dev/zero >"$d/filler" 2>/dev/null
        QUENDAR_SYSROOT=$2 QUENDAR_PMU_SIM=$1/sim.txt "$3" -m all -t 2 -i 1 --textfile-dir="$d" >/dev/null 2>"$1/full/err.txt"
        echo $? >"$1/full/status"
        ls -A "$d" >"$1/full/left"
        cmp -s "$d/quendar_ostrum.prom" "$1/full/before.prom" && echo same >"$1/full/kept"
    ' full "$work" "$machine" "$OSTRUM"
    case $? in
    0) ;;
    *) fail "could not set up the full file system" ;;
    esac
    [ "$(cat "$work/full/status" 2>/dev/null)" = 0 ] || fail "a full textfile directory ends the run with $(cat "$work/full/status" 2>/dev/null)"
    [ "$(grep -c 'cannot update the metrics file' "$work/full/err.txt")" = 1 ] ||
        fail "a full textfile directory said: $(cat "$work/full/err.txt")"
    [ "$(cat "$work/full/left")" = "$(printf 'filler\nquendar_ostrum.prom')" ] || fail "left in the full directory: $(cat "$work/full/left")"
    [ -f "$work/full/kept" ] || fail "the previous metrics file did not stay whole"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "ostrum metrics: all checks passed"
