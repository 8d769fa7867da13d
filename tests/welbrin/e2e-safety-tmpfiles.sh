#!/bin/bash
# Fixed names in /tmp that another user prepares for root: numastat's former
# snapshot files as links to a file of root's and as a FIFO, and links at the
# names the next output directories will have when root works in /tmp. Root
# must not write through any of them, must not hang, and numastat.txt must
# still hold the before, after and diff sections, its header naming the run's
# private files.
set -u
welbrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/e2e-hostile-lib.sh"
hostile_enter "$0" "$@"

# 1. numastat's names: a link to a file of root's, a FIFO, a link into the
#    attacker's place (where root would create a file for them).
printf 'precious\n' >/tmp/victim
as_attacker ln -s /tmp/victim /tmp/numastatInfo1.txt
as_attacker mkfifo -m 0666 /tmp/numastatInfo2.txt
as_attacker ln -s "$atk/made-by-root" /tmp/numastatInfo_diff.txt
mkdir /tmp/run && cd /tmp/run || exit 1
run_bounded 90 "$welbrin" -t 1 -k numa >out 2>&1
status=$?
[ $status -eq 124 ] && fail "the run hung"
[ $status -eq 0 ] || fail "status $status"
[ "$(cat /tmp/victim)" = precious ] || fail "root wrote through the link into its own file"
[ -e "$atk/made-by-root" ] && fail "root created a file where the attacker's link pointed"
[ -L /tmp/numastatInfo1.txt ] && [ -p /tmp/numastatInfo2.txt ] && [ -L /tmp/numastatInfo_diff.txt ] ||
    fail "the planted names were touched"
dir=$(closing_dir out)
if [ -n "$dir" ] && [ -f "$dir/numastat.txt" ]; then
    numa=$dir/numastat.txt
    # The command (its header) names the run's private files only.
    for name in numastatInfo1.txt numastatInfo2.txt numastatInfo_diff.txt; do
        grep -q "'/tmp/welbrin_[A-Za-z0-9]\{6\}/numastat_[A-Za-z0-9]\{6\}/$name'" "$numa" || fail "header does not name the private $name"
    done
    grep -q '/tmp/numastatInfo' "$numa" && fail "header still names a fixed file in /tmp"
    [ "$(grep -cxE -- '------------ numastat (before|after): ------------' "$numa")" -eq 2 ] || fail "numastat snapshots"
    grep -q 'Node 0' "$numa" || fail "no numastat figures"
    last=$(grep -nx -- '------------ [a-z :]*------------' "$numa" | tail -n 1)
    [ "${last#*:}" = "------------ diff ------------" ] || fail "numastat.txt does not end with the diff section"
else
    fail "no numastat.txt"
fi
ls -d /tmp/welbrin_*/numastat_* >/dev/null 2>&1 && fail "the private numastat directory was left behind"

# 2. Root working in /tmp: links at the output directory's names of the next
#    minute lead into the attacker's place. The run must refuse with one line
#    and status 1, writing nothing there.
as_attacker mkdir "$atk/results"
host=$(uname -n | tr -cd 'A-Za-z0-9._-')
now=$(date +%s)
for second in $(seq 0 60); do
    as_attacker ln -s "$atk/results" "/tmp/welbrin_${host}_$(date -d "@$((now + second))" +%Y%m%d_%H%M%S)_mine"
done
cd /tmp || exit 1
run_bounded 90 "$welbrin" -t 1 -k mine >/tmp/run/out2 2>&1
status=$?
[ $status -eq 1 ] || fail "a link as output directory: status $status, not 1"
[ -z "$(ls -A "$atk/results")" ] || fail "root wrote into the attacker's directory: $(ls "$atk/results" | head -n 3)"
grep -q 'ERROR : refusing the output directory /tmp/welbrin_.*_mine' /tmp/run/out2 ||
    fail "no line saying which output directory was refused"
finish
