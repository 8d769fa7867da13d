#!/usr/bin/env bash
# The systemd units and the log rotation that the packages install, as
# systemd and logrotate read them. systemd does not run as PID 1 here, so
# the units are verified offline, in a root of the test's own that holds
# them where the packages put them, systemd's own units beside them and
# stand-ins at the programs' paths (verify checks that each one exists);
# the rotation runs for real on copies whose paths lead into the test's
# directory, with a state file of its own.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
src=$QUENDAR_SOURCE_DIR
for program in systemd-analyze logrotate; do
    command -v "$program" >/dev/null || { fail "$program is not installed (scripts/install-deps.sh installs it)"; finish; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quendar-units.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# --- systemd
units=(quendar-ostrum-watch.service quendar-brevane-report.service quendar-brevane-report.timer)
root=$work/root
unitdir=$root/usr/lib/systemd/system
mkdir -p "$root/usr/lib/systemd" "$root/usr/sbin" "$root/usr/bin"
ln -s usr/lib "$root/lib"
ln -s usr/bin "$root/bin"
cp -r /usr/lib/systemd/system "$root/usr/lib/systemd/"
for unit in "${units[@]}"; do cp "$src/deploy/systemd/$unit" "$unitdir/"; done
for program in usr/sbin/ostrum usr/sbin/brevane usr/bin/mkdir; do
    printf '#!/bin/sh\nexit 0\n' >"$root/$program"
    chmod 0755 "$root/$program"
done
# The man pages the units name as their documentation, where man finds them.
for page in ostrum.8 brevane.8; do
    mkdir -p "$work/man/man${page##*.}"
    cp "$src/doc/man/$page" "$work/man/man${page##*.}/"
done
# verify <unit>: what systemd-analyze verify says of it (nothing when all is well).
verify() { MANPATH=$work/man systemd-analyze verify --root="$root" "$unitdir/$1" 2>&1; }
for unit in "${units[@]}"; do
    said=$(verify "$unit")
    check "$unit: systemd-analyze verify finds nothing${said:+: $said}" [ -z "$said" ]
done

# What verify is relied on to see: a program that is not there, a key that
# means nothing. Each on a copy, put back afterwards.
mv "$root/usr/sbin/ostrum" "$work/ostrum"
said=$(verify quendar-ostrum-watch.service)
check "verify sees a missing program (${said%%$'\n'*})" grep -q "/usr/sbin/ostrum" <<<"$said"
mv "$work/ostrum" "$root/usr/sbin/ostrum"
cp "$unitdir/quendar-brevane-report.timer" "$work/timer"
sed -i 's/^OnCalendar=/OnCalender=/' "$unitdir/quendar-brevane-report.timer"
said=$(verify quendar-brevane-report.timer)
check "verify sees a misspelt key (${said%%$'\n'*})" grep -q "OnCalender" <<<"$said"
cp "$work/timer" "$unitdir/quendar-brevane-report.timer"

# Each unit's defaults file reads as an environment file: assignments and
# comments only, its variable the one ExecStart uses.
for row in "quendar-ostrum-watch.service quendar-ostrum-watch OSTRUM_WATCH_OPTIONS" \
    "quendar-brevane-report.service quendar-brevane-report BREVANE_REPORT_OPTIONS"; do
    read -r unit defaults variable <<<"$row"
    file=$src/deploy/default/$defaults
    check "$unit reads /etc/default/$defaults" grep -qx "EnvironmentFile=-/etc/default/$defaults" "$unitdir/$unit"
    check "$unit passes \$$variable on" grep -q "^ExecStart=.* \$$variable " "$unitdir/$unit"
    check "$defaults sets $variable, and holds nothing but comments and assignments" \
        sh -c '! grep -vqE "^(#.*|[A-Z_]+=\"[^\"]*\"|)$" "$1" && grep -q "^$2=" "$1"' sh "$file" "$variable"
done

# --- logrotate
confs=(quendar-ostrum quendar-welbrin quendar-brevane)
for conf in "${confs[@]}"; do
    said=$(logrotate -d -s "$work/state-debug" "$src/deploy/logrotate/$conf" 2>&1 | grep -iE "error|warning" |
        grep -v "in debug mode does nothing")
    check "logrotate -d $conf: no error or warning${said:+: $said}" [ -z "$said" ]
done

# Real rotations on copies pointing into the test's directory: the logs'
# owners open them anew for every line, so a rotated log is gone from its
# name (nocreate); Ostrum's results files are held open, so they are cut in
# place and what is written next lands at their start.
scratch=$work/scratch
mkdir -p "$scratch/log/ostrum" "$scratch/lib/quendar-ostrum-watch/perf_results/run1"
for conf in "${confs[@]}"; do
    sed -e "s,/var/log/,$scratch/log/,g" -e "s,/var/lib/,$scratch/lib/,g" "$src/deploy/logrotate/$conf" >"$work/$conf"
done
echo "first week" >"$scratch/log/ostrum/o.log"
echo "welbrin line" >"$scratch/log/welbrin5.log"
echo "brevane line" >"$scratch/log/brevanes.log"
results=$scratch/lib/quendar-ostrum-watch/perf_results/run1/perf_info.txt
echo "period 0" >"$results"
exec 3>>"$results"
inode=$(stat -c %i "$results")
rotate() { logrotate -f -s "$work/state" "${confs[@]/#/$work/}" >"$work/rotate.log" 2>&1; }
check "logrotate -f rotates every log$(rotate || echo ": $(cat "$work/rotate.log")")" [ -s "$scratch/log/ostrum/o.log.1" ]
check "the rotated Ostrum log holds what was written" grep -qx "first week" "$scratch/log/ostrum/o.log.1"
check "no new Ostrum log is made for it (ostrum makes its own)" [ ! -e "$scratch/log/ostrum/o.log" ]
check "Welbrin's log is rotated" [ -s "$scratch/log/welbrin5.log.1" -a ! -e "$scratch/log/welbrin5.log" ]
check "Brevane's log is rotated" [ -s "$scratch/log/brevanes.log.1" -a ! -e "$scratch/log/brevanes.log" ]
check "the results file stays in place (inode $inode), emptied" \
    [ "$(stat -c %i "$results")" = "$inode" -a ! -s "$results" ]
echo "period 1" >&3
check "the writer's next period starts the cut file" [ "$(cat "$results")" = "period 1" ]
check "the results file's copy holds the periods before" grep -qx "period 0" "$results.1"
exec 3>&-
echo "second week" >"$scratch/log/ostrum/o.log"
rotate
check "a second rotation compresses the first (o.log.2.gz) and keeps the newest plain" \
    sh -c '[ "$(gunzip -c "$1.2.gz")" = "first week" ] && [ "$(cat "$1.1")" = "second week" ]' sh "$scratch/log/ostrum/o.log"
check "rotated logs are not taken for logs again" [ -z "$(find "$scratch/log" -name '*.1.1*' -o -name '*.gz.*')" ]

finish
