#!/usr/bin/env bash
# A bandwidth run on machines whose description has no uncore PMUs: q50 and
# q60-128 publish no uncore device at all, q60-nohha2 home agents but not
# home agent 2 of SCCL 1. The text is what it always was (the L1/L2 rows
# alone, "perf count is empty" once a report, the no-uncore line once an
# uncore lookup where one is made); the data files say why the L3 and DDR
# rows are missing (the reason and the devices looked for) in every period
# and the average, the CSV once; and the page, as Ostrum writes it and as
# ostrum-report RUN writes it again, shows that in headless Chromium where
# the rows' table would be.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/e2e-lib.sh"
: "${OSTRUM_REPORT:?}"

check="python3 $here/data_files_check.py"
line="This OS is not support uncore events, L3 and DDR BW can't get"

browser=$(command -v chromium || command -v chromium-browser)
[ -n "$browser" ] || fail "no chromium to render the page (scripts/install-deps.sh installs it)"
profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")

# dom_of <page> <dom>: the page as Chromium shows it.
dom_of() {
    [ -n "$browser" ] || return 1
    timeout 120 "$browser" "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile" --dump-dom "file://$1" >"$2" \
        2>"$SCRATCH/chromium.err" || { fail "chromium could not load $1: $(tail -3 "$SCRATCH/chromium.err")"; return 1; }
}

# machine  SCCLs searched (each makes three uncore lookups, each saying the line)
for entry in "q50 0" "q60-128 0" "q60-nohha2 2"; do
    read -r machine sccls <<<"$entry"
    run_ostrum "$machine" '* * 1000' -m bandwidth -t 1 -i 1
    [ "$status" -eq 0 ] || { fail "$machine: status $status ($err)"; continue; }

    # The text as it always was: the L1/L2 rows, no L3 or DDR row, the
    # line once per lookup on standard output, and "perf count is empty"
    # for the period and for the average on standard error.
    expect_in "$out" "L1 Cache  BW :" "$machine: the L1 row"
    expect_not_in "$out" "L3 Cache  BW :" "$machine: an L3 row"
    expect_not_in "$out" "DDR RD    BW :" "$machine: a DDR row"
    shown=$(grep -cxF " $line" "$rundir/stdout")
    [ "$shown" -eq $((3 * sccls)) ] || fail "$machine: the no-uncore line $shown times, $((3 * sccls)) expected"
    [ "$err" = "$(printf 'perf count is empty\nperf count is empty')" ] || fail "$machine: stderr '$err'"

    dir=$(ls -d "$rundir"/perf_results/*/ | head -1)
    # The data files: the reason and the devices looked for, in every
    # period and the average, in the L3/DDR part only; once in the CSV.
    python3 - "$dir/perf_info.json" "$dir/perf_info.csv" "$line" <<'PY' || fail "$machine: the data files' reason"
import csv, json, sys
doc = json.load(open(sys.argv[1]))
devices = ["/sys/bus/event_source/devices/" + d for d in
           ("vexa_sccl*_hha*", "vexa_sccl1_hha2", "vexa_sccl*_l3c*", "vexa_sccl*_ddrc*")]
expected = {"reason": sys.argv[3], "devices_looked_for": devices}
assert len(doc["periods"]) == 1, len(doc["periods"])
for period in doc["periods"] + [doc["average"]]:
    parts = {r["part"]: r for r in period["reports"]}
    assert sorted(parts) == ["l1-l2", "l3-ddr"], sorted(parts)
    assert parts["l3-ddr"].get("not_counted") == expected, parts["l3-ddr"].get("not_counted")
    assert parts["l3-ddr"]["figures"] == [] and parts["l3-ddr"]["events"] == [], parts["l3-ddr"]
    assert "not_counted" not in parts["l1-l2"] and parts["l1-l2"]["figures"]
rows = list(csv.reader(open(sys.argv[2], newline="")))
notes = [r for r in rows if r[0] == "note"]
assert [(r[2], r[3], r[4]) for r in notes] == [("Cache and DDR Bandwidth", "Not counted (l3-ddr)", "value")], notes
assert notes[0][5] == sys.argv[3] + " (devices looked for: " + ", ".join(devices) + ")", notes[0][5]
assert rows.index(notes[0]) == 1, "the note is not right after the header"
PY

    # The page: the reason where the table would be, as Ostrum wrote it
    # and as ostrum-report writes it again from the document.
    cp "$dir/perf_info.html" "$SCRATCH/ostrum.html"
    rm -f "$dir/perf_info.html"
    $EMU "$OSTRUM_REPORT" "$dir" >"$SCRATCH/report.out" 2>"$SCRATCH/report.err" ||
        fail "$machine: ostrum-report: $(cat "$SCRATCH/report.err")"
    cmp -s "$SCRATCH/ostrum.html" "$dir/perf_info.html" || fail "$machine: ostrum-report's page is not Ostrum's"
    if dom_of "$dir/perf_info.html" "$SCRATCH/dom.html"; then
        $check page "$SCRATCH/dom.html" "$dir/perf_info.json" >"$SCRATCH/check" ||
            fail "$machine: $(head -5 "$SCRATCH/check")"
        python3 - "$SCRATCH/dom.html" "$line" <<'PY' || fail "$machine: the page does not show why"
import sys
from html.parser import HTMLParser
# The L3/DDR part's section of the table of figures: from its heading to
# the next heading, as the browser built it.
class Section(HTMLParser):
    def __init__(self):
        super().__init__()
        self.heading, self.inside, self.tags, self.text = "", None, [], []
    def handle_starttag(self, tag, attrs):
        if tag in ("h2", "h3"):
            self.inside = False if self.inside else None
            self.heading = ""
        if self.inside:
            self.tags.append((tag, dict(attrs).get("class")))
    def handle_endtag(self, tag):
        if tag == "h3" and self.inside is None and self.heading == "Cache and DDR Bandwidth (l3-ddr)":
            self.inside = True
    def handle_data(self, data):
        if self.inside is None:
            self.heading += data
        elif self.inside:
            self.text.append(data)
page = Section()
page.feed(open(sys.argv[1], encoding="utf-8").read())
text = " ".join(" ".join(page.text).split())
assert page.tags and page.tags[0] == ("div", "note not-counted"), page.tags[:3]
assert not any(tag == "table" for tag, _ in page.tags), page.tags
assert "Not counted: " + sys.argv[2] in text, text
assert "/sys/bus/event_source/devices/vexa_sccl1_hha2" in text, text
PY
    fi
done

finish
