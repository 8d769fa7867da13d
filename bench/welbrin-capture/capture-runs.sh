#!/bin/bash
# Captures what Welbrin shows and leaves behind for a few short runs, in a
# form that two builds can be compared by (diff -r): the terminal lines, the
# status, the files of the output directory with their command headers, the
# tasks of the run record and the headings and file index of the report page.
# What the machine's tools measured and every time stamp are left out, so
# only what Welbrin itself decides is compared.
#
#   capture-runs.sh <welbrin> <welbrin-report> <out-dir>
#   diff -r <out-dir of the old build> <out-dir of the new build>
#
# Runs as root in a private mount namespace with a /tmp of its own.
set -u
idle=
if [ -z "${WELBRIN_CAPTURE_PRIVATE:-}" ]; then
    exec env WELBRIN_CAPTURE_PRIVATE=1 unshare -m --propagation private \
        bash -c 'mount -t tmpfs -o size=1g,mode=1777 tmpfs /tmp && exec "$@"' bash "$0" "$@"
fi
welbrin=$(realpath "$1")
report=$(realpath "$2")
out=$(realpath -m "$3")
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Time stamps, durations and the run's own directory name out of a text.
scrub() {
    sed -E -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T_-]?[0-9]{2}[:_-]?[0-9]{2}[:_-]?[0-9]{2}([.,][0-9]+)?/<time>/g' \
        -e 's#welbrin_[A-Za-z0-9_.-]*#welbrin_<dir>#g' -e "s#$scratch#<scratch>#g" \
        -e 's#/tmp/welbrin_[A-Za-z0-9]{6}#/tmp/welbrin_<tmp>#g' \
        -e 's#/(oncpu|offcpu|numastat|java)_[A-Za-z0-9]{6}#/\1_<tmp>#g' \
        -e "s/\b${idle:-idle}\b/<pid>/g"
}

# One capture of the output directory `dir` into `to`.
capture_dir() {
    local dir=$1 to=$2 f name
    mkdir -p "$to"
    ( cd "$dir" && find . -mindepth 1 | sort ) >"$to/files"
    for f in "$dir"/*; do
        name=$(basename "$f")
        case $name in
            *.txt) grep -a '^>>>>>>>>>>' "$f" | scrub >"$to/$name.headers" ;;
            welbrin_run.json)
                python3 - "$f" >"$to/run.tasks" <<'PY'
import json, sys
record = json.load(open(sys.argv[1]))
print(sorted(record.keys()))
for task in record.get("tasks", []):
    import re
    # Counts of what the machine did (tasks switched out) vary from run to run.
    notes = [re.sub(r"[0-9]+", "N", note) for note in task.get("notes", [])]
    reason = re.sub(r"process [0-9]+", "process <pid>", task.get("reason", ""))
    print(task.get("name"), "|", task.get("outcome"), "|", reason, "|",
          sorted(task.get("files", [])), "|", notes)
PY
                ;;
            report.html)
                grep -aoE '<h[1-4][^>]*>[^<]*</h[1-4]>|<code>[^<]*</code>' "$f" | scrub >"$to/report.outline" ;;
        esac
    done
}

# One run: its arguments after the name; a set-up function may put
# stand-in tools first on the search path.
run() {
    local name=$1 status
    shift
    mkdir -p "$scratch/$name" "$out/$name"
    (
        cd "$scratch/$name" || exit 1
        PATH="$scratch/bin-$name:$PATH" timeout 300 "$welbrin" "$@" >"$scratch/$name.stdout" 2>"$scratch/$name.stderr"
        echo $? >"$out/$name/status"
    )
    # Lines of tasks running at once come in the order the tasks reach them:
    # compared as a set.
    scrub <"$scratch/$name.stdout" | sort >"$out/$name/stdout"
    scrub <"$scratch/$name.stderr" >"$out/$name/stderr"
    local dir
    dir=$(ls -d "$scratch/$name"/welbrin_* 2>/dev/null | head -n 1)
    [ -n "$dir" ] && capture_dir "$dir" "$out/$name/dir"
    if [ -n "$dir" ]; then
        "$report" "$dir" >"$scratch/$name.report.stdout" 2>"$scratch/$name.report.stderr"
        echo $? >"$out/$name/report.status"
        scrub <"$scratch/$name.report.stdout" >"$out/$name/report.stdout"
        scrub <"$scratch/$name.report.stderr" >"$out/$name/report.stderr"
        [ -f "$dir/report.html" ] &&
            grep -aoE '<h[1-4][^>]*>[^<]*</h[1-4]>|<code>[^<]*</code>' "$dir/report.html" | scrub >"$out/$name/report.again"
    fi
    rm -rf /tmp/WelbrinBin /tmp/async-profiler-3.0-linux-x64
}

# A whole-system run.
run system -t 1 -k _cap
# perf stat refused by a stand-in perf: the failure path and its status.
mkdir -p "$scratch/bin-perfstat"
cat >"$scratch/bin-perfstat/perf" <<'PERF'
#!/bin/sh
if [ "$1" = stat ]; then echo "perf: stat refused by the capture" >&2; exit 1; fi
exec /tmp/WelbrinBin/bin/perf_static_x86_64 "$@"
PERF
chmod +x "$scratch/bin-perfstat/perf"
run perfstat -t 1
# One process that sleeps throughout: the no-data answers.
sleep 600 &
idle=$!
run idle -t 1 -p "$idle"
kill "$idle"
# Refusals.
run badpid -t 1 -p 999999999
run badtime -t 0
