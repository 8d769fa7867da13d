#!/usr/bin/env bash
# fleet-report on a results directory made by hand the way the playbooks
# lay it out: real Ostrum runs of a fixture machine (one host's PMU slower,
# so its IPC stands apart; one measurement of two runs, shown as their
# mean), the step, decision and change files, the BIOS exports at the run's
# start and end; host text that is hostile (markup, a spreadsheet formula,
# an escape sequence, bytes that are not UTF-8) and host files that are
# malformed or links. Checks the CSV row by row, the page as text and in
# Chromium's DOM, the index of runs, and the exit statuses; then hosts
# whose runs are nested 100,000 deep.
set -u
: "${FLEET_REPORT:?}" "${OSTRUM:?}" "${QUENDAR_FIXTURES:?}"
EMU=${QUENDAR_EMULATOR:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/../output-device.sh"
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/fleet-e2e-XXXXXX")
[ -n "${FLEET_KEEP:-}" ] || trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1
FAILURES=0
fail() { echo "FAIL: $*" >&2; FAILURES=$((FAILURES + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

RUN=20261213T010203Z
R=$SCRATCH/results
mkdir -p "$R"
sim=$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim
# The same machine with fewer instructions a second: a lower IPC.
sed 's/^4 0x08 4160000000$/4 0x08 2080000000/' "$sim" >slow.sim
grep -q '^4 0x08 2080000000$' slow.sim || fail "the slow PMU fixture was not made"

# measure <host> <phase suffix> <sim> [mode]: an Ostrum run unpacked as the playbooks leave it.
measure() {
    local dir="$R/$1/ostrum-$RUN$2/run"
    mkdir -p "$dir"
    (cd "$dir" && QUENDAR_SYSROOT=$QUENDAR_FIXTURES/machines/q60-2s QUENDAR_PMU_SIM=$3 \
        $EMU "$OSTRUM" -m "${4:-all}" -t 1 -i 1 >/dev/null 2>&1) || fail "ostrum for $1"
}
bad='h4<script>'
measure h1 -before "$sim"
measure h2 -before "$sim"
measure h3 -before "$sim" topdown
measure "$bad" -before "$SCRATCH/slow.sim"
measure h1 -after "$sim"
# A measurement of two runs: IPC 1.6 and 0.8, shown as their mean.
measure h1 -after "$SCRATCH/slow.sim"
# h2's run after the change is not JSON.
mkdir -p "$R/h2/ostrum-$RUN-after/run/perf_results/x"
printf '{not json' >"$R/h2/ostrum-$RUN-after/run/perf_results/x/perf_info.json"

# h1's Welbrin run before: result files captured from a real run.
welbrin_fixtures=$here/../welbrin/report/fixtures
mkdir -p "$R/h1/welbrin-$RUN-before/run/out"
for name in system_cpu_load memory_load; do
    cp "$welbrin_fixtures/run-$name.txt" "$R/h1/welbrin-$RUN-before/run/out/$name.txt"
done
cp "$welbrin_fixtures/run-welbrin_run.json" "$R/h1/welbrin-$RUN-before/run/out/welbrin_run.json"
# What those files say: CPU busy (100 - %idle of "all") and runnable tasks
# (vmstat's r), each averaged over the samples.
welbrin_expected=$(python3 - "$welbrin_fixtures" <<'PY'
import re, sys
d = sys.argv[1]
busy = [100 - float(line.split()[-1]) for line in open(d + "/run-system_cpu_load.txt")
        if re.match(r"^\S+\s+all(\s+\S+){10}$", line.strip())]
lines = open(d + "/run-memory_load.txt").read().splitlines()
runq = [float(lines[i + 1].split()[0]) for i, line in enumerate(lines) if line.split()[:2] == ["r", "b"]]
print(sum(busy) / len(busy), sum(runq) / len(runq))
PY
)

export_of() { printf 'PowerProfile : %s\nSmt : Enabled\n' "$3" >"$R/$1/bios-$2-$RUN.cfg"; }
# h1 starts at MaxPerf and ends at Balanced (kept); the bad host is left
# alone: the same at both ends.
export_of h1 before MaxPerf
export_of h1 end Balanced
export_of "$bad" before Balanced
export_of "$bad" end Balanced
printf 'PowerProfile : Balanced\n<script>alert(1)</script>\n' >"$R/h3/bios-before-$RUN.cfg"
printf 'secret : 1\n' >"$SCRATCH/elsewhere.cfg"
ln -s "$SCRATCH/elsewhere.cfg" "$R/h2/bios-before-$RUN.cfg"
printf 'PowerProfile : Balanced\n' >baseline.cfg

esc=$(printf '\033[31mred')
ff=$(printf 'x\377y')
{
    echo 'run,host,step,status,detail'
    echo "\"$RUN\",\"h1\",\"export\",\"ok\",\"\""
    echo "\"$RUN\",\"h1\",\"compare\",\"ok\",\"=cmd|' /C calc'!A0\""
    echo "\"$RUN\",\"h2\",\"export\",\"ok\",\"\""
    echo "\"$RUN\",\"h2\",\"after\",\"failed\",\"$esc $ff\""
    echo "\"$RUN\",\"h3\",\"export\",\"ok\",\"a, \"\"quoted\"\"
two lines\""
    echo "\"$RUN\",\"$bad\",\"export\",\"ok\",\"\""
    echo "\"$RUN\",\"<script>alert(1)</script>\",\"reach\",\"unreachable\",\"the host could not be reached\""
    echo "\"20200101T000000Z\",\"old\",\"export\",\"ok\",\"\""
} >"$R/tune-$RUN.csv"
{
    echo 'run,host,decision,state,figure_before,figure_after,change_percent,ci_low,ci_high,samples_before,samples_after,reads_as,reason,detail'
    echo "\"$RUN\",\"h1\",\"keep\",\"changed\",\"1.6\",\"2\",\"25\",\"0.39999999\",\"0.4\",\"3\",\"3\",\"up-large\",\"the data show the change asked for\",\"@SUM(A1)\""
    echo "\"$RUN\",\"h2\",\"failed\",\"rolled back\",\"1.6\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"measurement after: failed\",\"measurement after: failed\""
    echo "\"$RUN\",\"h3\",\"roll back\",\"rolled back\",\"1.6\",\"1.2\",\"-25\",\"-0.5\",\"-0.3\",\"5\",\"5\",\"down-large\",\"-25 % <b>worse</b>\",\"\""
    echo "\"$RUN\",\"$bad\",\"left alone\",\"unchanged\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"staged settings not asked for: Sata\",\"\""
} >"$R/tune-$RUN-hosts.csv"
{
    echo 'run,host,attribute,before,after,kind'
    echo "\"$RUN\",\"h1\",\"PowerProfile\",\"MaxPerf\",\"Balanced\",\"asked\""
    echo "\"$RUN\",\"h3\",\"=cmd|' /C calc'!A0\",\"<i>x</i>\",\"y\",\"not asked\""
    echo "\"20200101T000000Z\",\"old\",\"Smt\",\"a\",\"b\",\"asked\""
} >"$R/tune-$RUN-changes.csv"

"$FLEET_REPORT" --run "$RUN" --baseline baseline.cfg "$R" >out.txt 2>err.txt
status=$?
check "exit status 0 ($status): $(cat err.txt)" [ "$status" = 0 ]
# Without Welbrin's reader (a build that is not x86-64), h1's Welbrin run is
# one more file that could not be read.
unread="h2, h3, <script>"
[ "${FLEET_WITH_WELBRIN:-1}" = 1 ] || unread="h1, $unread"
check "names the hosts whose files did not read: $(cat err.txt)" grep -qF "could not be read ($unread" err.txt
check "the CSV and the page written in the run's own directory" test -s "$R/$RUN/fleet.csv" -a -s "$R/$RUN/fleet.html"

WELBRIN_EXPECTED=$welbrin_expected FLEET_WITH_WELBRIN=${FLEET_WITH_WELBRIN:-1} \
    python3 - "$R/$RUN/fleet.csv" "$bad" <<'PY' || fail "fleet.csv"
import csv, os, sys
raw = open(sys.argv[1], "rb").read()
assert b"\x1b" not in raw and b"\xff" not in raw, "a control or a byte that is not UTF-8 left in the CSV"
assert raw.endswith(b"\r\n")
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
bad = sys.argv[2]
by = {r["host"]: r for r in rows}
assert [r["host"] for r in rows] == ["h1", "h2", "h3", bad, "<script>alert(1)</script>"], [r["host"] for r in rows]
# Decisions and steps.
assert by["h1"]["decision"] == "keep" and by["h1"]["state"] == "changed"
assert by["h1"]["decision_detail"] == "'@SUM(A1)", by["h1"]["decision_detail"]
# The reading behind each decision, rounded as the figures are, and why.
assert [by["h1"][c] for c in ("figure_before", "figure_after", "change_percent", "ci_low", "ci_high", "samples_before",
                              "samples_after", "reads_as")] == ["1.6", "2", "25", "0.4", "0.4", "3", "3", "up-large"], by["h1"]
assert by["h1"]["reason"] == "the data show the change asked for", by["h1"]["reason"]
assert by["h3"]["reason"] == "'-25 % <b>worse</b>", by["h3"]["reason"]
assert by[bad]["reason"] == "staged settings not asked for: Sata", by[bad]["reason"]
# What each change put in force, host text guarded.
assert by["h1"]["changed_attributes"] == "PowerProfile: MaxPerf -> Balanced (asked)", by["h1"]["changed_attributes"]
assert by["h3"]["changed_attributes"] == "'=cmd|' /C calc'!A0: <i>x</i> -> y (not asked)", by["h3"]["changed_attributes"]
assert by["h2"]["changed_attributes"] == "" and by[bad]["changed_attributes"] == ""
assert by["h1"]["step compare"] == "ok: =cmd|' /C calc'!A0", by["h1"]["step compare"]
assert by["h2"]["step after"] == "failed: \\x1b[31mred x\\xffy", by["h2"]["step after"]
assert by["h3"]["step export"] == 'ok: a, "quoted"\\x0atwo lines', by["h3"]["step export"]
assert by["h3"]["change_percent"] == "-25"
assert by["<script>alert(1)</script>"]["step reach"] == "unreachable: the host could not be reached"
# Drift: a baseline file names PowerProfile only; h1 drifted at the run's
# start and no more at its end.
assert by["h1"]["drift"] == "0" and by["h1"]["drift_attributes"] == "", by["h1"]
assert by["h1"]["drift_at_start"] == "1", by["h1"]
assert by["h1"]["drift_attributes_at_start"] == "PowerProfile: Balanced -> MaxPerf", by["h1"]
assert by[bad]["drift"] == "0" and by[bad]["drift_attributes"] == "" and by[bad]["drift_at_start"] == "0"
assert by["h2"]["drift"] == "" and by["h3"]["drift"] == "" and by["h3"]["drift_at_start"] == ""
# Problems named with the host; the others go on.
assert by["h2"]["problems"].startswith("h2/bios-before-20261213T010203Z.cfg: is a symbolic link"), by["h2"]["problems"]
assert "h2/ostrum-20261213T010203Z-after/run/perf_results/x/perf_info.json" in by["h2"]["problems"], by["h2"]["problems"]
assert "not a BIOS export: line 2" in by["h3"]["problems"], by["h3"]["problems"]
assert "cannot name a directory" in by["<script>alert(1)</script>"]["problems"]
assert by[bad]["problems"] == ""
assert by["h1"]["problems"] == "" or os.environ["FLEET_WITH_WELBRIN"] != "1", by["h1"]["problems"]
# Figures: present where a run was read, empty (never 0) where not.
for h in ("h1", "h2", "h3"):
    assert abs(float(by[h]["before IPC"]) - 1.6) < 0.01, (h, by[h]["before IPC"])
assert abs(float(by[bad]["before IPC"]) - 0.8) < 0.01, by[bad]["before IPC"]
assert float(by["h1"]["before L3 BW (MB/s)"]) > 0 and float(by["h1"]["before L1D miss (%)"]) > 0
assert by["h3"]["before L3 BW (MB/s)"] == "", "a mode that did not run gives an empty cell"
assert by["h2"]["after IPC"] == "" and by[bad]["after IPC"] == ""
assert abs(float(by["h1"]["after IPC"]) - 1.2) < 0.01, ("the mean of the two runs", by["h1"]["after IPC"])
assert by["<script>alert(1)</script>"]["before IPC"] == ""
# Welbrin's figures, where this build reads Welbrin's runs.
busy, runq = (float(x) for x in os.environ["WELBRIN_EXPECTED"].split())
if os.environ["FLEET_WITH_WELBRIN"] == "1":
    assert abs(float(by["h1"]["before CPU busy (%)"]) - busy) < 0.01, (by["h1"]["before CPU busy (%)"], busy)
    assert abs(float(by["h1"]["before Run queue"]) - runq) < 0.01, (by["h1"]["before Run queue"], runq)
else:
    assert "read by the x86-64 build" in by["h1"]["problems"], by["h1"]["problems"]
assert by["h2"]["before CPU busy (%)"] == ""
# The outlier: the slow host, on the figures its PMU moved.
assert "before IPC" in by[bad]["outliers"].split("; "), by[bad]["outliers"]
for h in ("h1", "h2", "h3"):
    assert by[h]["outliers"] == "", (h, by[h]["outliers"])
PY

page=$R/$RUN/fleet.html
check "no markup of a host's in the page" sh -c "! grep -q '<script\\|<b>worse\\|<i>x' '$page'"
check "no control byte in the page" sh -c "! LC_ALL=C grep -q \$(printf '[\\001-\\010\\033]') '$page'"
check "the page is UTF-8" iconv -f UTF-8 -t UTF-8 "$page" -o /dev/null

browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
    fail "no chromium to render the page (scripts/install-deps.sh installs it)"
else
    profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")
    timeout 120 "$browser" "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile" \
        --dump-dom "file://$page" >dom.html 2>chromium.err ||
        fail "chromium could not load the page: $(tail -3 chromium.err)"
    cat >expect.json <<'EOF'
{"decisions": {"h1": "keep", "h3": "roll back"},
 "drift_end": {"h1": {"PowerProfile": "Balanced"}},
 "reasons": {"h3": "-25 % <b>worse</b>", "h2": "measurement after: failed"},
 "intervals": {"h1": "[0.4, 0.4]", "h3": "[-0.5, -0.3]"},
 "changes": {"h1": {"PowerProfile": "asked"}, "h3": {"=cmd|' /C calc'!A0": "not asked"}}}
EOF
    python3 "$here/fleet_dom.py" dom.html "$bad" expect.json || fail "the page's DOM"
fi

# Exit statuses, and nothing written through a link.
expect() {
    local want=$1 what=$2
    shift 2
    "$FLEET_REPORT" "$@" >/dev/null 2>err.txt
    local got=$?
    [ "$got" = "$want" ] || fail "$what: status $got, not $want ($(cat err.txt))"
    [ "$(wc -l <err.txt)" -ge 1 ] || fail "$what: says nothing"
}
expect 2 "no --run" "$R"
expect 2 "unknown option" --bogus --run "$RUN" "$R"
expect 2 "two baselines" --run "$RUN" --baseline baseline.cfg --baseline-host h1 "$R"
expect 3 "not a directory" --run "$RUN" "$SCRATCH/none"
expect 3 "no file of the run" --run 19990101T000000Z "$R"
expect 2 "a run that names the parent directory" --run .. "$R"
expect 4 "baseline file missing" --run "$RUN" --baseline "$SCRATCH/none.cfg" "$R"
expect 4 "baseline host's export a link" --run "$RUN" --baseline-host h2 "$R"
mkdir out
echo keep >kept.html
ln -s "$SCRATCH/kept.html" out/fleet.html
"$FLEET_REPORT" --run "$RUN" --baseline-host h1 -o out "$R" >/dev/null 2>&1 || fail "-o out"
check "a link at fleet.html is replaced, not written through" [ "$(cat kept.html)" = keep ]
check "-o out: the page written there" grep -q 'data-host="h1"' out/fleet.html
# A whole export as the baseline, the reference host's at the run's start:
# h1 does not drift from itself then, and does at the end, where it was
# changed.
check "the reference host does not drift from itself at the start" \
    python3 -c 'import csv,sys; r={x["host"]:x for x in csv.DictReader(open(sys.argv[1]))}; sys.exit(0 if (r["h1"]["drift_at_start"], r["h1"]["drift"], r[sys.argv[2]]["drift_at_start"]) == ("0", "1", "1") else 1)' out/fleet.csv "$bad"
check "-o out: no index of runs there or in the results" test ! -e out/index.html
chmod 0555 out
if [ "$(id -u)" != 0 ]; then
    expect 5 "a directory it cannot write" --run "$RUN" -o out "$R"
fi
chmod 0755 out
expect 5 "an output directory that is a file" --run "$RUN" -o kept.html "$R"
# A character device where fleet.csv goes is written through and stays one.
if make_null_device out/fleet.csv; then
    "$FLEET_REPORT" --run "$RUN" -o out "$R" >/dev/null 2>&1 || fail "-o out with a device at fleet.csv"
    check "a device at fleet.csv stays a device" still_null_device out/fleet.csv
fi

# The index of runs: a second run of the same results directory, named
# with markup, comes first (the names sort by time); each run links to its
# own page, its name escaped and its link percent-encoded.
run2='2027<i>x'
{
    echo 'run,host,tool,options,status,result,wall_time_s,detail'
    echo "\"$run2\",\"h1\",\"ostrum\",\"-t 1\",\"ok\",\"\",\"1.0\",\"\""
} >"$R/summary.csv"
"$FLEET_REPORT" --run "$run2" "$R" >/dev/null 2>err.txt || fail "a second run: $(cat err.txt)"
check "the second run's page in its own directory" test -s "$R/$run2/fleet.html"
check "the first run's page kept" grep -q 'data-host="h3"' "$R/$RUN/fleet.html"
# The first run's line counts its hosts, decisions and the hosts whose
# files did not read (h1's Welbrin run too where it is not read).
troubled=3
[ "${FLEET_WITH_WELBRIN:-1}" = 1 ] || troubled=4
python3 - "$R/index.html" "$RUN" "$troubled" <<'PY' || fail "index.html"
import re, sys
page = open(sys.argv[1], encoding="utf-8").read()
assert "<i>" not in page, "a run's name as markup"
rows = re.findall(r'<tr data-run="([^"]*)"><th><a href="([^"]*)">', page)
assert rows == [("2027&lt;i&gt;x", "2027%3Ci%3Ex/fleet.html"), (sys.argv[2], sys.argv[2] + "/fleet.html")], rows
line = page[page.index('<tr data-run="' + sys.argv[2]):].split("</tr>")[0]
want = ('<td class="num">5</td><td>failed: 1, keep: 1, left alone: 1, roll back: 1</td>'
        '<td class="num failed">%s</td><td><a href="%s/fleet.csv">' % (sys.argv[3], sys.argv[2]))
assert want in line, line
PY
# A decision file of a run made before the readings were recorded (fewer
# columns) still reads.
O=$SCRATCH/older
mkdir -p "$O/h1"
{
    echo 'run,host,decision,state,figure_before,figure_after,change_percent,detail'
    echo "\"$RUN\",\"h1\",\"keep\",\"changed\",\"1.6\",\"2\",\"25\",\"\""
} >"$O/tune-$RUN-hosts.csv"
"$FLEET_REPORT" --run "$RUN" "$O" >/dev/null 2>err.txt || fail "an older decision file: $(cat err.txt)"
check "an older decision file reads" python3 -c 'import csv,sys; r=list(csv.DictReader(open(sys.argv[1])))
sys.exit(0 if [(x["host"], x["decision"], x["figure_after"], x["reads_as"], x["problems"]) for x in r] == [("h1", "keep", "2", "", "")] else 1)' \
    "$O/$RUN/fleet.csv"

# A run nested 100,000 deep (it used to end the program on its stack, and
# the play with it) is its host's problem alone: named on the page and in
# the CSV with the file and the limit, the page and the CSV written, the
# other hosts read. host | tool | kind of run (none: a real one)
D=$SCRATCH/deep
real_run=$(ls -d "$R"/h1/ostrum-$RUN-before/run/perf_results/*/ | head -1)
deep_hosts=(
    "g1|ostrum|"
    "d1|ostrum|deep-context"
    "d2|ostrum|deep-period"
    "d3|welbrin|context"
    "d4|welbrin|tasks"
)
for row in "${deep_hosts[@]}"; do
    IFS='|' read -r host tool kind <<<"$row"
    if [ "$tool" = ostrum ]; then
        dest=$D/$host/ostrum-$RUN-before/run/perf_results/x
        if [ -z "$kind" ]; then
            mkdir -p "$(dirname "$dest")" && cp -r "$real_run" "$dest"
        else
            python3 "$here/../ostrum/hostile_runs.py" "$real_run" "$dest" "$kind" || fail "$host: hostile_runs.py"
        fi
    else
        dest=$D/$host/welbrin-$RUN-before/run/out
        mkdir -p "$dest"
        cp "$welbrin_fixtures/run-system_cpu_load.txt" "$dest/system_cpu_load.txt"
        python3 - "$welbrin_fixtures/run-welbrin_run.json" "$dest/welbrin_run.json" "$kind" <<'PY' || fail "$host: record"
import json, sys
record = json.load(open(sys.argv[1]))
if sys.argv[3] == "context":
    record["context"] = "@@DEEP@@"
else:
    record["tasks"][0]["notes"] = "@@DEEP@@"
open(sys.argv[2], "w").write(json.dumps(record).replace('"@@DEEP@@"', "[" * 100000 + "]" * 100000))
PY
    fi
done
"$FLEET_REPORT" --run "$RUN" "$D" >deep.out 2>deep.err
status=$?
check "deep runs: exit status 0 ($status): $(head -c 300 deep.err)" [ "$status" = 0 ]
check "deep runs: the CSV and the page written" test -s "$D/$RUN/fleet.csv" -a -s "$D/$RUN/fleet.html"
FLEET_WITH_WELBRIN=${FLEET_WITH_WELBRIN:-1} python3 - "$D/$RUN/fleet.csv" "$D/$RUN/fleet.html" <<'PY' || fail "deep runs: fleet.csv and fleet.html"
import csv, os, sys
rows = {r["host"]: r for r in csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8"))}
page = open(sys.argv[2], encoding="utf-8").read()
assert sorted(rows) == ["d1", "d2", "d3", "d4", "g1"], sorted(rows)
assert rows["g1"]["problems"] == "" and rows["g1"]["before IPC"] != "", rows["g1"]
files = {"d1": "perf_info.json", "d2": "perf_info.json", "d3": "welbrin_run.json", "d4": "welbrin_run.json"}
for host, file in files.items():
    problems = rows[host]["problems"]
    if file == "welbrin_run.json" and os.environ["FLEET_WITH_WELBRIN"] != "1":
        assert "read by the x86-64 build" in problems, (host, problems)
        continue
    assert file in problems and "nested deeper than 64 levels" in problems, (host, problems)
    assert rows[host]["before IPC"] == "" and rows[host]["before CPU busy (%)"] == "", rows[host]
    assert 'data-host="%s"' % host in page, host
assert page.count("nested deeper than 64 levels") >= 2, "the page does not name the limit"
PY

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed" >&2
    exit 1
fi
echo "all checks passed"
