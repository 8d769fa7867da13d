#!/bin/bash
# Stands in for a Brevane program during a capture: runs the real one
# ($CAPTURE_REAL) with the same arguments and input, keeps its standard
# output, standard error, status and the files it wrote (the -c report
# directory, the --export file, the stand-in tool's record), then passes
# them on so the test around it still sees the run as it was.
set -u
n=$(( $(cat "$CAPTURE_DIR/.count" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$CAPTURE_DIR/.count"
run=$CAPTURE_DIR/$(printf '%04d' "$n")
mkdir -p "$run"
printf '%s\n' "$@" >"$run/args"
# Under the name the test gave, and with this standard input (a job started
# in the background would otherwise read /dev/null).
exec 3<&0
(exec -a "${CAPTURE_ARGV0:-$CAPTURE_REAL}" "$CAPTURE_REAL" "$@" <&3 3<&- >"$run/stdout" 2>"$run/stderr") &
child=$!
trap 'kill -TERM $child 2>/dev/null' TERM
trap 'kill -INT $child 2>/dev/null' INT
wait $child
status=$?
# A wait cut short by a trapped signal returns early: wait for the end.
while kill -0 $child 2>/dev/null; do wait $child; status=$?; done
echo "$status" >"$run/status"
prev=
for arg in "$@"; do
    case $prev in
    -c) [ -d "$arg" ] && cp -r "$arg" "$run/report-dir" ;;
    --export) [ -f "$arg" ] && cp "$arg" "$run/export" ;;
    esac
    prev=$arg
done
if [ -n "${BREVANE_STANDIN_RECORD:-}" ] && [ -f "$BREVANE_STANDIN_RECORD/calls" ]; then
    cp "$BREVANE_STANDIN_RECORD/calls" "$run/calls"
fi
cat "$run/stdout"
cat "$run/stderr" >&2
exit "$status"
