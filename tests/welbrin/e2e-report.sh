#!/bin/bash
# The run page in a real browser: two short real runs (the second with a CPU
# hog pinned to CPU 0), each page loaded from its file by headless Chromium,
# its DOM checked for every section and chart and for references outside
# the run directory, the browser's network log checked for any request
# outside it; then welbrin-report: the page made again, a refusal, a run
# compared with itself and the two runs compared.
#   e2e-report.sh <welbrin> <welbrin-report>
set -u
welbrin=$(realpath "$1")
report=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
source "$here/e2e-lib.sh"
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps.sh)"; exit 1; }
# Outside /tmp: the runs get a private /tmp of their own.
scratch=$(mktemp -d "${QUENDAR_BINARY_DIR:-$PWD}/welbrin-report-e2e.XXXXXX")
hog_pid=
stop_hog() {
    [ -n "$hog_pid" ] || return 0
    local children
    children=$(pgrep -P "$hog_pid")
    kill "$hog_pid" $children 2>/dev/null
    wait "$hog_pid" 2>/dev/null
    hog_pid=
}
cleanup() {
    stop_hog
    rm -rf "$scratch"
}
trap cleanup EXIT

run_welbrin() { # run_welbrin <keyword>: prints the output directory
    (cd "$scratch" && unshare -m --propagation private sh -c \
        'mount -t tmpfs tmpfs /tmp && exec "$0" -t 2 -k "$1"' "$welbrin" "$1") >"$scratch/out-$1" 2>&1 ||
        fail "welbrin -k $1: status $?"
    tail -n 1 "$scratch/out-$1" | grep -q 'Collect info saved to: ' || fail "$1: closing line is not the last"
    closing_dir "$scratch/out-$1"
}

chromium_run() { # chromium_run <profile> <args...>
    local profile=$scratch/profile-$1
    shift
    mkdir "$profile"
    # In a network namespace of its own: the browser's own background
    # requests (updates, time) never leave the machine.
    timeout 120 unshare -n chromium "${CHROMIUM_FLAGS[@]}" --disable-extensions \
        --user-data-dir="$profile" "$@" 2>>"$scratch/chromium.log"
}

before=$(run_welbrin before)
[ -n "$before" ] && [ -f "$before/report.html" ] || { fail "no report.html after a run"; finish; }
[ -f "$before/welbrin_run.json" ] || fail "no welbrin_run.json after a run"

# The hog: a shell loop under a name of its own, at the highest priority on
# CPU 0, bounded by itself and started again should it end early.
ln -s "$(command -v bash)" "$scratch/e2ehog"
(while :; do nice -n -20 taskset -c 0 "$scratch/e2ehog" -c 'while [ $SECONDS -lt 60 ]; do :; done'; done) &
hog_pid=$!
after=$(run_welbrin after)
stop_hog
[ -n "$after" ] && [ -f "$after/report.html" ] || { fail "no report.html after the second run"; finish; }

chromium_run dom --log-net-log="$scratch/net.json" --dump-dom "file://$before/report.html" >"$scratch/dom.html"
# The network log check must see a page's request: a page that asks for
# something elsewhere.
mkdir "$scratch/canary"
echo '<html><body><img src="http://canary.invalid/x.png"></body></html>' >"$scratch/canary/index.html"
chromium_run canary --log-net-log="$scratch/canary.json" --dump-dom "file://$scratch/canary/index.html" >/dev/null
chromium_run shot --window-size=1200,2400 --screenshot="$scratch/report.png" "file://$before/report.html" >/dev/null
[ -s "$scratch/report.png" ] || fail "no screenshot"
# The screenshot stays in the build tree for a look.
cp "$scratch/report.png" "${QUENDAR_BINARY_DIR:-$scratch}/welbrin-report-screenshot.png" 2>/dev/null

python3 - "$scratch/dom.html" "$scratch/net.json" "$before" <<'PY' || fail "page in the browser"
import json, sys, urllib.parse
from html.parser import HTMLParser
dom, netlog, rundir = open(sys.argv[1]).read(), sys.argv[2], sys.argv[3]
problems = []
class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.sections, self.charts, self.refs, self.images, self.embeds = set(), [], [], [], []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section":
            self.sections.add(a.get("id"))
        if tag == "figure" and "chart" in a.get("class", ""):
            self.charts.append(a.get("data-title"))
        if tag == "img":
            self.images.append(a.get("src"))
        if tag in ("object", "embed", "iframe"):
            self.embeds.append(tag)
        for name in ("src", "href", "data", "action", "poster", "srcset"):
            if name in a:
                self.refs.append(a[name])
page = Page()
page.feed(dom)
for s in ["run", "glance", "cpu", "memory", "disk", "network", "processes", "numa", "perf", "flamegraphs", "files"]:
    if s not in page.sections:
        problems.append("no section " + s)
for t in ["CPU utilisation, all CPUs", "CPU utilisation per CPU", "Run queue", "Memory", "Swap", "Disk throughput",
          "Disk latency", "Disk utilisation", "Network throughput", "Network errors", "Network drops",
          "Busiest processes", "Busiest threads"]:
    if t not in page.charts:
        problems.append("no chart " + t)
if not any(t.startswith("NUMA: ") for t in page.charts if t):
    problems.append("no NUMA chart")
if "perfg_On-CPU.svg" not in page.images:
    problems.append("on-CPU flame graph not shown as an image of its file")
for tag in page.embeds:
    problems.append("a document embedded with <%s>: its script would run in the page" % tag)
for ref in page.refs:
    target = urllib.parse.urljoin("file://" + urllib.parse.quote(rundir) + "/report.html", ref)
    path = urllib.parse.unquote(urllib.parse.urlparse(target).path)
    if not target.startswith("file://") or not (path + "/").startswith(rundir + "/"):
        problems.append("reference outside the run: " + ref)
# Pages loaded from a file reach their own files without the network stack:
# every request the network log holds for a page (its isolation key names
# file://) went outside the run. The browser's own requests have none.
def page_requests(path):
    log = json.load(open(path))
    start = log["constants"]["logEventTypes"]["URL_REQUEST_START_JOB"]
    return [e["params"]["url"] for e in log.get("events", []) if e.get("type") == start
            and "file://" in e.get("params", {}).get("network_isolation_key", "")]
urls = page_requests(netlog)
for url in urls:
    problems.append("request outside the run: " + url)
if not any("canary.invalid" in u for u in page_requests(netlog.replace("net.json", "canary.json"))):
    problems.append("the network log check does not see a page's request")
print("\n".join(problems) if problems else "page ok: %d sections, %d charts, %d references, no request" %
      (len(page.sections), len(page.charts), len(page.refs)))
sys.exit(1 if problems else 0)
PY

# The run record and the page agree with the run.
grep -q '"collect_seconds": 2' "$before/welbrin_run.json" || fail "run record: collection time"
grep -q '"keyword": "before"' "$before/welbrin_run.json" || fail "run record: keyword"
[ "$(grep -c '"outcome"' "$before/welbrin_run.json")" -eq 9 ] || fail "run record: nine task outcomes"

# welbrin-report DIR writes the page again.
rm "$before/report.html"
"$report" "$before" >"$scratch/again" 2>&1 || fail "welbrin-report DIR: status $?"
[ -f "$before/report.html" ] || fail "welbrin-report DIR wrote no page"
grep -q '<section id="flamegraphs">' "$before/report.html" || fail "page made again lacks sections"
# Refusals: one line, status 1.
for bad in /etc "$scratch/none"; do
    "$report" "$bad" >"$scratch/refusal" 2>&1
    status=$?
    [ $status -eq 1 ] || fail "welbrin-report $bad: status $status"
    [ "$(wc -l <"$scratch/refusal")" -eq 1 ] || fail "welbrin-report $bad: not one line"
done
"$report" --compare "$before" /etc -o "$scratch/x.html" >/dev/null 2>&1 && fail "compare with /etc accepted"
[ -e "$scratch/x.html" ] && fail "a refused comparison left a page"

differences() { # differences <page> <attribute>: name=difference lines
    python3 - "$1" "$2" <<'PY'
import re, sys
for m in re.finditer(r'data-%s="([^"]*)" data-difference="([^"]*)"' % sys.argv[2], open(sys.argv[1]).read()):
    print("%s=%s" % (m.group(1), m.group(2)))
PY
}
"$report" --compare "$before" "$before" -o "$scratch/self.html" >/dev/null || fail "compare with itself: status $?"
differences "$scratch/self.html" figure >"$scratch/self-figures"
differences "$scratch/self.html" process >>"$scratch/self-figures"
[ "$(grep -c . "$scratch/self-figures")" -gt 15 ] || fail "compare with itself: too few figures"
grep -vE '=(0\.00|/)$' "$scratch/self-figures" && fail "a run compared with itself differs"

"$report" --compare "$before" "$after" -o "$scratch/hog.html" >/dev/null || fail "compare: status $?"
hog=$(differences "$scratch/hog.html" process | sed -n 's/^e2ehog=//p')
case $hog in
+* | [1-9]*) ;;
*) fail "the hog is not in the comparison's process table (difference '$hog')" ;;
esac
# In the CPU chart of the second run, CPU 0 was busy (the hog outweighs
# everything else there).
python3 - "$scratch/hog.html" <<'PY' || fail "the hog does not show in the CPU chart"
import re, sys
page = open(sys.argv[1]).read()
fig = page[page.index('data-title="CPU utilisation per CPU, after"'):]
fig = fig[:fig.index("</figure>")]
values = [float(v) for v in re.findall(r"<title>CPU 0, [^:]+:[^:]+:[^:]+: ([0-9.]+) ", fig)]
print("CPU 0 busy in the run with the hog:", values)
sys.exit(0 if values and sum(values) / len(values) >= 80 else 1)
PY
chromium_run cmp --dump-dom "file://$scratch/hog.html" | grep -q '<section id="flamegraphs">' ||
    fail "comparison page in the browser"
finish
