#!/bin/bash
# A measured process that chose a hostile name and hostile arguments: escape
# sequences (a window-title change, a screen clear, a cursor-up-and-erase),
# a C1 next-line, bytes that are not UTF-8 and an encoded report forged in
# the report codec's bytes. Measured with -p (its command line) and by thread
# id (its name), at -l debug: nothing of it reaches the terminal (standard
# output and error) or the log file raw, the process line shows it visibly,
# and ostrum-decode prints no forged report line. Each run has a mount
# namespace of its own with a tmpfs over /var/log, so the machine's log is
# not touched and the test reads only its own log lines.
checker=$(cd "$(dirname "$0")/../support" && pwd)/printable_check.py
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000\n' >sim.txt

# The forged report: lines that would follow the process line once decoded.
forged=$(python3 -c 'import sys; sys.stdout.buffer.write(bytes((b - 3) % 256 for b in b"\nFORGED | 999999.00 MB/s |\n"))')
hostile=$'\e]0;owned\a \e[2J\e[H \e[1A\e[2K \xc2\x85 \xff\xfe end'

# The attacker's process, run as nobody: its main thread and a second one
# take the hostile name; it says its ids once both have.
as_nobody=()
[ "$(id -u)" -eq 0 ] && [ -x /usr/bin/python3 ] && as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
python=python3
[ ${#as_nobody[@]} -gt 0 ] && python=/usr/bin/python3
(cd / && exec "${as_nobody[@]}" "$python" -c '
import os, sys, threading, time
name = b"\x1b]0;X\x07\x1b[2J\xc2\x85\xff"
open("/proc/self/comm", "wb").write(name)
def worker():
    tid = threading.get_native_id()
    open("/proc/self/task/%d/comm" % tid, "wb").write(name)
    print(os.getpid(), tid, flush=True)
    time.sleep(120)
threading.Thread(target=worker, daemon=True).start()
time.sleep(120)
' "$hostile" "$forged" >"$SCRATCH/ids") &
attacker=$!
trap 'kill $attacker 2>/dev/null; rm -rf "$SCRATCH"' EXIT
for _ in $(seq 1 100); do
    [ -s "$SCRATCH/ids" ] && break
    sleep 0.1
done
read -r pid tid <"$SCRATCH/ids" || { fail "the hostile process did not start"; finish; }
[ ${#as_nobody[@]} -eq 0 ] || [ "$(stat -c %u "/proc/$pid")" -eq 65534 ] || fail "the hostile process is not nobody's"

printable_check() {
    python3 "$checker" --report-codec "$@"
}

# what | -p id | what the process line must show
while IFS='|' read -r what id shown; do
    id=${id//PID/$pid}
    id=${id//TID/$tid}
    rm -rf logs perf_results out.txt err.txt
    mkdir logs
    timeout 60 unshare -m --propagation private bash -c '
        mount -t tmpfs tmpfs /var/log || exit 99
        QUENDAR_SYSROOT=$1 QUENDAR_PMU_SIM=$2/sim.txt $3 "$4" -m bandwidth -t 1 -i 1 -c 0-1 -p "$5" -l debug \
            >"$2/out.txt" 2>"$2/err.txt"
        status=$?
        cp -r /var/log/. "$2/logs/"
        exit $status' _ "$MACHINES/q60-2s" "$SCRATCH" "$EMU" "$OSTRUM" "$id"
    STATUS=$?
    ERR=$(cat err.txt)
    [ "$STATUS" -ne 99 ] || { fail "$what: could not mount the test's /var/log"; continue; }
    expect_status 0 "$what: the run itself succeeds"
    file=$(tail -n 1 out.txt)
    file=${file#Print info is saved to }
    [ -f "$file" ] || { fail "$what: no results file ($file)"; continue; }
    [ -s logs/ostrum/o.log ] || fail "$what: nothing logged"
    printable_check out.txt err.txt logs/ostrum/o.log "$file" || fail "$what: raw bytes reach the terminal or a file"
    line=$(grep -a '^process: ' out.txt)
    expect_in "$line" "$shown" "$what: the process line on the terminal shows the text visibly"
    [ "${line#process: }" = "$(grep -a '^process:' "$file" | cut -c9-)" ] ||
        fail "$what: the results file's process line differs from the terminal's"
    for source in out.txt "$file"; do
        decoded=$($EMU "$OSTRUM_DECODE" "$source")
        grep -q '^FORGED' <<<"$decoded" && fail "$what: ostrum-decode prints the forged line from $source"
        expect_in "$decoded" "L1 Cache  BW :" "$what: ostrum-decode still restores the report of $source"
    done
done <<'CASES'
command line|PID|\x0a \x1b]0;owned\x07 \x1b[2J\x1b[H \x1b[1A\x1b[2K \u0085 \xff\xfe end \x07C
thread name|TID|\x1b]0;X\x07\x1b[2J\u0085\xff
CASES
finish
