#!/bin/bash
# Short real runs on described machines (one CPU): the machine's context is
# in welbrin_run.json and at the top of report.html and matches the
# description; the pending-settings line stands after the parameter lines
# and just before the closing line, in the run record and twice on the page
# when a BIOS change waits for a restart, and nowhere otherwise; a
# before/after pair that differs in one BIOS attribute compares with that
# attribute first (page and JSON); three runs compare against the first;
# three idle runs compared one to one are not judged, never large; three
# runs under a CPU load on every CPU against three idle runs, as two groups,
# read CPU busy as a large rise; a group of runs across the BIOS change is
# refused; the comparison page in headless Chromium holds the change table
# and loads nothing from outside.
#   e2e-context-compare.sh <welbrin> <welbrin-report>
set -u
welbrin=$(realpath "$1")
report=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
source "$here/e2e-lib.sh"
machines=$(cd "$here/../fixtures/machines" && pwd)
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps.sh)"; exit 1; }
# Outside /tmp: the runs get a private /tmp of their own.
scratch=$(mktemp -d "${QUENDAR_BINARY_DIR:-$PWD}/welbrin-context-e2e.XXXXXX")
# A busy loop on every CPU while runs "under a CPU load" are taken; ended
# whichever way the script ends.
spinners=()
spin() {
    local n
    for n in $(seq "$(nproc)"); do
        bash -c 'while :; do :; done' &
        spinners+=($!)
    done
}
unspin() {
    [ "${#spinners[@]}" -gt 0 ] || return 0
    kill "${spinners[@]}" 2>/dev/null
    wait "${spinners[@]}" 2>/dev/null
    spinners=()
}
trap 'unspin; rm -rf "$scratch"' EXIT
pending_line="BIOS changes are pending a restart: these figures show the settings in force"

run_welbrin() { # run_welbrin <machine> [keyword]: prints the output directory
    local keyword=${2:-$1}
    (cd "$scratch" && unshare -m --propagation private sh -c \
        'mount -t tmpfs tmpfs /tmp && exec env QUENDAR_SYSROOT="$2" "$0" -t 1 -c 0 -k "$1"' \
        "$welbrin" "$keyword" "$machines/$1") >"$scratch/out-$keyword" 2>&1 || fail "welbrin on $1: status $?"
    closing_dir "$scratch/out-$keyword"
}
before=$(run_welbrin q60-bios-before)
after=$(run_welbrin q60-bios-after)
pending=$(run_welbrin q60-bios-pending)
for dir in "$before" "$after" "$pending"; do
    [ -n "$dir" ] && [ -f "$dir/welbrin_run.json" ] && [ -f "$dir/report.html" ] || { fail "a run left no record or page"; finish; }
done

# The terminal: the line after the parameter lines and just before the
# closing line (the last line) on the pending machine; nowhere else.
python3 - "$scratch" "$pending_line" <<'PY' || fail "the pending line on the terminal"
import sys
scratch, line = sys.argv[1], sys.argv[2]
def lines(machine):
    return [l.split(" : ", 1)[1] if " : " in l else l for l in open(scratch + "/out-" + machine).read().splitlines()]
out = lines("q60-bios-pending")
assert out.count(line) == 2, out
first = out.index(line)
assert out[first - 1].startswith("Cpu list: "), out[first - 1]
assert out[-1].startswith("Collect info saved to: ") and out[-2] == line, out[-3:]
for machine in ("q60-bios-before", "q60-bios-after"):
    assert line not in lines(machine), machine
PY

# The run record: the described machine's context, the pending flag and line.
python3 - "$machines" "$before" "$after" "$pending" "$pending_line" <<'PY' || fail "context in the run records"
import json, sys
machines, runs, line = sys.argv[1], dict(zip(["before", "after", "pending"], sys.argv[2:5])), sys.argv[5]
for name, run in runs.items():
    root = machines + "/q60-bios-" + name
    read = lambda path: open(root + path).read().rstrip("\n")
    record = json.load(open(run + "/welbrin_run.json"))
    c = record["context"]
    assert c["host_name"] == read("/proc/sys/kernel/hostname"), (name, c["host_name"])
    assert c["kernel"]["release"] == read("/proc/sys/kernel/osrelease"), (name, c["kernel"])
    assert c["sysctls"]["vm.swappiness"] == read("/proc/sys/vm/swappiness"), (name, c["sysctls"])
    bios = {i["device"]: i for i in c["firmware_attributes"]}["quendar-bios"]
    base = "/sys/class/firmware-attributes/quendar-bios/attributes/"
    assert bios["attributes"]["HwPrefetcher"] == read(base + "HwPrefetcher/current_value"), (name, bios)
    assert bios["pending_reboot"] is (name == "pending"), (name, bios)
    assert record["bios_changes_pending"] is (name == "pending"), name
    assert record.get("bios_changes_pending_line") == (line if name == "pending" else None), name
PY

# The run page: the context at the top, before the run's facts; the line
# first and last on the pending run's page only. welbrin-report makes the
# same page again from the record.
check_page() { # check_page <page> <HwPrefetcher value> <times the line stands>
    python3 - "$@" "$pending_line" <<'PY'
import sys, html
page, value, times, line = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
text = open(page).read()
context = text.index('<details id="context"')
assert context < text.index('<section id="run">'), "the context is not at the top"
table = text[context:text.index("</details>", context)]
assert "<tr><th>firmware_attributes.quendar-bios.attributes.HwPrefetcher</th><td>%s</td></tr>" % value in table, table
assert "<tr><th>host_name</th><td>lab-q60-07</td></tr>" in table, table
assert text.count(html.escape(line)) == times, (page, text.count(line))
if times:
    assert text.index(line) < context and text.rindex(line) > text.index('<section id="files">')
PY
}
check_page "$before/report.html" Enabled 0 || fail "the before run's page"
check_page "$pending/report.html" Disabled 2 || fail "the pending run's page"
rm "$pending/report.html"
"$report" "$pending" >/dev/null || fail "welbrin-report DIR: status $?"
check_page "$pending/report.html" Disabled 2 || fail "the pending run's page made again"

# Before and after: HwPrefetcher is what changed, first on the page and
# alone among the context's fields in the JSON.
"$report" --compare "$before" "$after" -o "$scratch/pair.html" >/dev/null || fail "pair page: status $?"
"$report" --compare "$before" "$after" --json -o "$scratch/pair.json" >/dev/null || fail "pair JSON: status $?"
python3 - "$scratch/pair.html" "$scratch/pair.json" <<'PY' || fail "before/after comparison"
import json, re, sys
page, d = open(sys.argv[1]).read(), json.load(open(sys.argv[2]))
changes = d["context_changes"]
assert [c["field"] for c in changes] == ["firmware_attributes.quendar-bios.attributes.HwPrefetcher"], changes
assert changes[0]["values"] == ["Enabled", "Disabled"], changes
assert {c["field"] for c in d["option_changes"]} == {"keyword"}, d["option_changes"]
assert [r["bios_changes_pending"] for r in d["runs"]] == [False, False], d["runs"]
names = [f["figure"] for f in d["figures"]]
assert "CPU busy, all CPUs (mean)" in names and "IPC" in names, names
busy = d["figures"][names.index("CPU busy, all CPUs (mean)")]
assert busy["file"] == "system_cpu_load.txt" and len(busy["runs"]) == 2, busy
assert "reads_as" in busy["runs"][1] and "reads_as" not in busy["runs"][0], busy
# What changed comes first, HwPrefetcher its first field, then the figures.
assert page.index('<section id="changed">') < page.index('<section id="glance">')
first = re.search(r'<table id="context-changes">.*?</tr>\s*<tr><th>([^<]*)</th><td>([^<]*)</td><td[^>]*>([^<]*)<', page, re.S)
assert first and first.groups() == ("firmware_attributes.quendar-bios.attributes.HwPrefetcher", "Enabled",
                                    "Disabled"), first
PY

# Three runs, each against the first: the pending run's flag and the
# prefetcher; the pending line named for the third run.
"$report" --compare "$before" "$after" "$pending" --json >"$scratch/three.json" || fail "three runs: status $?"
python3 - "$scratch/three.json" <<'PY' || fail "three runs"
import json, sys
d = json.load(open(sys.argv[1]))
assert [r["bios_changes_pending"] for r in d["runs"]] == [False, False, True], d["runs"]
fields = {c["field"]: c["values"] for c in d["context_changes"]}
assert fields == {
    "firmware_attributes.quendar-bios.pending_reboot": ["false", "false", "true"],
    "firmware_attributes.quendar-bios.attributes.HwPrefetcher": ["Enabled", "Disabled", "Disabled"],
}, fields
assert d["figures"] and all(len(f["runs"]) == 3 for f in d["figures"]), "figures of three runs"
PY
"$report" --compare "$before" "$after" "$pending" -o "$scratch/three.html" >/dev/null || fail "three pages: status $?"
grep -qF "Run 3: $pending_line" "$scratch/three.html" || fail "three runs: the pending run not named"
# A run alone, or an unknown option, is refused with one line.
for args in "$before" "$before --bogus $after"; do
    # shellcheck disable=SC2086
    "$report" --compare $args >/dev/null 2>"$scratch/err" && fail "--compare $args accepted"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "--compare $args: not one line: $(cat "$scratch/err")"
done

# Idle runs, and runs under a busy loop on every CPU, taken in turn on the
# machine before the BIOS change: whatever else the machine does falls on
# both kinds alike. The first idle run is the before run.
idle=("$before")
loaded=()
for n in 1 2 3; do
    spin
    loaded+=("$(run_welbrin q60-bios-before loaded$n)")
    unspin
    [ "$n" -eq 3 ] || idle+=("$(run_welbrin q60-bios-before idle$n)")
done

# The idle runs compared one to one: every change shown, none judged.
"$report" --compare "${idle[@]}" --json >"$scratch/idle.json" || fail "idle runs one to one: status $?"
"$report" --compare "${idle[@]}" -o "$scratch/idle.html" >/dev/null || fail "idle runs one to one, page: status $?"
python3 - "$scratch/idle.json" "$scratch/idle.html" <<'PY' || fail "idle runs one to one"
import json, re, sys
d, page = json.load(open(sys.argv[1])), open(sys.argv[2]).read()
assert [len(g["runs"]) for g in d["groups"]] == [1, 1, 1], d["groups"]
readings = {g["reads_as"] for f in d["figures"] for g in f["groups"][1:]}
readings |= {r["reads_as"] for f in d["figures"] for r in f["runs"][1:]}
assert readings <= {"not judged", "unknown", "does not compare"}, readings
assert "not judged" in readings, readings
assert not re.search(r'data-reads-as="(up|down|same|noise)', page), "a run alone judged on the page"
assert 'id="not-judged"' in page and "--group RUN [RUN...]" in page, "no word of how to take runs that can be judged"
PY

# Three loaded runs against three idle ones, as two groups: CPU busy rose,
# and the data show it.
"$report" --compare --group "${idle[@]}" --group "${loaded[@]}" --json >"$scratch/load.json" ||
    fail "loaded against idle: status $?"
"$report" --compare --group "${idle[@]}" --group "${loaded[@]}" -o "$scratch/load.html" >/dev/null ||
    fail "loaded against idle, page: status $?"
python3 - "$scratch/load.json" "$scratch/load.html" <<'PY' || fail "loaded against idle"
import json, re, sys
d, page = json.load(open(sys.argv[1])), open(sys.argv[2]).read()
busy = next(f for f in d["figures"] if f["figure"] == "CPU busy, all CPUs (mean)")
idle, loaded = busy["groups"]
# Readable when it fails: whether the machine had other work during an
# idle run, which no reading can see through (the test runs alone).
assert all(v is not None and v < 30 for v in idle["values"]), "the machine was not idle during the idle runs: %s" % idle
assert idle["samples"] == loaded["samples"] == 3, busy["groups"]
assert loaded["reads_as"] == "up-large" and loaded["ci_low"] > 0, busy["groups"]
row = re.search(r'<tr data-figure="CPU busy, all CPUs \(mean\)"[^\n]*', page).group(0)
assert 'data-reads-as="up-large"' in row and "n = 3 against 3" in row, row
assert "<th>Group 1: runs 1, 2, 3</th><th>Group 2: runs 4, 5, 6</th>" in page
PY

# A group of runs across the BIOS change is no group of replicates: one
# line naming the attribute, status 1, nothing written.
rm -f "$scratch/mixed.json"
"$report" --compare --group "$before" "$after" --group "${loaded[@]}" --json -o "$scratch/mixed.json" \
    >/dev/null 2>"$scratch/err" && fail "a group across the BIOS change accepted"
grep -qF "group 1 holds runs not taken alike: $after differs from $before in firmware_attributes.quendar-bios.attributes.HwPrefetcher (Disabled against Enabled)" \
    "$scratch/err" || fail "a group across the BIOS change: $(cat "$scratch/err")"
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "a group across the BIOS change: not one line"
[ ! -e "$scratch/mixed.json" ] || fail "a group across the BIOS change: a comparison was written"

# The comparison page in a real browser: the change table in its DOM,
# nothing asked of the network.
profile=$(mktemp -d "$scratch/chromium.XXXXXX")
timeout 120 unshare -n chromium "${CHROMIUM_FLAGS[@]}" --disable-extensions \
    --user-data-dir="$profile" --log-net-log="$scratch/net.json" --dump-dom "file://$scratch/pair.html" \
    >"$scratch/dom.html" 2>"$scratch/chromium.log" || fail "chromium could not load the page"
python3 - "$scratch/dom.html" "$scratch/net.json" "$scratch" <<'PY' || fail "comparison page in the browser"
import json, sys, urllib.parse
from html.parser import HTMLParser
dom, netlog, scratch = open(sys.argv[1]).read(), sys.argv[2], sys.argv[3]
class Dom(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.tags, self.refs, self.in_changes, self.changes = set(), set(), [], False, []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        self.ids.add(a.get("id"))
        if a.get("id") == "context-changes":
            self.in_changes = True
        for name in ("src", "href", "data", "action", "poster", "srcset"):
            if name in a:
                self.refs.append(a[name])
    def handle_endtag(self, tag):
        if tag == "table":
            self.in_changes = False
    def handle_data(self, data):
        if self.in_changes:
            self.changes.append(data)
d = Dom()
d.feed(dom)
assert {"changed", "context-changes", "glance", "flamegraphs"} <= d.ids, d.ids
assert "firmware_attributes.quendar-bios.attributes.HwPrefetcher" in d.changes, d.changes
assert not d.tags & {"script", "object", "iframe", "embed", "link"}, d.tags
for ref in d.refs:
    target = urllib.parse.urljoin("file://" + urllib.parse.quote(scratch) + "/pair.html", ref)
    assert target.startswith("file://"), "reference outside: " + ref
# Every request the network log holds for a page (its isolation key names
# file://) went outside it; the browser's own requests have none.
log = json.load(open(netlog))
start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
outside = [e["params"]["url"] for e in log.get("events", []) if e.get("type") == start
           and "file://" in e.get("params", {}).get("network_isolation_key", "")]
assert not outside, outside
PY
finish
