#!/bin/bash
# welbrin-report on directories a user prepared for root to open: work and
# memory stay bounded, and a file past a limit ends the program with one line
# naming the file and the limit, status 2 and no page.
#  - the released program on run records nested 100,000 deep or holding
#    1 MiB of empty objects, for the page and for --compare;
#  - the released program on a crafted mpstat file that makes every interval
#    name a new CPU (the tables then grow with the square of the file);
#  - the test build, whose limits are small, on files just over each limit
#    (and the same directory just within it, which is made as before).
#   e2e-report-limits.sh <welbrin-report> <welbrin-report built with the test limits>
set -u
report=$(realpath "$1")
small=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/report/fixtures
source "$here/e2e-lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# bounded <out> <program> <args...>: runs the program with 1 GiB of address
# space and 120 s at most; its status goes to <out>.status, standard error
# to <out>.err.
bounded() {
    local out=$1
    shift
    prlimit --as=$((1024 * 1024 * 1024)) timeout -s KILL 120 "$@" >"$out.out" 2>"$out.err"
    echo $? >"$out.status"
}

# refused <what> <out> <file> <limit text>: status 2, one line on standard
# error naming the file and the limit, no page.
refused() {
    local what=$1 out=$2 file=$3 limit=$4 status
    status=$(cat "$out.status")
    [ "$status" = 2 ] || fail "$what: status $status, expected 2 ($(head -c 300 "$out.err"))"
    [ "$(wc -l <"$out.err")" = 1 ] || fail "$what: not one line on standard error: $(head -c 300 "$out.err")"
    grep -qF -- "$file" "$out.err" || fail "$what: the line does not name $file: $(cat "$out.err")"
    grep -qF -- "$limit" "$out.err" || fail "$what: the line does not name the limit ($limit): $(cat "$out.err")"
    [ ! -s "$out.out" ] || fail "$what: printed a page's path: $(cat "$out.out")"
}

# A run directory made of the captured fixtures.
make_run() {
    mkdir "$1"
    local name
    for name in system_cpu_load memory_load disk_iostat network_sar numastat pidstat perf_stat welbrin_run; do
        local ext=txt
        [ "$name" = welbrin_run ] && ext=json
        cp "$fixtures/run-$name.$ext" "$1/$name.$ext"
    done
}

# Writes result files of generated tool output: gen <dir> <kind> <count>.
gen() {
    python3 - "$@" <<'PY'
import os, sys
d, kind, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
banner = "Linux 6.1.0 (h) \t03/14/24 \t_x86_64_\t(4 CPU)"
def block(name, command, lines):
    with open(os.path.join(d, name), "w") as f:
        f.write("\n>>>>>>>>>>" + command + "\n" + "\n".join(lines))
mp_header = "10:00:01 CPU %usr %nice %sys %iowait %irq %soft %steal %guest %gnice %idle"
if kind == "mpstat-new-cpu-each-interval":
    # Every interval names a CPU no other interval names.
    lines = [banner, ""]
    for i in range(n):
        lines += [mp_header, "10:00:02 c%d 1 0 1 0 0 0 0 0 0 98" % i, ""]
    block("system_cpu_load.txt", "mpstat -P ALL 1 5", lines)
elif kind == "mpstat-intervals":
    lines = [banner, ""]
    for i in range(n):
        lines += [mp_header, "10:00:02 all 1 0 1 0 0 0 0 0 0 98", ""]
    block("system_cpu_load.txt", "mpstat -P ALL 1 5", lines)
elif kind == "iostat-devices":
    lines = [banner, "", "12/10/26 12:34:50", "Device r/s rkB/s w/s wkB/s aqu-sz %util"]
    lines += ["sd%d 0 0 0 0 0 1" % i for i in range(n)]
    block("disk_iostat.txt", "iostat -d -x -k -t -y 1 2", lines)
elif kind == "sar-cells":
    # n interfaces over n intervals.
    lines = [banner, ""]
    for t in range(n):
        lines.append("12:34:%02d IFACE rxpck/s txpck/s rxkB/s txkB/s" % (t % 60))
        lines += ["12:34:%02d eth%d 0 0 1 1" % (t % 60, i) for i in range(n)]
        lines.append("")
    block("network_sar.txt", "sar -n DEV 1 2", lines)
elif kind == "vmstat-samples":
    lines = []
    for i in range(n):
        lines += [">>>>2026-12-10 12:%02d:%02d" % (i // 60 % 60, i % 60),
                  " r b swpd free buff cache si so bi bo in cs us sy id wa st",
                  " 1 0 0 100 10 10 0 0 0 0 1 1 1 1 98 0 0"]
    block("memory_load.txt", "vmstat", lines)
elif kind == "pidstat-samples":
    lines = [banner, "", "# Time UID PID %CPU Command"]
    lines += ["%02d:%02d:%02d 0 1 1.00 init" % (i // 3600, i // 60 % 60, i % 60) for i in range(n)]
    block("pidstat.txt", "pidstat 1 2", lines)
elif kind == "lines":
    block("memory_load.txt", "vmstat", [""] * n)
elif kind == "bytes":
    # A result file of exactly n bytes.
    head = "\n>>>>>>>>>>top -b -n 1\n"
    with open(os.path.join(d, "system_top.txt"), "w") as f:
        f.write(head + "x" * (n - len(head)))
elif kind == "bytes-in-two":
    # The run's files together n bytes, two of them (read after every
    # other) making up what the others leave; no record, which is read last.
    os.remove(os.path.join(d, "welbrin_run.json"))
    rest = n - sum(os.path.getsize(os.path.join(d, f)) for f in os.listdir(d))
    head = "\n>>>>>>>>>>df\n"
    for name, size in (("disk_lsblk.txt", rest // 2), ("disk_df.txt", rest - rest // 2)):
        with open(os.path.join(d, name), "w") as f:
            f.write(head + "y" * (size - len(head)))
elif kind == "files":
    for i in range(n):
        open(os.path.join(d, "extra-%d" % i), "w").close()
elif kind.startswith("record-"):
    # The run record with a value no JSON library would write (nested n
    # deep, n bytes of empty objects) put in place of a marker, or padded to
    # exactly n bytes.
    import json
    path = os.path.join(d, "welbrin_run.json")
    record = json.load(open(path))
    marker = '"@@MARKER@@"'
    if kind == "record-deep-context":
        record["context"], value = "@@MARKER@@", "[" * n + "]" * n
    elif kind == "record-deep-tasks":
        record["tasks"][0]["notes"], value = "@@MARKER@@", "[" * n + "]" * n
    elif kind == "record-objects":
        record["tasks"][0]["notes"], value = "@@MARKER@@", "[" + "{}," * (n // 3 - 1) + "{}]"
    elif kind == "record-bytes":
        record["padding"], value = "@@MARKER@@", '""'
        value = '"' + "x" * (n - len(json.dumps(record, indent=1)) + len(marker) - 2) + '"'
    text = json.dumps(record, indent=1).replace(marker, value)
    assert kind != "record-bytes" or len(text) == n, (len(text), n)
    open(path, "w").write(text)
PY
}

# The released program: a crafted 1.1 MB mpstat file of 10000 intervals,
# each naming a new CPU, is refused at once within 1 GiB (its tables would
# hold 100 million values).
mkdir "$scratch/cubic"
gen "$scratch/cubic" mpstat-new-cpu-each-interval 10000
bounded "$scratch/cubic-run" "$report" "$scratch/cubic"
refused "crafted mpstat file" "$scratch/cubic-run" "$scratch/cubic/system_cpu_load.txt" "more than 4194304 values"
# Just within that limit (1500 intervals, 1500 CPUs): the page is made, in
# the same bounds.
mkdir "$scratch/within"
gen "$scratch/within" mpstat-new-cpu-each-interval 1500
bounded "$scratch/within-run" "$report" "$scratch/within"
[ "$(cat "$scratch/within-run.status")" = 0 ] && [ -s "$scratch/within/report.html" ] ||
    fail "1500 CPUs over 1500 intervals: status $(cat "$scratch/within-run.status"): $(cat "$scratch/within-run.err")"

# The run record from another machine, read within the limits of every
# such document: a value nested 100,000 deep (it used to end the program
# on its stack), or 1 MiB of empty objects (some 30 MiB held as read), is
# refused with one line and status 2, for a run's page and for --compare.
# case: <kind> <count>|<the limit named>
records=(
    "record-deep-context 100000|nested deeper than 64 levels"
    "record-deep-tasks 100000|nested deeper than 64 levels"
    "record-objects 1040000|of memory to read"
)
for c in "${records[@]}"; do
    IFS='|' read -r args limit <<<"$c"
    read -r kind count <<<"$args"
    make_run "$scratch/$kind"
    gen "$scratch/$kind" "$kind" "$count"
    bounded "$scratch/$kind-page" "$report" "$scratch/$kind"
    refused "the page of $kind" "$scratch/$kind-page" "$scratch/$kind/welbrin_run.json" "$limit"
    [ ! -e "$scratch/$kind/report.html" ] || fail "the page of $kind: a page was written"
    make_run "$scratch/$kind-base"
    bounded "$scratch/$kind-compare" "$report" --compare "$scratch/$kind-base" "$scratch/$kind" -o "$scratch/$kind.html"
    refused "--compare of $kind" "$scratch/$kind-compare" "$scratch/$kind/welbrin_run.json" "$limit"
    [ ! -e "$scratch/$kind.html" ] || fail "--compare of $kind: a page was written"
done

# A perf stat file whose one line is 2 MB long: read as any other line.
make_run "$scratch/long-line"
python3 -c 'import sys; open(sys.argv[1], "w").write("\n>>>>>>>>>>perf stat -a\n Performance counter stats for " + "a" * 2000000 + ":\n")' \
    "$scratch/long-line/perf_stat.txt"
bounded "$scratch/long-line-run" "$report" "$scratch/long-line"
[ "$(cat "$scratch/long-line-run.status")" = 0 ] && [ -s "$scratch/long-line/report.html" ] ||
    fail "a perf stat line of 2 MB: status $(cat "$scratch/long-line-run.status"): $(head -c 300 "$scratch/long-line-run.err")"

# Each run directory is read once, for the page of a run and for --compare:
# every result file is opened once (inotifywait counts the opens).
opens() { # opens <dir> <program args...>: how often each file of <dir> was opened
    local dir=$1 log=$scratch/opens.log watcher
    shift
    inotifywait -m -q -e open --format '%f' "$dir" >"$log" 2>/dev/null &
    watcher=$!
    # The watch is set up before inotifywait prints anything: wait for a
    # known open to show.
    for _ in $(seq 100); do
        cat "$dir/memory_load.txt" >/dev/null
        grep -q . "$log" && break
        sleep 0.1
    done
    local before
    before=$(wc -l <"$log")
    "$@" >/dev/null 2>&1
    sleep 0.5
    kill "$watcher"
    wait "$watcher" 2>/dev/null
    # The files of the run (the directory itself shows as an empty name).
    tail -n +$((before + 1)) "$log" | grep -v -e '^$' -e '^\.' | sort | uniq -c |
        awk '$1 != 1 {print $2 " opened " $1 " times"}'
    tail -n +$((before + 1)) "$log" | grep -q -x memory_load.txt || echo "no open of memory_load.txt seen"
}
make_run "$scratch/once"
twice=$(opens "$scratch/once" "$report" "$scratch/once")
[ -z "$twice" ] || fail "the page of a run read a file more than once: $twice"
twice=$(opens "$scratch/once" "$report" --compare "$scratch/once" "$scratch/within" -o "$scratch/once-vs.html")
[ -z "$twice" ] || fail "--compare read a file of a run more than once: $twice"

# The test build's limits: 65536 bytes a file, 98304 bytes a run, 2000
# lines, 100 intervals, 40 entities, 1000 values a table, 40 files, 4096
# bytes of the run record.
# case: <name> <kind> <count over the limit> <file> <limit text>; the count
# one lower stays within the limit.
cases=(
    "file-bytes bytes 65537 system_top.txt larger_than_65536_bytes"
    "run-bytes bytes-in-two 98305 disk_df.txt past_98304_bytes"
    "lines lines 2001 memory_load.txt more_than_2000_lines"
    "mpstat-intervals mpstat-intervals 101 system_cpu_load.txt more_than_100_intervals"
    "vmstat-samples vmstat-samples 101 memory_load.txt more_than_100_vmstat_samples"
    "pidstat-samples pidstat-samples 101 pidstat.txt more_than_100_pidstat_samples"
    "devices iostat-devices 41 disk_iostat.txt more_than_40_CPUs"
    "table-values sar-cells 32 network_sar.txt more_than_1000_values"
    "directory-files files 33 - more_than_40_files"
    "record-bytes record-bytes 4097 welbrin_run.json larger_than_4096_bytes"
)
for c in "${cases[@]}"; do
    read -r name kind count file limit <<<"$c"
    limit=${limit//_/ }
    # Just over: refused.
    make_run "$scratch/over-$name"
    gen "$scratch/over-$name" "$kind" "$count"
    bounded "$scratch/over-$name-run" "$small" "$scratch/over-$name"
    path=$scratch/over-$name/$file
    [ "$file" = - ] && path=$scratch/over-$name
    refused "$name just over its limit" "$scratch/over-$name-run" "$path" "$limit"
    [ ! -e "$scratch/over-$name/report.html" ] || fail "$name: a page was written"
    # Just within: the page is made.
    make_run "$scratch/within-$name"
    gen "$scratch/within-$name" "$kind" $((count - 1))
    bounded "$scratch/within-$name-run" "$small" "$scratch/within-$name"
    [ "$(cat "$scratch/within-$name-run.status")" = 0 ] && [ -s "$scratch/within-$name/report.html" ] ||
        fail "$name just within its limit: status $(cat "$scratch/within-$name-run.status"): $(cat "$scratch/within-$name-run.err")"
done

# --compare: a run past a limit on either side is refused the same way.
mkdir "$scratch/page"
bounded "$scratch/compare-run" "$small" --compare "$scratch/within-lines" "$scratch/over-lines" -o "$scratch/page/c.html"
refused "--compare with a run past a limit" "$scratch/compare-run" "$scratch/over-lines/memory_load.txt" \
    "more than 2000 lines"
[ ! -e "$scratch/page/c.html" ] || fail "--compare wrote a page of a run past a limit"

finish
