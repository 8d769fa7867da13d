#!/bin/bash
# welbrin's answers that end at once: help, version, typos and refused input.
# None of them may install, collect anything or create an output directory.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

help_first_line="  Usage: $welbrin [OPTIONS...] "
# try <help|typo|version|refuse> <arguments...>
try() {
    local expected=$1
    shift
    local args="$*"
    "$welbrin" "$@" >out.txt 2>err.txt
    local status=$?
    case $expected in
    help)
        [ $status -eq 0 ] || fail "$args: status $status, want 0"
        [ "$(sed -n 2p out.txt)" = "$help_first_line" ] || fail "$args: no help text"
        ;;
    typo)
        # The help follows one line naming the wrong word; status 1.
        [ $status -eq 1 ] || fail "$args: status $status, want 1"
        [ "$(sed -n 2p out.txt)" = "$help_first_line" ] || fail "$args: no help text"
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$args: want one line on stderr, got: $(cat err.txt)"
        grep -qE "^welbrin: (unrecognized option|option .* (requires an argument|takes no argument))" err.txt ||
            fail "$args: typo line: $(cat err.txt)"
        ;;
    version)
        [ $status -eq 0 ] || fail "$args: status $status, want 0"
        [ "$(cat out.txt)" = "Version: 5.2  Build Time: 20241213022434" ] || fail "$args: version line"
        ;;
    refuse)
        [ $status -eq 1 ] || fail "$args: status $status, want 1"
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$args: want one line on stderr, got: $(cat err.txt)"
        grep -q "^welbrin: invalid" err.txt || fail "$args: refusal line: $(cat err.txt)"
        [ -s out.txt ] && fail "$args: printed on stdout: $(head -3 out.txt)"
        ;;
    esac
    compgen -G "welbrin_*" >/dev/null && fail "$args: created an output directory"
    [ -e /tmp/WelbrinBin ] && fail "$args: installed the tools"
    [ -e pwned ] && fail "$args: text reached a shell"
    rm -rf welbrin_* pwned /tmp/WelbrinBin /tmp/async-profiler-3.0-linux-x64
}

try help -h
try help -h x
try help --help
try help foo
try typo -x
try typo --dry-run
try typo -t 7 -x -p 12
try typo -t
try typo -k ci -p
# Long options with a value refuse to go without one, as the short ones do.
try typo --times
try typo -t 1 --pid
try typo --cpu
try typo --outkeyword
try typo --log
try typo --version=1
try version -v
try version --version
try refuse -t abc
try refuse -t 0
try refuse -t -3
try refuse -t 99999999999
try refuse -t 86401
# Numbers are whole words: no leading part of one is taken.
try refuse -t 1.5
try refuse -t 1e9
try refuse -t 3abc
try refuse --times=3abc
try refuse --times 2s
try refuse -p abc
try refuse -p 1e3
try refuse -p 12abc
try refuse -p 0
try refuse -p -1
try refuse --pid 1.0
try refuse -c '0-3;touch pwned'
try refuse -c 3-1
try refuse -c 100000
try refuse -k '$(touch pwned)'
try refuse -k 'a b'
try refuse -k a/b
# A process that does not run: never existed, or ended and not reaped yet.
absent=999999
while [ -e /proc/$absent ]; do absent=$((absent - 1)); done
try refuse -t 1 -p $absent
zombie_parent=$(mktemp)
bash -c 'sleep 0 & echo $! >"$1"; exec sleep 30' bash "$zombie_parent" &
holder=$!
for _ in $(seq 50); do [ -s "$zombie_parent" ] && [ "$(awk '{print $3}' /proc/$(cat "$zombie_parent")/stat 2>/dev/null)" = Z ] && break; sleep 0.1; done
try refuse -t 1 -p "$(cat "$zombie_parent")"
kill $holder
wait $holder 2>/dev/null
rm -f "$zombie_parent"
# A working directory that is gone leaves nowhere to save: status 1, and no
# output directory in "/" instead.
mkdir "$work/gone"
cd "$work/gone"
rmdir "$work/gone"
ls -d /welbrin_* 2>/dev/null >"$work/root-before"
"$welbrin" -t 1 >"$work/out.txt" 2>&1
status=$?
cd "$work"
[ $status -eq 1 ] || fail "gone working directory: status $status, want 1"
grep -q 'ERROR : cannot tell the current directory' out.txt || fail "gone working directory: no error line"
grep -q 'Collect info saved' out.txt && fail "gone working directory: claims to have saved"
ls -d /welbrin_* 2>/dev/null | cmp -s - "$work/root-before" || fail "gone working directory: wrote into /"
finish
