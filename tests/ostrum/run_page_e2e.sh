#!/usr/bin/env bash
# A run's page (perf_info.html) as people read it, and ostrum-report RUN:
# the page of a multiplexed run of every report on a described machine with
# pending BIOS changes holds in headless Chromium the table of every figure,
# the top-down tree with its flagged line, the heat maps of the dies and
# charts over time, and loads nothing from outside; a run of one period has
# bars, not lines; ostrum-report RUN writes the very page Ostrum wrote, into
# the run directory or elsewhere with -o; a copy of the run whose data file
# records Ostrum's own cost shows it (the run itself, none); a run stopped
# by SIGINT, and one killed outright (whose periods are only in
# perf_info_periods.jsonl), give a page of the periods so far; a link in the
# place of the page, a second directory or a directory that holds no run are
# refused.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/e2e-lib.sh"
: "${OSTRUM_REPORT:?}"

check="python3 $here/data_files_check.py"

report() {
    $EMU "$OSTRUM_REPORT" "$@" >"$SCRATCH/report.out" 2>"$SCRATCH/report.err"
    STATUS=$?
    OUT=$(cat "$SCRATCH/report.out")
    ERR=$(cat "$SCRATCH/report.err")
}

results() {
    ls -d "$rundir"/perf_results/*/ 2>/dev/null | head -1
}

browser=$(command -v chromium || command -v chromium-browser)
[ -n "$browser" ] || fail "no chromium to render the page (scripts/install-deps.sh installs it)"
profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")
chrome=("$browser" "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile")

# page_holds <what> <run dir>: the page in Chromium against the document,
# and nothing loaded from outside the page.
page_holds() {
    local what=$1 dir=$2
    [ -n "$browser" ] || return
    timeout 120 "${chrome[@]}" --dump-dom "file://$dir/perf_info.html" >"$SCRATCH/dom.html" 2>"$SCRATCH/chromium.err" ||
        { fail "$what: chromium could not load the page: $(tail -3 "$SCRATCH/chromium.err")"; return; }
    $check page "$SCRATCH/dom.html" "$dir/perf_info.json" >"$SCRATCH/check" || fail "$what: $(head -5 "$SCRATCH/check")"
    python3 - "$SCRATCH/dom.html" "$dir/perf_info.html" <<'PY' || fail "$what: the page loads or runs something"
import sys
from html.parser import HTMLParser
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.problems = []
    def handle_starttag(self, tag, attrs):
        if tag in ("script", "object", "embed", "iframe", "link", "img", "base"):
            self.problems.append(tag)
        for name, value in attrs:
            v = (value or "").strip().lower()
            if name in ("src", "href", "srcset", "action", "data") and not v.startswith("#"):
                self.problems.append("%s=%s" % (name, value))
            if name.startswith("on"):
                self.problems.append(name)
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    p = Page()
    p.feed(text)
    assert not p.problems, (path, p.problems[:5])
    assert "url(" not in text and "@import" not in text, path
PY
}

# Every report, multiplexed, on a machine whose BIOS changes wait for a
# restart.
run_ostrum q60-bios-pending "$(cat "$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim")" -m all -t 2 -i 1
[ "$status" -eq 0 ] || fail "every report: status $status ($err)"
every=$(results)
page_holds "every report" "$every"
grep -qF "BIOS changes are pending a restart" "$every/perf_info.html" || fail "every report: no pending line"
grep -qF 'data-row="Resource Bound" data-flag="children_exceed"' "$every/perf_info.html" ||
    fail "every report: the flagged line is not marked in the tree"

# ostrum-report RUN: the same page, in place (the path printed) or at -o.
cp "$every/perf_info.html" "$SCRATCH/ostrum.html"
report "$every" -o "$SCRATCH/again.html"
[ "$STATUS" -eq 0 ] || fail "-o: status $STATUS ($ERR)"
cmp -s "$SCRATCH/ostrum.html" "$SCRATCH/again.html" || fail "-o: not the page Ostrum wrote"
rm -f "$every/perf_info.html"
report "$every"
[ "$STATUS" -eq 0 ] && [ "$OUT" = "${every%/}/perf_info.html" ] || fail "in place: status $STATUS, '$OUT' ($ERR)"
cmp -s "$SCRATCH/ostrum.html" "$every/perf_info.html" || fail "in place: not the page Ostrum wrote"

# Ostrum's own cost: the run records it, so its page shows it; and in a
# copy of the run with known figures, a row per period and the summary as
# recorded; a copy that records none shows none.
grep -q 'id="own-cost"' "$SCRATCH/ostrum.html" || fail "own cost: not shown for a run that records it"
mkdir -p "$SCRATCH/uncosted"
python3 - "$every/perf_info.json" "$SCRATCH/uncosted/perf_info.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for p in d["periods"]:
    p.pop("own_cost", None)
d.pop("own_cost_summary", None)
json.dump(d, open(sys.argv[2], "w"))
PY
report "$SCRATCH/uncosted"
[ "$STATUS" -eq 0 ] || fail "no own cost: status $STATUS ($ERR)"
grep -q 'id="own-cost"' "$SCRATCH/uncosted/perf_info.html" && fail "own cost: shown for a run that records none"
mkdir -p "$SCRATCH/costed"
python3 - "$every/perf_info.json" "$SCRATCH/costed/perf_info.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for i, p in enumerate(d["periods"]):
    p["own_cost"] = {"cpu_user_s": 0.25, "cpu_system_s": 0.125, "cpu_percent_of_one_cpu": 37.5 + i,
                     "counters_read": 4096, "read_s": 0.0625}
d["own_cost_summary"] = {"periods": len(d["periods"]), "cpu_percent_of_one_cpu_mean": 38.0,
                         "cpu_percent_of_one_cpu_max": 38.5, "counters_read_per_period": 4096,
                         "read_s_per_period_mean": 0.0625}
json.dump(d, open(sys.argv[2], "w"))
PY
report "$SCRATCH/costed"
[ "$STATUS" -eq 0 ] || fail "own cost: status $STATUS ($ERR)"
python3 - "$SCRATCH/costed/perf_info.html" <<'PY' || fail "own cost: not shown as recorded"
import sys
page = open(sys.argv[1]).read()
cost = page[page.index('<h2 id="own-cost">'):page.index('<h2 id="events">')]
assert cost.count('<tr class="cost">') == 2, cost
assert '<td class="num">0</td><td class="num">0.25</td><td class="num">0.12</td><td class="num">37.50</td>' \
    '<td class="num">4096</td><td class="num">0.06</td>' in cost, cost
assert '% of one CPU, maximum</th><td class="num">38.50</td>' in cost, cost
PY

# One period: bars of its values, no line of one point.
run_ostrum q60-2s '* * 1000' -m all -t 1 -i 1
[ "$status" -eq 0 ] || fail "one period: status $status ($err)"
one=$(results)
page_holds "one period" "$one"

# stop_run <signal>: a long run stopped by the signal once two periods are
# printed; leaves its results directory in $dir.
stop_run() {
    rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
    echo '* * 1000' >"$rundir/pmu-sim.txt"
    (cd "$rundir" && exec env QUENDAR_SYSROOT="$MACHINES/q60-2s" QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" \
        $EMU "$OSTRUM" -m bandwidth -t 1000 -i 1 >"$rundir/stdout" 2>"$rundir/stderr") &
    local run=$!
    # Two periods recorded whole: a period is printed before its line is
    # appended, so the printed header alone can come before the line.
    for _ in $(seq 1 300); do
        [ "$(cat "$rundir"/perf_results/*/perf_info_periods.jsonl 2>/dev/null | wc -l)" -ge 2 ] && break
        sleep 0.1
    done
    kill "-$1" "$run"
    wait "$run" 2>/dev/null
    dir=$(results)
}

# periods_shown <what> <page> <document>: the page's periods are the
# document's (read as ostrum-report reads it), each figure in the table.
periods_shown() {
    python3 - "$2" "$3" <<'PY' || fail "$1: the page does not show the periods so far"
import json, re, sys
page = open(sys.argv[1]).read()
periods = [json.loads(line) for line in open(sys.argv[2]) if line.endswith("\n")] if sys.argv[2].endswith(".jsonl") \
    else json.load(open(sys.argv[2]))["periods"]
assert len(periods) >= 2, len(periods)
shown = re.search(r"<th>Periods</th><td[^>]*>(\d+) of 1000,", page)
assert shown and int(shown.group(1)) == len(periods), (shown and shown.group(0), len(periods))
figures = {(f["row"], f["column"], f.get("die")) for p in periods for r in p["reports"] for f in r["figures"]}
assert page.count('<tr class="summary">') == len(figures), (page.count('<tr class="summary">'), len(figures))
assert 'class="num"></td><td class="num"></td><td class="num"></td>' not in page, "a figure without its mean"
PY
}

# SIGINT: Ostrum's own page of the periods so far, and ostrum-report's alike.
stop_run INT
cp "$dir/perf_info.html" "$SCRATCH/stopped.html"
periods_shown "SIGINT" "$dir/perf_info.html" "$dir/perf_info.json"
report "$dir" -o "$SCRATCH/stopped-again.html"
[ "$STATUS" -eq 0 ] && cmp -s "$SCRATCH/stopped.html" "$SCRATCH/stopped-again.html" ||
    fail "SIGINT: ostrum-report's page is not Ostrum's ($ERR)"

# Killed outright: no page, a document of the run's start; ostrum-report
# makes the page from the periods file, the mean, minimum and maximum too.
stop_run KILL
[ ! -e "$dir/perf_info.html" ] || fail "SIGKILL: a page was written"
report "$dir"
[ "$STATUS" -eq 0 ] || fail "SIGKILL: status $STATUS ($ERR)"
periods_shown "SIGKILL" "$dir/perf_info.html" "$dir/perf_info_periods.jsonl"

# Refusals: the page's place a link (nothing written through it), two
# runs without --compare, a directory without a run.
echo kept >"$SCRATCH/target"
rm -f "$one/perf_info.html"
ln -s "$SCRATCH/target" "$one/perf_info.html"
report "$one"
[ "$STATUS" -eq 3 ] && [ "$(cat "$SCRATCH/target")" = kept ] || fail "a link for the page: status $STATUS ($ERR)"
expect_in "$ERR" "symbolic link" "a link for the page"
report "$one" "$every"
[ "$STATUS" -eq 1 ] || fail "two runs without --compare: status $STATUS ($ERR)"
mkdir -p "$SCRATCH/empty"
report "$SCRATCH/empty"
[ "$STATUS" -eq 2 ] && [ "$(wc -l <"$SCRATCH/report.err")" -eq 1 ] || fail "no run: status $STATUS ($ERR)"
[ ! -e "$SCRATCH/empty/perf_info.html" ] || fail "no run: a page was written"

finish
