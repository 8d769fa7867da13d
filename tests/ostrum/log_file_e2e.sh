#!/bin/bash
# Ostrum's log file /var/log/ostrum/o.log as someone else may have left it:
# never written through a link, a FIFO or a second name, never in a
# directory others can change; created private. Each case runs in a mount
# namespace of its own with a tmpfs over /var/log, so the machine's logs are
# not touched.
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000\n' >sim.txt

# what stands at the log file | whether Ostrum writes the log | refusal text
while IFS='|' read -r planted written reason; do
    timeout 60 unshare -m --propagation private bash -c '
        mount -t tmpfs tmpfs /var/log || exit 99
        echo precious >/var/log/victim
        case $1 in
        nothing) ;;
        link) mkdir /var/log/ostrum && ln -s /var/log/victim /var/log/ostrum/o.log ;;
        hardlink) mkdir /var/log/ostrum && ln /var/log/victim /var/log/ostrum/o.log ;;
        fifo) mkdir /var/log/ostrum && mkfifo /var/log/ostrum/o.log ;;
        foreign-dir) mkdir -m 0777 /var/log/ostrum && chown 65534 /var/log/ostrum ;;
        foreign-file) mkdir /var/log/ostrum && touch /var/log/ostrum/o.log && chown 65534 /var/log/ostrum/o.log ;;
        esac
        QUENDAR_SYSROOT=$2 QUENDAR_PMU_SIM=$3/sim.txt $4 "$5" -m bandwidth -t 1 -i 1 -l info \
            >"$3/out.txt" 2>"$3/err.txt"
        echo "status=$?" >"$3/result.txt"
        cat /var/log/victim >>"$3/result.txt"
        if [ -f /var/log/ostrum/o.log ] && [ ! -L /var/log/ostrum/o.log ]; then
            stat -c "mode=%a lines=" /var/log/ostrum/o.log | tr -d "\n" >>"$3/result.txt"
            grep -c "perf open cpus" /var/log/ostrum/o.log >>"$3/result.txt"
            stat -c "dirmode=%a" /var/log/ostrum >>"$3/result.txt"
        fi' _ "$planted" "$MACHINES/q60-2s" "$SCRATCH" "$EMU" "$OSTRUM"
    STATUS=$?
    RESULT=$(cat result.txt 2>/dev/null)
    ERR=$(cat err.txt)
    [ "$STATUS" -ne 99 ] || fail "$planted: could not mount the test's /var/log"
    [ "$STATUS" -ne 124 ] || fail "$planted: the run hung"
    expect_in "$RESULT" "status=0" "$planted: the run itself succeeds"
    expect_in "$RESULT" "precious" "$planted: the other file keeps its content"
    [ "$(grep -c . <<<"$RESULT")" -le 4 ] || fail "$planted: nothing appended to the other file: $RESULT"
    if [ "$written" = yes ]; then
        expect_in "$RESULT" "mode=600 lines=" "$planted: log file private"
        expect_not_in "$RESULT" "lines=0" "$planted: log lines written"
        expect_in "$RESULT" "dirmode=750" "$planted: log directory private"
        expect_not_in "$ERR" "log file" "$planted: no refusal"
    else
        [ "$(grep -c 'log file /var/log/ostrum/o.log not written' err.txt)" -eq 1 ] ||
            fail "$planted: one line saying the log is not written: $ERR"
        expect_in "$ERR" "$reason" "$planted: reason"
    fi
done <<'CASES'
nothing|yes|
link|no|a symbolic link stands at its name
hardlink|no|it is not a plain file of our own
fifo|no|a FIFO stands at its name
foreign-dir|no|its directory can be changed by other users
foreign-file|no|it is not a plain file of our own
CASES

finish
