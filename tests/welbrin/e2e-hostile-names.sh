#!/bin/bash
# A process that names itself to attack whoever reads the run's pages: as an
# unprivileged user it takes the name (/proc/self/comm) "\')+alert(1)//" in
# one real short Welbrin run, and a name of bytes that are no UTF-8, markup
# and a control sequence in another, burning CPU and sleeping while each run
# profiles it. Then: every flame graph is XML that parses, holds the name
# (made safe) and no hover handler whose string a name could leave;
# report.html and the comparison page are valid UTF-8, parse and embed no
# document; and headless Chromium, hovering every frame of every graph and of
# every document the pages embed, sees no injected code run (the payload's
# alert is counted).
#   e2e-hostile-names.sh <welbrin> <welbrin-report>
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
report=$(realpath "$2")
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps.sh)"; exit 1; }
scratch=$(mktemp -d)
namer_pid=
cleanup() {
    [ -n "$namer_pid" ] && kill -KILL "$namer_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
chmod 0755 "$scratch"

# The renaming process, as nobody, under the name given: bounded by itself,
# and killed when the run has ended.
cat >"$scratch/namer" <<'SH'
while [ $SECONDS -lt 40 ]; do
    printf '%s' "$1" >/proc/self/comm
    for _ in $(seq 3000); do :; done
    sleep 0.05
done
SH
cd "$scratch"
run_dir=
run_named() { # run_named <keyword> <name>: the run's directory in run_dir
    setpriv --reuid=65534 --regid=65534 --clear-groups bash "$scratch/namer" "$2" &
    namer_pid=$!
    local _
    for _ in $(seq 50); do
        [ "$(cat "/proc/$namer_pid/comm" 2>/dev/null)" = "$2" ] && break
        sleep 0.1
    done
    [ "$(cat "/proc/$namer_pid/comm")" = "$2" ] || fail "$1: the process did not rename itself"
    "$welbrin" -t 2 -p "$namer_pid" -k "$1" >"$scratch/out-$1" 2>&1 || fail "welbrin -k $1: status $?"
    kill -KILL "$namer_pid" 2>/dev/null
    wait "$namer_pid" 2>/dev/null
    namer_pid=
    run_dir=$(closing_dir "$scratch/out-$1")
}
# One run per name: a graph that breaks as XML at one name would hide what
# the other does in a browser.
run_named script "\\')+alert(1)//"
script_dir=$run_dir
run_named bytes $'bad\xff\xfe\xc3&<i>\x1b[2J'
bytes_dir=$run_dir
for dir in "$script_dir" "$bytes_dir"; do
    if [ -z "$dir" ] || [ ! -f "$dir/report.html" ]; then
        cat "$scratch"/out-*
        fail "no run directory with report.html"
        finish
    fi
done
"$report" --compare "$script_dir" "$bytes_dir" -o "$scratch/compare.html" >"$scratch/compare.out" 2>&1 ||
    fail "welbrin-report --compare: status $?"

python3 - "$script_dir" "$bytes_dir" "$scratch/compare.html" <<'PY' || fail "graphs or pages"
import html, re, sys, xml.etree.ElementTree as ET
from html.parser import HTMLParser
script_run, bytes_run, compare = sys.argv[1:4]
problems = []
# flamegraph.pl's own handlers, and a frame's: s('...') whose string only an
# escaped quote may interrupt.
fixed = {"c()", "zoom(this)", "init(evt)", "searchover()", "searchout()", "search_prompt()", "unzoom()"}
frame = re.compile(r"s\('(?:[^'\\]|\\')*'\)")
for run, drawn in ((script_run, lambda t: ")+alert(1)//" in t), (bytes_run, lambda t: t.startswith("bad"))):
    for name in ("perfg_On-CPU.svg", "perfg_Off-CPU.svg"):
        path = run + "/" + name
        try:
            tree = ET.parse(path)
        except Exception as e:
            problems.append("%s is not XML: %s" % (path, e))
            continue
        titles = [t.text or "" for t in tree.iter("{http://www.w3.org/2000/svg}title")]
        for el in tree.iter():
            for attr, value in el.attrib.items():
                if attr.startswith("on") and value not in fixed and not frame.fullmatch(value):
                    problems.append("%s: handler %s=%r" % (path, attr, value))
        # The attack reached the graph: the name is drawn, made safe.
        if name == "perfg_On-CPU.svg" and not any(drawn(t) for t in titles):
            problems.append(path + ": the process's name is not in the graph")

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.images, self.embeds = [], []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img":
            self.images.append(a.get("src", ""))
        if tag in ("object", "embed", "iframe", "script"):
            self.embeds.append(tag)
for name in (script_run + "/report.html", bytes_run + "/report.html", compare):
    raw = open(name, "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        problems.append("%s is not valid UTF-8: %s" % (name, e))
        text = raw.decode("utf-8", "replace")
    if name == bytes_run + "/report.html" and "bad\ufffd" not in html.unescape(text):
        problems.append(name + ": the process's name is not on the page")
    page = Page()
    page.feed(text)
    page.close()
    if not any(src.endswith("perfg_On-CPU.svg") for src in page.images):
        problems.append(name + ": the on-CPU graph is not shown as an image")
    for tag in page.embeds:
        problems.append("%s embeds <%s>" % (name, tag))
print("\n".join(problems) if problems else "graphs are XML with safe handlers; pages are UTF-8 and embed nothing")
sys.exit(1 if problems else 0)
PY

# The browser: every graph opened alone, and both pages, each in a frame of a
# page that counts calls of alert in every document and hovers every element
# with a hover handler, also inside whatever the pages embed.
{
    echo '<!DOCTYPE html><html><head><title>hovering</title></head><body>'
    for file in "$script_dir"/perfg_*.svg "$bytes_dir"/perfg_*.svg "$script_dir/report.html" \
        "$bytes_dir/report.html" "$scratch/compare.html"; do
        echo "<iframe src=\"file://$file\"></iframe>"
    done
    cat <<'HTML'
<script>
var alerts = 0, hovered = 0, unreadable = 0, shown = 0;
function visit(doc) {
  if (!doc) { unreadable++; return; }
  doc.defaultView.alert = function () { alerts++; };
  doc.querySelectorAll("[onmouseover]").forEach(function (e) {
    e.dispatchEvent(new MouseEvent("mouseover", {bubbles: true}));
    hovered++;
    // The graph still names the frame under the pointer, as text.
    var details = doc.getElementById("details");
    if (details && details.textContent.indexOf(")+alert(1)//") >= 0) shown++;
  });
  doc.querySelectorAll("object,embed,iframe").forEach(function (e) {
    try { visit(e.contentDocument || (e.getSVGDocument && e.getSVGDocument())); } catch (x) { unreadable++; }
  });
}
window.onload = function () {
  document.querySelectorAll("iframe").forEach(function (f) {
    try { visit(f.contentDocument); } catch (x) { unreadable++; }
  });
  document.title = "alerts=" + alerts + " hovered=" + hovered + " unreadable=" + unreadable + " shown=" + shown;
};
</script></body></html>
HTML
} >"$scratch/hover.html"
mkdir "$scratch/profile"
timeout 120 unshare -n chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions \
    --allow-file-access-from-files --virtual-time-budget=5000 --user-data-dir="$scratch/profile" \
    --dump-dom "file://$scratch/hover.html" >"$scratch/dom.html" 2>"$scratch/chromium.log"
verdict=$(sed -n 's:.*<title>\(alerts=[^<]*\)</title>.*:\1:p' "$scratch/dom.html")
echo "browser: ${verdict:-no verdict}"
case $verdict in
alerts=0\ hovered=*\ unreadable=0\ shown=*)
    case $verdict in *hovered=0\ *) fail "the browser hovered nothing" ;; esac
    case $verdict in *shown=0) fail "no graph showed the first name when hovered" ;; esac
    ;;
alerts=*) fail "injected code ran in the browser ($verdict)" ;;
*) fail "no verdict from the browser: $(tail -n 3 "$scratch/chromium.log")" ;;
esac
finish
