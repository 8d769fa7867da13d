#!/bin/bash
# Profiling a JVM of another user while that user has planted a profiler of
# their own where a pattern /tmp/async-profiler* would find it first: root
# must run only the profiler Welbrin unpacked, by its exact path, and still
# draw the Java flame graph of that user's JVM.
set -u
welbrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/e2e-hostile-lib.sh"
hostile_enter "$0" "$@"
command -v java >/dev/null && command -v jcmd >/dev/null || { echo "needs a JDK" >&2; exit 77; }

java=/tmp/async-profiler-3.0-linux-x64
as_attacker mkdir -p /tmp/async-profiler-0/bin
as_attacker cp "$atk/evil" /tmp/async-profiler-0/bin/asprof

as_attacker mkdir "$atk/jvm"
cp "$here/java/Spin.java" "$atk/jvm/Spin.java"
attacker_background bash -c "cd $atk/jvm && exec java Spin.java >/dev/null 2>&1"
jvm=
for _ in $(seq 1 60); do
    jvm=$(pgrep -u "$attacker" -f 'Spin.java' | head -n 1)
    [ -n "$jvm" ] && as_attacker jcmd "$jvm" VM.version >/dev/null 2>&1 && break
    sleep 1
done
as_attacker jcmd "$jvm" VM.version >/dev/null 2>&1 || { fail "the attacker's JVM did not come up"; finish; }

mkdir /tmp/run && cd /tmp/run || exit 1
run_bounded 120 "$welbrin" -t 2 -p "$jvm" -k java >out 2>&1
status=$?
[ $status -eq 0 ] || fail "status $status"
attacker_wins && fail "root ran the attacker's programs: $(sort -u "$atk/ran" | tr '\n' ' ')"
dir=$(closing_dir out)
[ -n "$dir" ] && [ -d "$dir" ] || { fail "no output directory"; finish; }
grep -q "INFO  : Produce Java FlameGraph with pid: $jvm\.\.\." out || fail "no Java progress line"
grep -q 'Spin.churn' "$dir/flamegraph_Java.html" 2>/dev/null || fail "no Java flame graph of the attacker's JVM"
[ -e "$dir/perfg_On-CPU.data" ] && fail "on-CPU perf data where the Java graph should be"
# Root's alone all the way down, and readable by the JVM's owner.
foreign=$(find $java \( ! -user root -o -perm /022 \) ! -type l 2>&1)
[ -z "$foreign" ] || fail "the profiler is not root's alone: $foreign"
as_attacker test -r $java/lib/libasyncProfiler.so || fail "the profiler is not readable by the JVM's owner"
finish
