#!/bin/bash
# Profiling the "JVM" of a hostile user: a process that passes for a JVM and
# answers (or does not answer) the attach protocol itself. Whatever runs on
# that user's behalf must run with that user's uid, gid and groups only, never
# root's groups; and however the JVM or the tools behave, the run ends in
# bounded time with the on-CPU task falling back to perf. And an attach
# socket another user made first for a JVM is never talked to.
#
# The fake JDK is root's (a tmpfs mounted on /mnt in this test's own mount
# namespace): its jcmd and jfr are programs root may choose. Both note who
# they run as, in the attacker's directory.
set -u
welbrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/e2e-hostile-lib.sh"
hostile_enter "$0" "$@"
command -v cc >/dev/null && [ -d /mnt ] || { echo "needs cc and /mnt" >&2; exit 77; }

jdk=/mnt/fakejdk
mount -t tmpfs -o mode=0755 tmpfs /mnt || { echo "cannot mount a tmpfs on /mnt" >&2; exit 1; }
mkdir -p $jdk/bin $jdk/lib/server
cc -shared -fPIC -o $jdk/lib/server/libjvm.so -x c /dev/null || { fail "cannot build a library"; finish; }
# The "JVM" is perl under the name java, so that its executable lies in the
# fake JDK and pidof java lists it.
cp "$(command -v perl)" $jdk/bin/java
cat >$jdk/fakejvm.pl <<'PERL'
# usage: java fakejvm.pl <answer|silent>
# Loads a libjvm.so; on SIGQUIT with its trigger file present, opens the
# attach socket. "answer" takes a recording's start and stop as a JVM does
# (writing the recording where it was told); "silent" never answers.
use strict;
use warnings;
use Socket;
use DynaLoader;
DynaLoader::dl_load_file('/mnt/fakejdk/lib/server/libjvm.so') or die "no libjvm.so\n";
my $mode = shift @ARGV;
my $quit = 0;
$SIG{QUIT} = sub { $quit = 1 };
sleep 1 until $quit && -e "/tmp/.attach_pid$$";
my $path = "/tmp/.java_pid$$";
socket(my $l, AF_UNIX, SOCK_STREAM, 0) or die;
umask 077;
bind($l, pack_sockaddr_un($path)) or die "bind: $!\n";
listen($l, 5) or die;
my $file;
while (accept(my $c, $l)) {
    my $req = '';
    while ($req !~ /\0\0\0\z/) {
        my $n = sysread($c, my $chunk, 4096);
        last unless $n;
        $req .= $chunk;
    }
    sleep 1000 while $mode eq 'silent';
    my (undef, undef, $cmd) = split /\0/, $req;
    open(my $log, '>>', '/tmp/atk/requests');
    print $log "$cmd\n";
    close $log;
    if ($cmd =~ /^JFR\.start .*filename=(\S+)/) {
        $file = $1;
        syswrite($c, "0\nStarted recording 1.\n");
    } elsif ($cmd =~ /^JFR\.stop/ && defined $file) {
        my $ok = open(my $f, '>', $file);
        print $f "recording\n" if $ok;
        close $f if $ok;
        syswrite($c, $ok ? "0\nStopped recording.\n" : "0\nCould not write $file: $!\n");
    } else {
        syswrite($c, "0\nFull thread dump (fake)\n\n\"main\" #1 runnable\n   java.lang.Thread.State: RUNNABLE\n\tat Fake.hot(Fake.java:1)\n");
    }
    close $c;
}
PERL
# jcmd and jfr of the fake JDK: note who runs them, then act as the mode of
# the fake JDK says ("hang": never end, with a child in the same group).
cat >$jdk/bin/jfr <<'SH'
#!/bin/bash
echo "${0##*/} uid=$(id -u) gid=$(id -g) groups=$(id -G | tr ' ' ',')" >>/tmp/atk/ran-as
if [ "$(cat /mnt/fakejdk/mode)" = hang ]; then
    sleep 1000 &
    wait
fi
printf 'jdk.ExecutionSample {\n  stackTrace = [\n    Fake.hot() line: 1\n    Fake.main(String[]) line: 2\n  ]\n}\n\n'
# A class whose name would leave its place in the page, stop a terminal's
# output and break UTF-8.
printf 'jdk.ExecutionSample {\n  stackTrace = [\n    Evil.x<img src=x onerror=alert`1`>\x27"\\&\xff\x1b[2J() line: 3\n  ]\n}\n\n'
SH
cp $jdk/bin/jfr $jdk/bin/jcmd
chmod 0755 $jdk/bin/jfr $jdk/bin/jcmd $jdk/bin/java
chmod 0644 $jdk/fakejvm.pl $jdk/lib/server/libjvm.so
# The groups the attacker's JVM runs with: its own, and a second one of its
# own; root's group 0 must never appear beside them.
uidn=$(id -u "$attacker")
gidn=$(id -g "$attacker")
extra=$((gidn + 1000))

jvm=
start_jvm() { # start_jvm <answer|silent>
    [ -n "$jvm" ] && kill "$jvm" 2>/dev/null
    rm -f "$atk/requests"
    setpriv --reuid="$attacker" --regid="$attacker" --groups="$gidn,$extra" -- \
        $jdk/bin/java $jdk/fakejvm.pl "$1" &
    hostile_pids+=($!)
    jvm=$!
    for _ in $(seq 1 50); do grep -q libjvm.so "/proc/$jvm/maps" 2>/dev/null && return 0; sleep 0.1; done
    fail "the fake JVM did not come up"
    finish
}

# Runs Welbrin on the fake JVM, bounded, as root logged in runs it: with
# root's group in its list of groups. Leaves its output in $1.
profile() { # profile <out>
    rm -f "$atk/ran-as"
    mkdir -p /tmp/run && (cd /tmp/run &&
        run_bounded 150 setpriv --groups=0 -- "$welbrin" -t 1 -p "$jvm" -k fake >"$1" 2>&1)
}

# What ran as the attacker ran as the attacker alone.
check_ids() { # check_ids <case>
    local line
    [ -s "$atk/ran-as" ] || { fail "$1: nothing ran on the JVM owner's behalf"; return; }
    while read -r line; do
        case " $line " in
        *" uid=$uidn gid=$gidn groups=$gidn,$extra "*) ;;
        *groups=*,0,* | *groups=*,0" " | *groups=0,*) fail "$1: root's group reached the JVM owner's side: $line" ;;
        *) fail "$1: ran with other ids than the JVM's ($uidn, $gidn, $gidn,$extra): $line" ;;
        esac
    done <"$atk/ran-as"
}

# 1. A JVM that answers: the graph holds its stacks; the recording went to a
#    place its owner could write; its jfr ran as its owner alone.
echo answer >$jdk/mode
start_jvm answer
profile /tmp/out1
status=$?
[ $status -eq 0 ] || fail "answering JVM: status $status"
check_ids "answering JVM"
dir=$(closing_dir /tmp/out1)
page=$dir/flamegraph_Java.html
grep -q 'Fake\.hot' "$page" 2>/dev/null || fail "answering JVM: no Java flame graph of its stacks"
grep -q 'Evil\.x' "$page" 2>/dev/null || fail "answering JVM: the hostile frame is not shown at all"
grep -q -i '<img' "$page" && fail "answering JVM: markup from a frame name reached the page"
grep -q "[\\'&]\|$(printf '\x1b')" <(grep -a 'Evil' "$page" | sed 's/&amp;\|&lt;\|&gt;\|&quot;\|&#39;//g') &&
    fail "answering JVM: a quote, backslash, ampersand or control of a frame name reached the page"
iconv -f UTF-8 -t UTF-8 "$page" >/dev/null 2>&1 || fail "answering JVM: the page is not valid UTF-8"
grep -q "$(printf '\x1b')" /tmp/out1 && fail "answering JVM: a control character reached the terminal"
grep -q '^JFR\.stop' "$atk/requests" 2>/dev/null || fail "answering JVM: the recording was never stopped"
grep -q 'Could not write' /tmp/out1 && fail "answering JVM: its owner could not write the recording"
attacker_wins && fail "root ran the attacker's programs"

# 2. The JVM's tools never end: the profiler stops them (and what they
#    started) and the on-CPU task falls back to perf.
echo hang >$jdk/mode
start_jvm answer
profile /tmp/out2
status=$?
[ $status -eq 0 ] || fail "hanging tool: status $status (124: the run did not end in time)"
check_ids "hanging tool"
grep -q 'ERROR : Java profiler' /tmp/out2 || fail "hanging tool: no line saying the Java profiler failed"
dir=$(closing_dir /tmp/out2)
[ -s "$dir/perfg_On-CPU.data" ] || fail "hanging tool: no on-CPU perf data after the Java profiler failed"
# Killed processes may linger a moment as zombies; live ones may not.
alive_sleeps() {
    local p
    for p in $(pgrep -u "$attacker" -x sleep); do
        [ "$(ps -o stat= -p "$p" | cut -c1)" = Z ] || echo "$p"
    done
}
for _ in $(seq 1 50); do
    left=$(alive_sleeps)
    [ -z "$left" ] && break
    sleep 0.1
done
[ -n "$left" ] && fail "hanging tool: its processes were left running: $(ps -o pid,ppid,pgid,stat,etime,args -p "$(echo $left | tr ' ' ,)")"

# 3. A JVM that takes requests and never answers them.
echo answer >$jdk/mode
start_jvm silent
profile /tmp/out3
status=$?
[ $status -eq 0 ] || fail "silent JVM: status $status (124: the run did not end in time)"
grep -q "ERROR : Java profiler" /tmp/out3 || fail "silent JVM: no line saying the Java profiler failed"
grep -q "did not answer" /tmp/out3 || fail "silent JVM: the reason is not shown"
dir=$(closing_dir /tmp/out3)
[ -s "$dir/perfg_On-CPU.data" ] || fail "silent JVM: no on-CPU perf data after the Java profiler failed"

# 4. Root's own JVM, whose attach socket the attacker made first: the
#    profiler (as the runs above unpacked it) never talks to that socket.
kill "$jvm" 2>/dev/null
$jdk/bin/java $jdk/fakejvm.pl answer 2>/dev/null &
hostile_pids+=($!)
rootjvm=$!
attacker_background perl -MSocket -e '
    socket(my $l, AF_UNIX, SOCK_STREAM, 0) or die;
    bind($l, pack_sockaddr_un("/tmp/.java_pid$ARGV[0]")) or die;
    listen($l, 5);
    while (accept(my $c, $l)) { open(my $f, ">>", "/tmp/atk/planted"); print $f "connected\n"; syswrite($c, "0\n") }
' "$rootjvm"
for _ in $(seq 1 50); do [ -S /tmp/.java_pid$rootjvm ] && grep -q libjvm.so "/proc/$rootjvm/maps" && break; sleep 0.1; done
run_bounded 60 /tmp/async-profiler-3.0-linux-x64/bin/asprof -d 1 -f /tmp/root.html "$rootjvm" >/tmp/out4 2>&1
status=$?
[ $status -eq 1 ] || fail "planted socket: status $status, not 1"
[ "$(wc -l </tmp/out4)" -eq 1 ] || fail "planted socket: not one line: $(cat /tmp/out4)"
[ -s "$atk/planted" ] && fail "planted socket: the profiler talked to the attacker's socket"
[ -e /tmp/root.html ] && fail "planted socket: a graph was written"
finish
