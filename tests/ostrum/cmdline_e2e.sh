#!/bin/bash
# Ostrum's command line as a user meets it: help, version, the processor
# check and the refusals of bad values.
. "$(dirname "$0")/e2e-lib.sh"

ostrum q60-2s "" -h
expect_status 0 "help"
expect_in "$OUT" "             prefetch     : get prefetch hit info" "prefetch line on the base model"
expect_in "$OUT" "(optional)      default: 0-95" "default CPU list of the fixture"
[ "$(sed -n 2p out.txt)" = " Usage: $OSTRUM [OPTIONS...] " ] || fail "usage line: $(sed -n 2p out.txt)"

ostrum q60b-1s "" --help
expect_status 0 "help on Q60B"
expect_not_in "$OUT" "prefetch     :" "no prefetch line on Q60B"
expect_in "$OUT" "default: 0-47" "CPU list of Q60B"

ostrum q60-2s "" -v
expect_status 0 "version"
[ "$OUT" = "Version: 5.1  Build Time: 20241209103814" ] || fail "version line: $OUT"

ostrum q60-2s "" lonely-word
expect_status 0 "only a non-option word"
expect_in "$OUT" " Usage: " "help for a lone word"

for args in "-x" "--dest" "-e"; do
    # shellcheck disable=SC2086
    ostrum q60-2s "" $args
    expect_status 1 "unusable option $args"
    expect_in "$OUT" " Usage: " "help after $args"
done

# The modes a model has no report for are left out of its help.
ostrum q50 "" -h
expect_status 0 "help on Q50"
expect_in "$OUT" "             cache-miss   : get cache miss ratio" "cache-miss line on Q50"
for mode in access prefetch topdown; do
    expect_not_in "$OUT" "             $mode " "no $mode line on Q50"
done

# Outside the family help and version answer, the help showing what this
# machine has; every other command line ends with the error line, status 1.
# words | status | a text the output holds | a text it does not
while IFS='|' read -r words status holds lacks; do
    eval "set -- $words"
    ostrum other "" "$@"
    what="non-family machine with '$words'"
    expect_status "$status" "$what"
    expect_in "$OUT" "$holds" "$what"
    expect_not_in "$OUT" "$lacks" "$what"
done <<'CASES'
|1|ERROR : |Usage
-h|0|(optional)      default: 0-7|ERROR
--help|0|             cache-miss   : get cache miss ratio|topdown      :
-v|0|Version: 5.1  Build Time: 20241209103814|ERROR
--version|0|Version: 5.1|ERROR
lonely-word|0| Usage: |ERROR
-m topdown -h|0| Usage: |ERROR
-m bandwidth -t 1 -i 1|1|ERROR : |Usage
-x -h|1|ERROR : |Usage
-e ls -h|1|ERROR : |Usage
CASES

# Refused values: one line naming the option, status 1, nothing created.
while read -r option value; do
    [ "$value" = "EMPTY" ] && value=""
    ostrum q60-2s "" -m bandwidth "$option" "$value"
    expect_status 1 "refusal of $option '$value'"
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "one line for $option '$value': $ERR"
    expect_in "$ERR" "invalid $option value" "message names $option"
    [ ! -e perf_results ] || fail "nothing created for $option '$value'"
done <<'CASES'
-i abc
-i 0
-t -1
-t EMPTY
-p twelve
-p 0
-c 0-3,x
-c 4-2
-K (unclosed
-k a;touch_x
-k ../up
-k $(id)
CASES

finish
