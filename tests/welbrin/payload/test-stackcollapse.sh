#!/bin/bash
# A stack folder against its table of cases: each row names a perf script
# text, the options, and the folded text expected from it. The same table
# holds for the carried native folder and for the Perl reference it follows.
# usage: test-stackcollapse.sh <folder program or .pl script> <cases directory>
set -uo pipefail
script=${1:?stack folder}
dir=${2:?cases directory}
fold() {
    case "$script" in
        *.pl) perl "$script" "$@" ;;
        *) ${QUENDAR_EMULATOR:+$QUENDAR_EMULATOR} "$script" "$@" ;;
    esac
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
n=0

while IFS=$'\t' read -r name input options expected; do
    case "$name" in ''|'#'*) continue ;; esac
    [ "$options" = "-" ] && options=""   # "-": no options
    n=$((n + 1))
    # shellcheck disable=SC2086
    fold $options "$dir/$input" > "$tmp/out" 2> "$tmp/err"
    status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: $name: exit status $status ($(cat "$tmp/err"))"; fail=1; continue
    fi
    if ! diff -u "$dir/$expected" "$tmp/out" > "$tmp/diff"; then
        echo "FAIL: $name ($input $options):"; cat "$tmp/diff"; fail=1; continue
    fi
    # Standard input folds the same as a named file.
    # shellcheck disable=SC2086
    fold $options < "$dir/$input" > "$tmp/stdin" 2> /dev/null
    if ! cmp -s "$tmp/out" "$tmp/stdin"; then
        echo "FAIL: $name: standard input folds differently from the file"; fail=1; continue
    fi
    echo "ok: $name"
done < "$dir/cases.tsv"
[ "$n" -gt 0 ] || { echo "FAIL: no cases read from $dir/cases.tsv"; exit 1; }

# Samples of other events than the folded one are skipped with exactly one
# warning naming the folded event and a skipped one; nothing is skipped (and
# nothing said) with --all-events or an input of one event.
check_warning() {
    local what=$1 input=$2 want=$3; shift 3
    fold "$@" "$dir/$input" > /dev/null 2> "$tmp/err"
    local lines
    lines=$(wc -l < "$tmp/err")
    if [ -z "$want" ] && [ "$lines" -ne 0 ]; then
        echo "FAIL: $what: warned: $(cat "$tmp/err")"; fail=1
    elif [ -n "$want" ] && { [ "$lines" -ne 1 ] || ! grep -q -- "$want" "$tmp/err"; }; then
        echo "FAIL: $what: want one warning matching '$want', got: $(cat "$tmp/err")"; fail=1
    else
        echo "ok: $what"
    fi
}
check_warning "skipped events warned once" periods.perf "'cycles'.*'instructions'"
check_warning "no warning for every event" periods.perf "" --all-events
check_warning "no warning for one event" names.perf ""

# The figures of an off-CPU folding: how many switches were weighed by time,
# and how many tasks by count because their switch-in is not in the record.
check_stats() {
    local what=$1 want=$2; shift 2
    fold --off-cpu-time --stats="$tmp/stats" "$@" "$dir/offcpu.perf" > /dev/null 2> "$tmp/err"
    if [ "$(sort "$tmp/stats" | tr '\n' ' ')" != "$want" ]; then
        echo "FAIL: $what: stats: $(tr '\n' ' ' < "$tmp/stats") $(cat "$tmp/err")"; fail=1
    elif [ -s "$tmp/err" ]; then
        echo "FAIL: $what: warned: $(cat "$tmp/err")"; fail=1
    else
        echo "ok: $what"
    fi
}
check_stats "off-CPU figures" \
    "samples_of_other_processes 0 samples_weighed_by_count 1 switches_weighed 4 tasks_weighed_by_count 1 "
check_stats "off-CPU figures of one process" \
    "samples_of_other_processes 4 samples_weighed_by_count 0 switches_weighed 3 tasks_weighed_by_count 0 " \
    --process=100

# Refusals: status and the one line that says what was wrong.
check_refusal() {
    local what=$1 want_status=$2 want_text=$3; shift 3
    fold "$@" < /dev/null > "$tmp/out" 2> "$tmp/err"
    local status=$?
    if [ "$status" -ne "$want_status" ] || ! grep -q -- "$want_text" "$tmp/err" "$tmp/out"; then
        echo "FAIL: $what: status $status, output: $(cat "$tmp/out" "$tmp/err")"; fail=1
    elif [ "$want_status" -ne 0 ] && [ -s "$tmp/out" ]; then
        echo "FAIL: $what: wrote folded output although it refused"; fail=1
    else
        echo "ok: $what"
    fi
}
check_refusal "missing input file" 1 "cannot read $tmp/none" "$tmp/none"
check_refusal "unknown option" 1 "usage:" --no-such-option
check_refusal "help" 0 "usage:" --help
check_refusal "process not a number" 1 "wants a process id" --process=12abc

exit $fail
