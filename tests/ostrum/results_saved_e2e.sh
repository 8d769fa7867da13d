#!/bin/bash
# The results file: a run whose file cannot be written says so and claims
# nothing; a results directory that someone else planted is never used.
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000000\n' >sim.txt

# A full filesystem as the working directory, in a mount namespace of the
# test's own, so the small tmpfs goes with it whatever happens.
unshare -m --propagation private bash -c '
    mkdir full && mount -t tmpfs -o size=64k tmpfs full || exit 99
    dd if=/dev/zero of=full/fill bs=4k count=64 2>/dev/null
    cd full || exit 99
    QUENDAR_SYSROOT=$1 QUENDAR_PMU_SIM=$2/sim.txt $3 "$4" -m bandwidth -t 3 -i 1 >"$2/out.txt" 2>"$2/err.txt"
    status=$?
    find . ! -name fill ! -name . >"$2/left.txt"
    exit $status' _ "$MACHINES/q60-2s" "$SCRATCH" "$EMU" "$OSTRUM"
STATUS=$?
ERR=$(cat err.txt)
[ "$STATUS" -ne 99 ] || fail "could not set up the full filesystem"
expect_status 3 "full filesystem"
last=$(tail -n 1 out.txt)
expect_in "$last" "write file $SCRATCH/full/perf_results/" "the last line names the file"
expect_in "$last" "No space left on device" "the last line gives the reason"
[ "$(grep -c 'write file' out.txt)" -eq 1 ] || fail "the failure is said once"
expect_not_in "$(cat out.txt)" "Print info is saved to" "nothing claimed saved"
expect_not_in "$(cat out.txt)" " 2 Times" "the run stops at the failed write"
[ ! -s left.txt ] || fail "nothing half-written left: $(cat left.txt)"

# perf_results planted by another user in a directory everyone may write:
# refused, and nothing is created through it.
# what stands at perf_results | the reason given
while IFS='|' read -r planted reason; do
    rm -rf shared victim
    mkdir -m 0777 shared victim
    case "$planted" in
    link) ln -s "$SCRATCH/victim" shared/perf_results ;;
    foreign) mkdir -m 0777 shared/perf_results && chown 65534:65534 shared/perf_results ;;
    esac
    chown -h 65534:65534 shared/perf_results
    (cd shared && QUENDAR_SYSROOT=$MACHINES/q60-2s QUENDAR_PMU_SIM=$SCRATCH/sim.txt $EMU "$OSTRUM" -m bandwidth \
        -t 1 -i 1 >"$SCRATCH/out.txt" 2>"$SCRATCH/err.txt")
    STATUS=$?
    ERR=$(cat err.txt)
    expect_status 1 "planted $planted"
    expect_in "$ERR" "$reason" "planted $planted: reason"
    expect_not_in "$(cat out.txt)" " Times" "planted $planted: nothing measured"
    [ -z "$(ls -A victim)" ] || fail "planted $planted: nothing created through the link"
    [ "$planted" != foreign ] || [ -z "$(ls -A shared/perf_results)" ] || fail "nothing created in a foreign directory"
done <<'CASES'
link|it is not a directory (a link or a file stands there)
foreign|it belongs to another user or others can write to it
CASES

finish
