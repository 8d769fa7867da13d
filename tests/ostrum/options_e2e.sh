#!/bin/bash
# Options that would measure nothing or count twice: refused before anything
# is measured or created, or counted once.
. "$(dirname "$0")/e2e-lib.sh"

printf '* * 1000000\n' >sim.txt
deep=$(printf '%.0s(' $(seq 1 30000))$(printf '%.0s)' $(seq 1 30000))
long=$(printf '%.0sk' $(seq 1 300))

# machine | words | text of the one line on standard error
while IFS='|' read -r machine words reason; do
    eval "set -- $words"
    ostrum "$machine" "$PWD/sim.txt" -t 1 -i 1 "$@"
    what="$machine: $words"
    expect_status 1 "$what"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "$what: one line: $(head -c 300 err.txt)"
    expect_in "$ERR" "$reason" "$what"
    [ ! -e perf_results ] || fail "$what: nothing created"
    rm -rf perf_results
done <<'CASES'
q60-2s|-m bogus|invalid -m value 'bogus': expected all, bandwidth, cache-miss, access, prefetch or topdown
q60b-1s|-m prefetch|invalid -m value 'prefetch': expected all, bandwidth, cache-miss, access or topdown
q50|-m topdown|invalid -m value 'topdown': expected all, bandwidth or cache-miss
q50|-m access|invalid -m value 'access': expected all, bandwidth or cache-miss
q60-2s|-m bandwidth -K IO|-K needs -p or -e
q60-2s|-m bandwidth -K IO -p -1|-K needs -p or -e
q60-2s|-m bandwidth -d ''|invalid -d value: expected the path of a directory
q60-2s|-m bandwidth -s bogus|invalid -s value 'bogus': expected all, user, kernel or hypervisor
q60-128|-m bandwidth -c 500|invalid -c value '500': this machine has CPUs 0-127 only
q60-128|-m bandwidth -c 0-3,128|this machine has CPUs 0-127 only
q60-2s|-m bandwidth -c 93|invalid -c value '93': every CPU listed is offline (online: 0-92,94)
q60-2s|-m bandwidth -c 95 -e /bin/sleep 5|every CPU listed is offline
q60-2s|-m bandwidth -K "$deep"|nested at most 16 deep
q60-2s|-m bandwidth -k "$long"|invalid -k value 'kkkk
CASES
pgrep -f '^/bin/sleep 5' >/dev/null && fail "no workload started for a refused -c"

# "all" measures the reports the model has and no other. A Q50 counts no
# access events and has no top-down model (this machine has no uncore
# devices either, which only the bandwidth report says): "all" says no more
# about empty counts than "bandwidth" alone, and its data file lists the two
# modes measured.
rm -rf perf_results
ostrum q50 "$PWD/sim.txt" -m bandwidth -t 1 -i 1
expect_status 0 "Q50 bandwidth"
alone=$(grep -c "perf count is empty" err.txt)
rm -rf perf_results
ostrum q50 "$PWD/sim.txt" -m all -t 1 -i 1
expect_status 0 "Q50 all"
[ "$(grep -c "perf count is empty" err.txt)" -eq "$alone" ] ||
    fail "Q50 all: $(grep -c "perf count is empty" err.txt) lines 'perf count is empty', bandwidth alone $alone"
expect_in "$(decode out.txt)" "Cache and TLB Miss Ratio" "Q50 all: the miss ratios"
expect_not_in "$(decode out.txt)" "Cache and DDR Hit Ratio" "Q50 all: no access report"
modes=$(python3 -c 'import json, sys; print(",".join(json.load(open(sys.argv[1]))["options"]["modes"]))' \
    perf_results/*/perf_info.json)
[ "$modes" = "bandwidth,cache-miss" ] || fail "Q50 all: modes measured '$modes'"
rm -rf perf_results

# An offline CPU among online ones is dropped silently, the rest measured.
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 1 -i 1 -c 92-93
expect_status 0 "offline CPU dropped"
expect_in "$(decode out.txt)" "L1 Cache  BW :" "the online CPU is measured"

# A CPU listed four times counts once: the total is the die's and that of
# the CPU listed once.
l1_total() {
    decode out.txt | grep -m1 '^L1 Cache  BW :' | awk -F'|' '{print $NF}' | tr -d ' '
}
l1_die0() {
    decode out.txt | grep -m1 '^L1 Cache  BW :' | sed 's/^L1 Cache  BW ://' | awk -F'|' '{print $1}' | tr -d ' '
}
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 1 -i 1 -c 0
expect_status 0 "-c 0"
once=$(l1_total)
ostrum q60-2s "$PWD/sim.txt" -m bandwidth -t 1 -i 1 -c 0,0,0,0
expect_status 0 "-c 0,0,0,0"
[ "$(l1_total)" = "$once" ] || fail "-c 0,0,0,0 total $(l1_total), -c 0 total $once"
[ "$(l1_total)" = "$(l1_die0)MB/s" ] || fail "total $(l1_total) is die 0's $(l1_die0)"

# Run from a directory that was removed: nothing is measured, nothing is
# written anywhere else (the root directory included).
root_had=$([ -e /perf_results ] && echo yes)
mkdir gone
(
    cd gone && rmdir ../gone &&
        QUENDAR_SYSROOT=$MACHINES/q60-2s QUENDAR_PMU_SIM=$SCRATCH/sim.txt $EMU "$OSTRUM" -m bandwidth -t 1 -i 1 \
            >"$SCRATCH/out.txt" 2>"$SCRATCH/err.txt"
)
STATUS=$?
ERR=$(cat err.txt)
expect_status 1 "removed working directory"
expect_in "$ERR" "cannot create the results directory: the current directory no longer exists" "reason named"
expect_not_in "$(cat out.txt)" "Print info is saved to" "no results claimed"
if [ -z "$root_had" ] && [ -e /perf_results ]; then
    fail "results written under /perf_results"
    rm -rf /perf_results
fi

finish
