#!/bin/bash
# welbrin-report on run directories made of the captured fixtures, without a
# run: a run with tasks that found no data, and --compare of a whole-system
# run against a -p run (the difference named at the top, the process
# figures marked) and of two like runs (no word of scope); groups of runs:
# what depends on the process reads "does not compare" between a group of
# the whole system and one of a process, what does not reads by the rule,
# and a group whose runs differ in scope is refused.
#   e2e-report-compare.sh <welbrin-report>
set -u
report=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/report/fixtures
source "$here/e2e-lib.sh"
source "$here/../output-device.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

make_run() { # make_run <dir> <pid> <perf stat fixture>
    mkdir "$1"
    local name
    for name in system_cpu_load memory_load disk_iostat network_sar numastat pidstat; do
        cp "$fixtures/run-$name.txt" "$1/$name.txt"
    done
    cp "$fixtures/$3" "$1/perf_stat.txt"
    sed "s/\"pid\": -1,/\"pid\": $2,/" "$fixtures/run-welbrin_run.json" >"$1/welbrin_run.json"
}
make_run "$scratch/system" -1 run-perf_stat.txt
make_run "$scratch/system2" -1 run-perf_stat.txt
make_run "$scratch/system3" -1 run-perf_stat.txt
make_run "$scratch/process" 4242 perf-stat-idle-process.txt
make_run "$scratch/process2" 4242 run-perf_stat.txt
make_run "$scratch/process3" 4242 run-perf_stat.txt
# The -p run: perf found nothing, as its record says.
python3 - "$scratch/process/welbrin_run.json" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))
record["tasks"] = [{"name": "perf stat", "outcome": "no data",
                    "reason": "every counter <not counted> or <not supported>"}]
json.dump(record, open(sys.argv[1], "w"))
PY

# check_page <page> <expectations...>: the page parsed as HTML; each
# expectation is python code over `scope` (differences named before the
# first section), `marked` (headline figures marked), `parts` (sections with
# a mark), `nodata` (texts of no-data lines) and `events` (perf stat events).
check_page() {
    python3 - "$@" <<'PY'
import sys
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.scope, self.marked, self.parts, self.nodata, self.events = [], [], set(), [], []
        self.section, self.sections, self.cells, self.in_nodata, self.row = None, 0, None, False, None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            self.section, self.sections = a.get("id"), self.sections + 1
        if "data-scope-difference" in a and self.sections == 0:
            self.scope.append(a["data-scope-difference"])
        if tag == "tr" and "data-figure" in a and "data-scope" in a:
            self.marked.append(a["data-figure"])
        if tag == "p" and "scope" in a.get("class", "").split():
            self.parts.add(self.section)
        if tag == "p" and a.get("class") == "nodata":
            self.in_nodata = True
            self.nodata.append("")
        if tag == "tr" and self.section == "perf":
            self.row = []
        if tag == "td" and self.row is not None:
            self.row.append("")
    def handle_endtag(self, tag):
        if tag == "p":
            self.in_nodata = False
        if tag == "tr" and self.row:
            self.events.append(self.row[0])
            self.row = None
    def handle_data(self, data):
        if self.in_nodata:
            self.nodata[-1] += data
        if self.row:
            self.row[-1] += data
page = Page()
page.feed(open(sys.argv[1], encoding="utf-8").read())
env = dict(scope=page.scope, marked=page.marked, parts=page.parts, nodata=page.nodata, events=page.events)
bad = [e for e in sys.argv[2:] if not eval(e, dict(env))]
for e in bad:
    print("not so:", e, env)
sys.exit(1 if bad else 0)
PY
}

perf_figures='["Context switches (perf)", "IPC", "Branch misses", "Cache misses"]'
"$report" --compare "$scratch/system" "$scratch/process" -o "$scratch/unlike.html" >/dev/null ||
    fail "compare unlike runs: status $?"
check_page "$scratch/unlike.html" 'scope == ["process"]' "marked == $perf_figures" \
    'parts == {"processes", "flamegraphs"}' || fail "whole system against -p: difference not named or not marked"
"$report" --compare "$scratch/system" "$scratch/system2" -o "$scratch/like.html" >/dev/null ||
    fail "compare like runs: status $?"
# A character device at -o (as /dev/null is) is written through and stays one.
if make_null_device "$scratch/null"; then
    for json in "" --json; do
        "$report" --compare "$scratch/system" "$scratch/system2" $json -o "$scratch/null" >/dev/null ||
            fail "-o at a character device $json: status $?"
        still_null_device "$scratch/null" || fail "-o at a character device $json: no longer a device"
    done
fi
check_page "$scratch/like.html" 'scope == []' 'marked == []' 'parts == set()' || fail "like runs: a word of scope"

# Three runs as JSON on standard output: records of a Welbrin that kept no
# context are named as not compared, never taken for like machines; the
# -p run's difference of scope is its own, and marks perf's figures.
"$report" --compare "$scratch/system" "$scratch/system2" "$scratch/process" --json >"$scratch/three.json" ||
    fail "compare three runs: status $?"
python3 - "$scratch/three.json" <<'PY' || fail "three runs as JSON"
import json, sys
d = json.load(open(sys.argv[1]))
assert [r["label"] for r in d["runs"]] == ["run 1", "run 2", "run 3"], d["runs"]
assert d["context_changes"] == [] and [m["run"] for m in d["context_not_compared"]] == [0, 1, 2], d
assert [[s["key"] for s in r["scope_differences"]] for r in d["runs"]] == [[], [], ["process"]], d["runs"]
assert {c["field"]: c["values"] for c in d["option_changes"]}["pid"] == ["-1", "-1", "4242"], d["option_changes"]
ipc = [f for f in d["figures"] if f["figure"] == "IPC"][0]
assert ipc["does_not_compare"] == ["process"] and ipc["file"] == "perf_stat.txt", ipc
assert all(len(f["runs"]) == 3 for f in d["figures"])
PY

# Groups of three: every headline figure has a reading; those that depend
# on the process read "does not compare" (whatever their change), in the
# groups and in each run; the others, alike in every run, read the same.
"$report" --compare --group "$scratch"/system{,2,3} --group "$scratch/process2" "$scratch/process3" \
    "$scratch/process3/" --json >/dev/null 2>"$scratch/err" && fail "a run twice in a group accepted"
grep -q "twice" "$scratch/err" || fail "a run twice in a group: $(cat "$scratch/err")"
"$report" --compare --group "$scratch"/system{,2,3} --group "$scratch"/process{,2,3} \
    --min-change 2.5 --json >"$scratch/groups.json" || fail "compare groups: status $?"
python3 - "$scratch/groups.json" <<'PY' || fail "groups as JSON"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["comparison_version"] == 2 and d["min_change_percent"] == 2.5, d["comparison_version"]
assert [len(g["runs"]) for g in d["groups"]] == [3, 3] and [r["group"] for r in d["runs"]] == [0, 0, 0, 1, 1, 1]
perf = ["Context switches (perf)", "IPC", "Branch misses", "Cache misses"]
for f in d["figures"]:
    other = f["groups"][1]
    reads = other["reads_as"]
    if f["figure"] in perf:
        assert f["does_not_compare"] == ["process"] and reads == "does not compare", (f["figure"], other)
    elif other["samples"] == 3:
        assert reads == "same" and other["change"] == 0, (f["figure"], other)
    else:
        assert reads == "unknown", (f["figure"], other)
    assert all(r["reads_as"] == reads for r in f["runs"][3:]), f["runs"]
    assert all("reads_as" not in r for r in f["runs"][:3]), f["runs"]
PY
"$report" --compare --group "$scratch"/system{,2,3} --group "$scratch"/process{,2,3} -o "$scratch/groups.html" \
    >/dev/null || fail "compare groups, page: status $?"
grep -q '<tr data-figure="IPC"[^>]*class="scope"[^>]*>.*data-reads-as="does not compare"' "$scratch/groups.html" ||
    fail "groups page: IPC not shown as not comparable"
# Runs that differ in scope are no group: one line naming what differs.
unlike=(
    "a process among runs of the whole system|--group $scratch/system $scratch/system2 $scratch/process --group $scratch/system3|group 1 holds runs not taken alike: $scratch/process differs from $scratch/system in process (process 4242 against the whole system)"
    "the whole system among runs of a process|$scratch/system --group $scratch/process2 $scratch/system2|group 2 holds runs not taken alike: $scratch/system2 differs from $scratch/process2 in process (the whole system against process 4242)"
)
for row in "${unlike[@]}"; do
    IFS='|' read -r what args needle <<<"$row"
    # shellcheck disable=SC2086
    "$report" --compare $args --json >"$scratch/out" 2>"$scratch/err" && fail "$what: accepted"
    [ "$(cat "$scratch/err")" = "welbrin-report: $needle; the runs of a group are replicates, with the same options and scope on machines set alike: give such runs as groups of their own" ] ||
        fail "$what: $(cat "$scratch/err")"
    [ ! -s "$scratch/out" ] || fail "$what: a comparison was written"
done

# The -p run's own page: perf's words, not a failure; the events by name.
"$report" "$scratch/process" >/dev/null || fail "welbrin-report DIR: status $?"
check_page "$scratch/process/report.html" 'nodata == ["No data: every counter <not counted> or <not supported>"]' \
    '"task-clock" in events and "msec" not in events' || fail "no-data page"
grep -q 'class="failed"' "$scratch/process/report.html" && fail "a task without data shown as failed"
finish
