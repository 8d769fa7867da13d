#!/bin/bash
# SIGTERM and SIGINT stop a run at once and in order: no process of the run
# survives it, its working directories go, one line names the files cut
# short, the files finished before stay, and the status is the signal's
# number.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# interrupt <signal> <number> <line after which to send it> <file cut short> <file finished before>
interrupt() {
    local signal=$1 number=$2 moment=$3 cut=$4 kept=$5
    local work="$scratch/$signal" mark="WELBRIN_E2E_RUN=$signal-$$-$RANDOM"
    echo "case: $signal after '$moment'"
    mkdir -p "$work"
    cd "$work" || return
    env "$mark" "$welbrin" -t 3 >out.txt 2>&1 &
    local pid=$!
    local waited=0
    until grep -q "$moment" out.txt; do
        sleep 0.2
        waited=$((waited + 1))
        if [ $waited -gt 300 ] || ! kill -0 $pid 2>/dev/null; then
            fail "$signal: never reached '$moment'"
            kill -KILL $pid 2>/dev/null
            wait $pid
            return
        fi
    done
    # Let the commands of that moment start.
    sleep 1
    kill -"$signal" $pid
    local limit=0
    while kill -0 $pid 2>/dev/null && [ $limit -lt 300 ]; do sleep 0.1; limit=$((limit + 1)); done
    if kill -0 $pid 2>/dev/null; then
        fail "$signal: welbrin still runs 30 s after the signal"
        kill -KILL $pid
    fi
    wait $pid
    local status=$?
    [ $status -eq "$number" ] || fail "$signal: status $status, want $number"
    local survivors
    survivors=$(processes_marked "$mark")
    [ -z "$survivors" ] || fail "$signal: processes of the run survive: $survivors"
    [ -n "$survivors" ] && for p in $(echo "$survivors" | awk '{print $1}'); do kill -KILL "$p" 2>/dev/null; done

    local lines
    lines=$(grep -c "ERROR : Interrupted by signal $number, collection stopped; incomplete files in " out.txt)
    [ "$lines" -eq 1 ] || fail "$signal: want one interruption line, got $lines: $(tail -n 3 out.txt)"
    tail -n 1 out.txt | grep -q "Interrupted by signal $number" || fail "$signal: the interruption line is not the last"
    local named
    named=$(sed -n 's/.*incomplete files in [^:]*: //p' out.txt)
    case ", $named," in *", $cut,"*) ;; *) fail "$signal: $cut not named incomplete: $named" ;; esac
    [ -n "$kept" ] && case ", $named," in *", $kept,"*) fail "$signal: finished $kept named incomplete" ;; esac
    grep -q 'Collect info saved' out.txt && fail "$signal: claims the collection was saved"
    local dir
    dir=$(compgen -G "$work/welbrin_*")
    [ -z "$kept" ] || [ -s "$dir/$kept" ] || fail "$signal: $kept, finished before the signal, is gone"
    grep "Interrupted by signal" out.txt | cut -c 26-
    compgen -G "/tmp/welbrin_*" >/dev/null && fail "$signal: working directories left: $(ls -d /tmp/welbrin_*)"
    cd "$scratch" || return
}

# signal  number  moment                                    cut short                 finished before
interrupt TERM 15 "Perf with -g record On-CPU info"          perfg_On-CPU_record.txt  pidstat.txt
interrupt INT  2  "Begin perf stat collecting"               pidstat.txt              ""

# A reader of the terminal lines that goes away stops the run as SIGTERM
# does: status 13 (SIGPIPE), no process and no working directory left.
echo "case: the reader goes away (welbrin | head -1)"
mkdir -p "$scratch/pipe" && cd "$scratch/pipe" || exit 1
mark="WELBRIN_E2E_RUN=pipe-$$-$RANDOM"
env "$mark" "$welbrin" -t 2 2>err.txt | head -n 1 >first.txt
status=${PIPESTATUS[0]}
[ "$status" -eq 13 ] || fail "pipe: status $status, want 13"
[ -s first.txt ] || fail "pipe: head read nothing"
survivors=$(processes_marked "$mark")
[ -z "$survivors" ] || fail "pipe: processes of the run survive: $survivors"
compgen -G "/tmp/welbrin_*" >/dev/null && fail "pipe: working directories left: $(ls -d /tmp/welbrin_*)"

# Too few open files allowed: one ERROR line and status 1 before anything is
# installed or collected, nothing left in /tmp.
echo "case: ulimit -n 12"
mkdir -p "$scratch/nofile" && cd "$scratch/nofile" || exit 1
rm -rf /tmp/WelbrinBin /tmp/async-profiler-3.0-linux-x64
(ulimit -n 12 && exec "$welbrin" -t 1) >out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || fail "nofile: status $status, want 1"
[ "$(grep -c 'ERROR' out.txt)" -eq 1 ] || fail "nofile: want one ERROR line: $(cat out.txt)"
tail -n 1 out.txt | grep -q 'ERROR : too few open files allowed: the limit (ulimit -n) is 12, a run on this machine needs at least' ||
    fail "nofile: last line: $(tail -n 1 out.txt)"
grep -q 'Collect info saved' out.txt && fail "nofile: claims to have saved"
left=$(ls -A /tmp | grep -vxF "$(basename "$scratch")")
[ -z "$left" ] || fail "nofile: left in /tmp: $left"
compgen -G "welbrin_*" >/dev/null && fail "nofile: created an output directory"
cd "$scratch" || exit 1
finish
