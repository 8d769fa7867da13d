#!/bin/bash
# welbrin --textfile-dir: a short real run leaves its figures in
# quendar_welbrin.prom, which promtool takes and which says what the run's
# own record and welbrin-report's JSON say of the same run; a directory
# someone else could change refuses the run before anything is collected or
# installed; a full file system at the end leaves the previous file whole
# and ends the run with status 4, its results standing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
# In a mount namespace of its own (it mounts a full file system), with a
# /tmp of its own.
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
report=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
tf=$scratch/textfile
mkdir -m 755 "$tf"
prom=$tf/quendar_welbrin.prom

promtool_quiet() { # promtool_quiet <file> <what>
    local said
    said=$(promtool check metrics <"$1" 2>&1) && [ -z "$said" ] || fail "$2: promtool says: $said"
}

# --- a directory that is not ours alone: one line, nothing collected
mkdir -m 755 theirs
chown 65534:65534 theirs
ln -s "$tf" link
printf 'x\n' >plain
mkdir -m 1777 shared
# directory | what the line says
bad=(
    "$scratch/link|it is a symbolic link (name the directory itself)"
    "$scratch/plain|it is not a directory"
    "$scratch/theirs|it belongs to user 65534 (it must be root's)"
    "$scratch/shared|others can write to it (mode 1777)"
    "$scratch/missing|No such file or directory"
)
for case in "${bad[@]}"; do
    target=${case%%|*}
    reason=${case#*|}
    "$welbrin" -t 1 --textfile-dir="$target" >refused.out 2>refused.err
    status=$?
    [ $status -eq 1 ] || fail "$target: status $status, want 1"
    [ "$(wc -l <refused.err)" -eq 1 ] || fail "$target: want one line on stderr, got: $(cat refused.err)"
    grep -qF "welbrin: cannot use $target as the textfile directory: $reason" refused.err ||
        fail "$target: the line says: $(cat refused.err)"
    [ -s refused.out ] && fail "$target: printed on stdout: $(head -3 refused.out)"
    compgen -G "welbrin_*" >/dev/null && fail "$target: created an output directory"
    [ -e /tmp/WelbrinBin ] && fail "$target: installed the tools"
done
[ -z "$(ls -A "$tf")" ] || fail "written through the link: $(ls -A "$tf")"
[ -z "$(find theirs shared -mindepth 1)" ] || fail "written in a refused directory: $(find theirs shared -mindepth 1)"

# --- a run that goes to its end
"$welbrin" -t 1 -k prom --textfile-dir="$tf" >out.txt 2>&1
status=$?
[ $status -eq 0 ] || fail "status $status, want 0: $(tail -3 out.txt)"
dir=$(closing_dir out.txt)
[ -n "$dir" ] && [ -d "$dir" ] || { fail "no output directory"; finish; }
tail -n 1 out.txt | grep -q "Collect info saved to: " || fail "the closing line is not the last"
grep -q "INFO  : Metrics saved to: $prom\$" out.txt || fail "the metrics file is not named"
[ -f "$prom" ] || { fail "no $prom"; finish; }
promtool_quiet "$prom" "a run's metrics"
[ "$(stat -c %a "$prom")" = 644 ] || fail "node_exporter cannot read the file: mode $(stat -c %a "$prom")"
[ "$(ls -A "$tf")" = quendar_welbrin.prom ] || fail "more than the file in the directory: $(ls -A "$tf")"

# The same run as its record and welbrin-report's JSON tell it.
"$report" --compare "$dir" "$dir" --json >compared.json || fail "welbrin-report --compare --json"
said=$(python3 - "$prom" "$dir/welbrin_run.json" compared.json <<'PY'
import json, re, sys, time
label = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')
m = {}
for line in open(sys.argv[1], encoding="utf-8"):
    if not line.startswith("#"):
        series, value = line.rstrip("\n").rsplit(" ", 1)
        name, _, labels = series.partition("{")
        m.setdefault(name, []).append((dict(label.findall(labels)), float(value)))
record = json.load(open(sys.argv[2]))
figures = {f["figure"]: f["runs"][0]["value"] for f in json.load(open(sys.argv[3]))["figures"]}
bad = []
def one(name):
    samples = m.get(name, [])
    return samples[0][1] if len(samples) == 1 else None
def same(name, want, within=1e-9):
    got = one(name)
    if want is None:
        ok = got is not None and got != got  # NaN: the run could not tell
    else:
        ok = got is not None and abs(got - want) <= within * max(1.0, abs(want))
    if not ok:
        bad.append("%s: %r, the run says %r" % (name, got, want))
# figure on the page                  metric                                         to base unit
for figure, name, scale in [
    ("CPU busy, all CPUs (mean)",       "quendar_welbrin_cpu_busy_ratio",              0.01),
    ("CPU system (mean)",               "quendar_welbrin_cpu_system_ratio",            0.01),
    ("Runnable tasks (mean)",           "quendar_welbrin_run_queue_tasks",             1),
    ("Free memory (mean)",              "quendar_welbrin_memory_free_bytes",           1048576),
    ("Disk read, all devices (mean)",   "quendar_welbrin_disk_read_bytes_per_second",  1024),
    ("Network receive, all interfaces (mean)", "quendar_welbrin_network_receive_bytes_per_second", 1024),
    ("Context switches (perf)",         "quendar_welbrin_context_switches_per_second", 1),
    ("NUMA hits during the run",        "quendar_welbrin_numa_hit_bytes",              1048576),
]:
    same(name, None if figures[figure] is None else figures[figure] * scale)
for task in record["tasks"]:
    succeeded = m.get("quendar_welbrin_task_succeeded", [])
    if ({"task": task["name"]}, 1.0 if task["outcome"] in ("ok", "no data") else 0.0) not in succeeded:
        bad.append("task %s (%s): %s" % (task["name"], task["outcome"], succeeded))
if len(m.get("quendar_welbrin_task_succeeded", [])) != len(record["tasks"]):
    bad.append("tasks: %d series for %d tasks" % (len(m.get("quendar_welbrin_task_succeeded", [])), len(record["tasks"])))
# The record keeps milliseconds of each phase's CPU time.
own = sum(p["welbrin"]["user_s"] + p["welbrin"]["system_s"] for p in record["own_cost"])
same("quendar_welbrin_own_cpu_seconds", own, within=0.002 * len(record["own_cost"]))
wall = sum(p["wall_s"] for p in record["own_cost"])
duration = one("quendar_welbrin_run_duration_seconds") or 0
if not wall <= duration + 0.01 <= wall + 5:
    bad.append("duration %r for phases of %r s" % (duration, wall))
end = one("quendar_welbrin_run_end_timestamp_seconds") or 0
if not record["end_epoch"] - 1 <= end <= record["end_epoch"] + 5 or end > time.time():
    bad.append("end %r, the record's %r" % (end, record["end_epoch"]))
start = one("quendar_welbrin_run_start_timestamp_seconds") or 0
if abs(end - start - duration) > 0.5:
    bad.append("start %r, end %r, duration %r" % (start, end, duration))
same("quendar_welbrin_collection_seconds", record["collect_seconds"])
if m.get("quendar_welbrin_run_info") != [({"keyword": "prom", "cpu_list": record["cpu_list"], "target": "system"}, 1.0)]:
    bad.append("run info %s" % m.get("quendar_welbrin_run_info"))
print("\n".join(bad))
PY
)
[ -z "$said" ] || fail "the metrics differ from the run's own account:
$said"
cp "$prom" previous.prom

# --- a full file system at the end: the previous file stays whole
full=$scratch/full
mkdir -m 755 "$full"
if mount -t tmpfs -o size=64k,mode=0755 tmpfs "$full"; then
    cp previous.prom "$full/quendar_welbrin.prom"
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    "$welbrin" -t 1 -k full --textfile-dir="$full" >full.txt 2>&1
    status=$?
    [ $status -eq 4 ] || fail "full file system: status $status, want 4"
    [ "$(grep -c ERROR full.txt)" -eq 1 ] || fail "full file system: want one ERROR line: $(grep ERROR full.txt)"
    grep -qF "ERROR : cannot write $full/quendar_welbrin.prom: cannot write: No space left on device; the previous file stays as it was" full.txt ||
        fail "full file system: the line: $(grep ERROR full.txt)"
    cmp -s previous.prom "$full/quendar_welbrin.prom" || fail "full file system: the previous file changed"
    [ "$(ls -A "$full" | tr '\n' ' ')" = "filler quendar_welbrin.prom " ] || fail "full file system left: $(ls -A "$full")"
    # The run's own results stand, and the closing line says where.
    full_dir=$(closing_dir full.txt)
    [ -n "$full_dir" ] && [ -f "$full_dir/welbrin_run.json" ] || fail "full file system: the run's results are not named"
    grep -q "Metrics saved" full.txt && fail "full file system: claims the metrics were saved"
    umount "$full"
else
    echo "skip: no small file system could be mounted here"
fi
finish
