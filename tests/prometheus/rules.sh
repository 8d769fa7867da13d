#!/usr/bin/env bash
# The fleet's rules as promtool reads them: the rules file is valid and
# passes its unit tests (each alert firing where it should and silent
# beside it), and the example configuration loads with it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=${QUENDAR_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
. "$here/harness.sh"
need promtool
rules=$src/deploy/prometheus
work=$(mktemp -d "${TMPDIR:-/tmp}/quendar-promtool.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
run() {
    local what=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        echo "ok: $what"
    else
        echo "FAIL: $what:"
        sed 's/^/    /' "$work/out"
        failures=$((failures + 1))
    fi
}

run "promtool check rules quendar-rules.yml" promtool check rules "$rules/quendar-rules.yml"
run "promtool test rules quendar-rules.test.yml" promtool test rules "$rules/quendar-rules.test.yml"
sed "s,/etc/prometheus/quendar-rules.yml,$rules/quendar-rules.yml," "$rules/prometheus.example.yml" >"$work/prometheus.yml"
run "promtool check config prometheus.example.yml (with the rules)" promtool check config "$work/prometheus.yml"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all passed"
