#!/usr/bin/env bash
# The driver's unit test as a machine that never ran Welbrin sees it: alone on
# an empty /tmp (no carried tools installed), then while another Welbrin run
# installs the carried tools beside it.
# Usage: e2e-driver-fresh-tmp.sh <welbrin_driver_test> <welbrin>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
driver_test=$(realpath "$1")
welbrin=$(realpath "$2")
failures=0
work=$(mktemp -d /tmp/driver-fresh.XXXXXX)
cd "$work" || exit 1

if [ -e /tmp/WelbrinBin ]; then
    echo "FAIL: the private /tmp is not empty"
    exit 1
fi
if timeout 200 "$driver_test" >"$work/alone.log" 2>&1; then
    echo "ok: the driver test passes alone on an empty /tmp"
else
    echo "FAIL: the driver test on an empty /tmp:"
    grep -E 'Failure|Which is|FAILED' "$work/alone.log" | head -20
    failures=$((failures + 1))
fi

# The carried tools appear while the first wave runs: a task that needed one
# may then have found it or not, and the test must accept either.
timeout 200 "$driver_test" >"$work/beside.log" 2>&1 &
tester=$!
sleep 1
timeout 120 "$welbrin" -t 1 -c 0 >"$work/welbrin.log" 2>&1
installer=$?
wait "$tester"
status=$?
if [ "$installer" -ne 0 ] || [ ! -d /tmp/WelbrinBin/bin ]; then
    echo "FAIL: the Welbrin run beside the test did not install its tools (status $installer)"
    failures=$((failures + 1))
elif [ "$status" -eq 0 ]; then
    echo "ok: the driver test passes while another run installs the carried tools"
else
    echo "FAIL: the driver test while another run installs the carried tools (status $status):"
    grep -E 'Failure|Which is|FAILED' "$work/beside.log" | head -20
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
