#!/bin/bash
# welbrin-report run by root on directories someone else named: escape
# sequences, a C1 next-line and bytes that are not UTF-8 in the names reach
# neither standard output (the page's path) nor standard error (a refusal)
# raw; the work itself is done as before.
#   e2e-report-names.sh <welbrin-report>
set -u
report=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/report/fixtures
source "$here/e2e-lib.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

hostile=$'run \e]0;owned\a \e[2J\e[H \e[1A\e[2K \xc2\x85 \xff end'
shown='run \x1b]0;owned\x07 \x1b[2J\x1b[H \x1b[1A\x1b[2K \u0085 \xff end'
mkdir "$hostile"
for name in system_cpu_load memory_load disk_iostat network_sar numastat pidstat; do
    cp "$fixtures/run-$name.txt" "$hostile/$name.txt"
done
cp "$fixtures/run-perf_stat.txt" "$hostile/perf_stat.txt"
cp "$fixtures/run-welbrin_run.json" "$hostile/welbrin_run.json"

# what | expected status | arguments (a tab between them; H is the hostile name)
while IFS='|' read -r what want args; do
    IFS=$'\t' read -r -a words <<<"$args"
    words=("${words[@]//H/$hostile}")
    "$report" "${words[@]}" >out.txt 2>err.txt
    status=$?
    [ "$status" -eq "$want" ] || fail "$what: status $status, want $want: $(cat err.txt)"
    python3 "$here/../support/printable_check.py" out.txt err.txt || fail "$what: raw bytes on the terminal"
    if [ "$want" -eq 0 ]; then
        grep -qF "$shown" out.txt || fail "$what: the path is not shown visibly: $(cat out.txt)"
    else
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$what: want one line on stderr, got: $(cat err.txt)"
        grep -qF "$shown" err.txt || fail "$what: the name is not shown visibly: $(cat err.txt)"
    fi
done <<'CASES'
page of the run|0|H
missing directory|1|H/missing
compare into a missing directory|1|--compare	H	H	-o	H/missing/compare.html
CASES
[ -s "$hostile/report.html" ] || fail "the run's page was not written"
finish
