# Shared by the end-to-end scripts of Ostrum (sourced, not run).
#
# Each script runs in its own scratch directory (results land in the current
# directory) and uses:
#   OSTRUM, OSTRUM_DECODE   the built programs (set by CTest)
#   QUENDAR_EMULATOR        runs target binaries of a cross build (may be empty)
#   QUENDAR_FIXTURES        the fixture tree
set -u

: "${OSTRUM:?}" "${OSTRUM_DECODE:?}" "${QUENDAR_FIXTURES:?}"
EMU=${QUENDAR_EMULATOR:-}
MACHINES=$QUENDAR_FIXTURES/machines

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/ostrum-e2e-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH" || exit 1

FAILURES=0
fail() {
    echo "FAIL: $*" >&2
    FAILURES=$((FAILURES + 1))
}
finish() {
    if [ "$FAILURES" -ne 0 ]; then
        echo "$FAILURES check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}

# ostrum MACHINE SIMFILE ARGS...: runs Ostrum on a fixture machine with a
# simulated PMU (SIMFILE may be empty for none); sets OUT, ERR, STATUS.
ostrum() {
    local machine=$1 sim=$2
    shift 2
    QUENDAR_SYSROOT=$MACHINES/$machine QUENDAR_PMU_SIM=$sim $EMU "$OSTRUM" "$@" >out.txt 2>err.txt
    STATUS=$?
    OUT=$(cat out.txt)
    ERR=$(cat err.txt)
}

decode() {
    $EMU "$OSTRUM_DECODE" "$@"
}

expect_status() {
    [ "$STATUS" -eq "$1" ] || fail "$2: status $STATUS, expected $1 (stderr: $ERR)"
}
expect_in() {  # TEXT NEEDLE WHAT
    case "$1" in *"$2"*) ;; *) fail "$3: '$2' not found" ;; esac
}
expect_not_in() {
    case "$1" in *"$2"*) fail "$3: '$2' found" ;; *) ;; esac
}

# run_ostrum <machine> <sim rules text> <ostrum args...>: runs in a fresh
# directory; leaves the decoded terminal output in $out, its status in
# $status, standard error in $err and the run directory in $rundir.
run_ostrum() {
    local machine=$1 rules=$2
    shift 2
    rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
    printf '%s\n' "$rules" > "$rundir/pmu-sim.txt"
    (cd "$rundir" && QUENDAR_SYSROOT="$QUENDAR_FIXTURES/machines/$machine" \
        QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" $EMU "$OSTRUM" "$@" > "$rundir/stdout" 2> "$rundir/stderr")
    status=$?
    $EMU "$OSTRUM_DECODE" "$rundir/stdout" > "$rundir/decoded"
    out=$(cat "$rundir/decoded")
    err=$(cat "$rundir/stderr")
}

# cells <text> <label>: the cells of the first line starting with label,
# trimmed and joined by ";" (the label itself left out).
cells() {
    awk -v label="$2" '
        index($0, label) == 1 {
            rest = substr($0, length(label) + 1)
            n = split(rest, parts, "|")
            line = ""
            for (i = 1; i <= n; i++) {
                cell = parts[i]
                gsub(/^ +| +$/, "", cell)
                line = line (i > 1 ? ";" : "") cell
            }
            print line
            exit
        }' <<< "$1"
}

# expect_cells <text> <label> <expected>: the cells before the last
# `skip` ones (default 0) are compared.
expect_cells() {
    local text=$1 label=$2 expected=$3 skip=${4:-0}
    local got
    got=$(cells "$text" "$label")
    if [ "$skip" -gt 0 ]; then
        got=$(awk -F';' -v skip="$skip" '{ line = ""; for (i = 1; i <= NF - skip; i++) line = line (i > 1 ? ";" : "") $i; print line }' <<< "$got")
    fi
    [ "$got" = "$expected" ] || fail "$label: expected '$expected', got '$got'"
}
