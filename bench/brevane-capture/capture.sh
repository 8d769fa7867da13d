#!/bin/bash
# Captures what Brevane's end-to-end cases see, to compare two builds:
#   capture.sh <build dir> <output dir>
#   diff -r <output dir of one build> <output dir of the other>
# Each case script runs as the test suite runs it (the stand-in tool, the BMC
# simulator), with every Brevane run recorded by record-run.sh: arguments,
# standard output, standard error, status, report and export files, the
# stand-in tool's calls. Time stamps, ports and scratch directory names are
# replaced by fixed words so that only what Brevane did remains.
set -eu
build=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
tests="brevane_standin_e2e brevane_pellora_e2e brevane_outcomes_e2e brevane_hostilebmc_e2e brevane_safechange_e2e"
ctest --test-dir "$build" --show-only=json-v1 >"$out/.tests.json"
for name in $tests; do
    mkdir -p "$out/$name"
    # The test's command and environment, as ctest would run it.
    mapfile -t setup < <(python3 - "$out/.tests.json" "$name" <<'PY'
import json, sys
for test in json.load(open(sys.argv[1]))["tests"]:
    if test["name"] == sys.argv[2]:
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                for item in prop["value"]:
                    print("env\t" + item)
        print("cmd\t" + "\t".join(test["command"]))
PY
    )
    envs=()
    cmd=()
    for line in "${setup[@]}"; do
        case $line in
        env$'\t'*) envs+=("${line#env	}") ;;
        cmd$'\t'*) IFS=$'\t' read -r -a cmd <<<"${line#cmd	}" ;;
        esac
    done
    # Every Brevane program the script names runs through the recorder.
    wrapped=()
    for item in "${envs[@]}"; do
        key=${item%%=*}
        case $key in
        BREVANE_TEST | BREVANE_STANDIN | BREVANE_NOLAUNCHER)
            stub=$out/$name/.bin/$key
            mkdir -p "$(dirname "$stub")"
            printf '#!/bin/sh\nCAPTURE_ARGV0=$0 CAPTURE_REAL=%s CAPTURE_DIR=%s exec %s "$@"\n' "${item#*=}" "$out/$name" \
                "$here/record-run.sh" >"$stub"
            chmod +x "$stub"
            wrapped+=("$key=$stub")
            ;;
        *) wrapped+=("$item") ;;
        esac
    done
    if env "${wrapped[@]}" "${cmd[@]}" >"$out/$name/.script.out" 2>&1; then
        echo "$name: passed"
    else
        echo "$name: FAILED (see $out/$name/.script.out)"
    fi
    rm -rf "$out/$name/.bin" "$out/$name/.count"
done
rm -f "$out/.tests.json"
# The suite's check that no process shows the password sees the recorder's
# own command line (and counts it): a capture does not judge the cases, the
# test suite does.
# Fixed words for what changes from run to run.
find "$out" -type f ! -name '.script.out' -print0 | xargs -0 sed -i -E \
    -e "s#$out#CAPTURE#g" \
    -e 's#/tmp/[A-Za-z0-9_.-]*\.[A-Za-z0-9]{6}#/tmp/SCRATCH#g' \
    -e 's#brevane\.[A-Za-z0-9]{6}#brevane.WORKDIR#g' \
    -e 's#(127\.0\.0\.1|localhost|\[::1\]):[0-9]+#\1:PORT#g' \
    -e 's#[0-9]{4}-[0-9]{2}-[0-9]{2}[ T_][0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?#TIME#g' \
    -e 's#[0-9]{8}_[0-9]{6}#TIME#g'
