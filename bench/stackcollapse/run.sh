#!/bin/bash
# Benchmark of the stack folder on a large recorded input: reports the input's
# size and the folding rate in lines/s and MB/s, and the folder's peak memory
# (maximum resident set size). Nothing is asserted but, with --compare, that
# the two folders wrote the same text.
#
# usage: run.sh [folder] [megabytes of input, default 64]
#        run.sh --compare <native folder> [megabytes of input, default 64]
#
# A folder whose name ends in .pl runs under perl. The first form times one
# folder (by default the Perl reference). --compare folds the same input with
# the Perl reference and the native folder, checks that both wrote the same
# folded text (status 1 when not), and prints each one's rate, the ratio of
# the native folder's rate to the reference's, and both peak memories.
#
# The input is real `perf script` text: a system-wide call-graph recording of
# a few seconds of this machine (as root, with perf), or, where that is not
# possible, the recorded test fixture; either is repeated up to the size asked.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
reference=$here/../../payload/welbrin/stackcollapse-perf-reference.pl
compare=0
if [ "${1:-}" = "--compare" ]; then
    compare=1
    native=${2:?run.sh --compare <native folder> [megabytes]}
    mb=${3:-64}
    [ -x "$native" ] || { echo "run.sh: no native folder $native (target welbrin_stackcollapse)" >&2; exit 1; }
else
    script=${1:-$reference}
    mb=${2:-64}
    [ -f "$script" ] || { echo "run.sh: no $script" >&2; exit 1; }
fi
case "$mb" in ''|*[!0-9]*|0) echo "run.sh: size must be a whole number of megabytes above 0, not '$mb'" >&2; exit 1 ;; esac
[ -x /usr/bin/time ] || { echo "run.sh: needs /usr/bin/time (Debian package time) for the peak memory" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

seed=$tmp/seed.txt
source="recorded fixture"
if [ "$(id -u)" -eq 0 ] && command -v perf > /dev/null 2>&1 \
   && perf record -q -F 499 -g -a -e cpu-clock -o "$tmp/perf.data" -- \
        sh -c 'for j in 1 2; do ( i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done ) & done; wait' > /dev/null 2>&1 \
   && perf script -i "$tmp/perf.data" > "$seed" 2> /dev/null && [ -s "$seed" ]; then
    source="system-wide recording of this machine"
else
    cp "$here/../../tests/welbrin/payload/stackcollapse/recorded-cpu-clock.perf" "$seed"
fi
input=$tmp/input.txt
target=$((mb * 1024 * 1024))
: > "$input"
while [ "$(stat -c %s "$input")" -lt "$target" ]; do cat "$seed" >> "$input"; done
bytes=$(stat -c %s "$input")
lines=$(wc -l < "$input")

# Folds the input with one folder; prints "wall user sys maxrss_kib".
fold_timed() {
    local folder=$1 out=$2
    local run=("$folder")
    case "$folder" in *.pl) run=(perl "$folder") ;; esac
    /usr/bin/time -f '%e %U %S %M' -o "$tmp/time" "${run[@]}" "$input" > "$out"
    cat "$tmp/time"
}

# The rates, from wall time and from the folding process's CPU time (the
# machine may be busy).
report() {
    local name=$1 wall=$2 user=$3 sys=$4 rss=$5 folded=$6
    awk -v name="$name" -v w="$wall" -v u="$user" -v k="$sys" -v m="$rss" -v b="$bytes" -v l="$lines" \
        -v src="$source" -v f="$(wc -l < "$folded")" 'BEGIN {
        c = u + k; if (c <= 0) c = 1e-9; if (w <= 0) w = 1e-9
        printf "%s: input %s, %.1f MB, %d lines, %d folded stacks\n", name, src, b / 1048576, l, f
        printf "  wall %.2f s: %.0f lines/s, %.1f MB/s\n", w, l / w, b / 1048576 / w
        printf "  cpu  %.2f s: %.0f lines/s, %.1f MB/s\n", c, l / c, b / 1048576 / c
        printf "  peak memory (max RSS) %.1f MiB\n", m / 1024
    }'
}

if [ "$compare" -eq 0 ]; then
    read -r wall user sys rss <<< "$(fold_timed "$script" "$tmp/folded.txt")"
    report "$(basename "$script")" "$wall" "$user" "$sys" "$rss" "$tmp/folded.txt"
    exit 0
fi

read -r rwall ruser rsys rrss <<< "$(fold_timed "$reference" "$tmp/reference.txt")"
read -r nwall nuser nsys nrss <<< "$(fold_timed "$native" "$tmp/native.txt")"
report "reference $(basename "$reference")" "$rwall" "$ruser" "$rsys" "$rrss" "$tmp/reference.txt"
report "native $(basename "$native")" "$nwall" "$nuser" "$nsys" "$nrss" "$tmp/native.txt"
if ! cmp -s "$tmp/reference.txt" "$tmp/native.txt"; then
    echo "outputs differ: the native folder does not write what the reference writes" >&2
    diff "$tmp/reference.txt" "$tmp/native.txt" | head -20 >&2
    exit 1
fi
echo "outputs equal ($(wc -c < "$tmp/native.txt") bytes of folded stacks)"
awk -v rw="$rwall" -v ru="$ruser" -v rs="$rsys" -v nw="$nwall" -v nu="$nuser" -v ns="$nsys" 'BEGIN {
    rc = ru + rs; nc = nu + ns; if (nc <= 0) nc = 0.01; if (nw <= 0) nw = 0.01
    printf "ratio native/reference: %.1fx by CPU time, %.1fx by wall time\n", rc / nc, rw / nw
}'
