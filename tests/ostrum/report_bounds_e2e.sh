#!/usr/bin/env bash
# ostrum-report on runs that no Ostrum writes, as root reads on a control
# node what managed hosts send back, each made from a real run by
# hostile_runs.py:
#  - a value nested 100,000 deep (in the machine's context, in a period, in
#    the periods file): the page and --compare refuse the run with one line
#    naming the file and the depth limit, status 2, no page (it used to end
#    the program on its stack, status 139);
#  - an array of small objects and an object of many members: the work of
#    reading them grows with their size, not its square (instructions
#    counted under valgrind, 16 KiB against 64 KiB);
#  - 31 MiB, just under the size limit, of empty periods or of small
#    objects: the page and --compare hold at most 10 times the file at
#    their peak, whether they take the run or refuse it.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"
: "${OSTRUM_REPORT:?}"

hostile() {
    python3 "$here/hostile_runs.py" "$@" || fail "hostile_runs.py $*"
}

# report <args...>: ostrum-report with 120 s at most; sets STATUS, OUT, ERR.
report() {
    timeout -s KILL 120 $EMU "$OSTRUM_REPORT" "$@" >"$SCRATCH/report.out" 2>"$SCRATCH/report.err"
    STATUS=$?
    OUT=$(cat "$SCRATCH/report.out")
    ERR=$(cat "$SCRATCH/report.err")
}

# refused <what> <file> <limit text>: status 2 and one line naming the file
# and the limit.
refused() {
    local what=$1 file=$2 limit=$3
    [ "$STATUS" -eq 2 ] || fail "$what: status $STATUS, expected 2 ($(printf '%s' "$ERR" | head -c 300))"
    [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "$what: not one line: $(printf '%s' "$ERR" | head -c 300)"
    expect_in "$ERR" "$file" "$what: the file named"
    expect_in "$ERR" "$limit" "$what: the limit named"
}

run_ostrum q60-2cpu '* * 1000' -m bandwidth -t 2 -i 1
[ "$status" -eq 0 ] || fail "the run to start from: status $status ($err)"
good=$(ls -d "$rundir"/perf_results/*/ | head -1)
good=${good%/}

# Nested 100,000 deep: kind of run | the file that holds it.
deep=(
    "deep-context|perf_info.json"
    "deep-period|perf_info.json"
    "deep-periods-file|perf_info_periods.jsonl"
)
for row in "${deep[@]}"; do
    IFS='|' read -r kind file <<<"$row"
    dir=$SCRATCH/$kind
    hostile "$good" "$dir" "$kind"
    report "$dir"
    refused "the page of $kind" "$dir/$file" "nested deeper than 64 levels"
    [ ! -e "$dir/perf_info.html" ] || fail "the page of $kind: a page was written"
    for order in "$good $dir" "$dir $good"; do
        # shellcheck disable=SC2086
        report --compare $order -o "$SCRATCH/$kind.html"
        refused "--compare $kind" "$dir/$file" "nested deeper than 64 levels"
        [ ! -e "$SCRATCH/$kind.html" ] || fail "--compare $kind: a page was written"
    done
done

# The work of reading grows with the run, not with its square: the
# instructions a run with 64 KiB of such values takes beyond those of the
# run itself are about 4 times those of a run with 16 KiB (16 times where
# each value made the reading go over those before it).
# what the program is given | kind of run
work=(
    "page|objects-context"
    "page|members-period"
    "compare|objects-context"
    "compare|members-period"
)
if [ -n "$EMU" ]; then
    echo "the work of reading is counted on the host build only (under valgrind)"
elif ! command -v valgrind >/dev/null; then
    fail "no valgrind to count the work (scripts/install-deps.sh installs it)"
else
    # instructions <run>: what the page, or the comparison with the real
    # run, of <run> takes.
    instructions() {
        local args=("$1" -o -)
        [ "$mode" = compare ] && args=(--compare "$good" "$1" -o -)
        valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null "$OSTRUM_REPORT" "${args[@]}" \
            2>&1 >/dev/null | awk '/I +refs:/ { gsub(",", "", $NF); print $NF }'
    }
    for row in "${work[@]}"; do
        IFS='|' read -r mode kind <<<"$row"
        hostile "$good" "$SCRATCH/work-$kind-16" "$kind" 16384
        hostile "$good" "$SCRATCH/work-$kind-64" "$kind" 65536
        base=$(instructions "$good")
        small=$(instructions "$SCRATCH/work-$kind-16")
        large=$(instructions "$SCRATCH/work-$kind-64")
        if [ -z "$base" ] || [ -z "$small" ] || [ -z "$large" ]; then
            fail "$mode of $kind: no count of instructions ($base, $small, $large)"
            continue
        fi
        growth=$(awk -v b="$base" -v s="$small" -v l="$large" 'BEGIN { printf "%.1f", (l - b) / (s - b) }')
        echo "$mode of $kind: $base instructions for the run, $small with 16 KiB, $large with 64 KiB: x$growth"
        awk -v g="$growth" 'BEGIN { exit !(g < 6) }' ||
            fail "$mode of $kind: 4 times the values took $growth times the work"
    done
fi

# 31 MiB, just under the size limit: what the page and --compare hold at
# their peak (the largest resident size of the program, in KiB, and its
# status).
peak() {
    python3 - "$@" <<'PY'
import resource, subprocess, sys
err = open(sys.argv[1], "w")
run = subprocess.run(["timeout", "-s", "KILL", "120"] + sys.argv[2:], stdout=subprocess.DEVNULL, stderr=err)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, run.returncode)
PY
}
size=$((31 * 1024 * 1024))
memory=(
    "compare|empty-periods"
    "compare|objects-context"
    "page|empty-periods"
    "page|objects-context"
)
if [ -n "$EMU" ]; then
    # Under an emulator the resident size would be the emulator's.
    echo "the memory held is measured on the host build only"
    memory=()
fi
for row in "${memory[@]}"; do
    IFS='|' read -r mode kind <<<"$row"
    dir=$SCRATCH/memory-$kind
    [ -d "$dir" ] || hostile "$good" "$dir" "$kind" "$size"
    bytes=$(stat -c %s "$dir/perf_info.json")
    rm -f "$SCRATCH/memory.html" "$dir/perf_info.html"
    if [ "$mode" = compare ]; then
        read -r kib code < <(peak "$SCRATCH/memory.err" $EMU "$OSTRUM_REPORT" --compare "$good" "$dir" -o "$SCRATCH/memory.html")
        page=$SCRATCH/memory.html
    else
        read -r kib code < <(peak "$SCRATCH/memory.err" $EMU "$OSTRUM_REPORT" "$dir")
        page=$dir/perf_info.html
    fi
    echo "$mode of $kind ($bytes bytes): status $code, at most $kib KiB held: $(head -c 200 "$SCRATCH/memory.err")"
    [ $((kib * 1024)) -lt $((10 * bytes)) ] ||
        fail "$mode of $kind: held $kib KiB, more than 10 times the file's $bytes bytes"
    STATUS=$code
    ERR=$(cat "$SCRATCH/memory.err")
    case $code in
        0) [ -s "$page" ] || fail "$mode of $kind: status 0 and no page" ;;
        2) refused "$mode of $kind" "$dir/perf_info.json" "of memory to read"
           [ ! -e "$page" ] || fail "$mode of $kind: refused, and a page was written" ;;
        *) fail "$mode of $kind: status $code ($(head -c 300 "$SCRATCH/memory.err"))" ;;
    esac
done

finish
