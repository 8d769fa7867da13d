#!/bin/bash
# The carried native folder writes what the Perl reference folder writes, to
# the byte (folded lines, warnings, figures, exit status), on every fixture of
# the case table read as one input and with every option, so that the samples
# of one fixture run into the state the previous one left.
# usage: test-stackcollapse-agree.sh <native folder> <reference .pl> <cases directory>
set -uo pipefail
native=${1:?native folder}
reference=${2:?reference folder}
dir=${3:?cases directory}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

cat "$dir"/*.perf > "$tmp/all.perf"
# The same text once more with CRLF line ends and without the last line feed.
sed 's/$/\r/' "$dir/offcpu.perf" "$dir/offsets.perf" "$dir/names.perf" | head -c -1 > "$tmp/crlf.perf"

option_sets=(
    ""
    "--pid"
    "--tid --all"
    "--all-events"
    "--event-filter=instructions"
    "--off-cpu-time"
    "--off-cpu-time --process=100 --pid"
)
for input in "$tmp/all.perf" "$tmp/crlf.perf"; do
    for options in "${option_sets[@]}"; do
        # shellcheck disable=SC2086
        ${QUENDAR_EMULATOR:+$QUENDAR_EMULATOR} "$native" $options --stats="$tmp/native.stats" "$input" > "$tmp/native.out" 2> "$tmp/native.err"
        native_status=$?
        # shellcheck disable=SC2086
        perl "$reference" $options --stats="$tmp/ref.stats" "$input" > "$tmp/ref.out" 2> "$tmp/ref.err"
        ref_status=$?
        what="$(basename "$input") ${options:-(no options)}"
        if [ "$native_status" -ne "$ref_status" ]; then
            echo "FAIL: $what: status $native_status, the reference's $ref_status"; fail=1
        elif ! diff -u "$tmp/ref.out" "$tmp/native.out"; then
            echo "FAIL: $what: other folded lines"; fail=1
        elif ! cmp -s "$tmp/ref.err" "$tmp/native.err"; then
            echo "FAIL: $what: other warnings: $(cat "$tmp/native.err") / $(cat "$tmp/ref.err")"; fail=1
        elif ! cmp -s "$tmp/ref.stats" "$tmp/native.stats"; then
            echo "FAIL: $what: other figures"; fail=1
        elif [ ! -s "$tmp/ref.out" ]; then
            echo "FAIL: $what: nothing folded, nothing compared"; fail=1
        else
            echo "ok: $what"
        fi
    done
done
exit $fail
