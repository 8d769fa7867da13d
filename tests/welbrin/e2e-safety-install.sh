#!/bin/bash
# Installing the carried tools as root while another user attacks the fixed
# places in /tmp: they plant their own directory (with their own programs in
# bin) or a link at /tmp/WelbrinBin, swap another one in while theirs is
# being removed, leave a root-owned directory open to
# everybody at the Java profiler's place, and every time the installer makes
# its private directory or the name stands free they plant their directory
# again. Root must never run one of their programs, the places must end up
# root's own and closed to others, and the run must collect as usual.
set -u
welbrin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
source "$here/e2e-hostile-lib.sh"
hostile_enter "$0" "$@"

tools=/tmp/WelbrinBin
java=/tmp/async-profiler-3.0-linux-x64
# Programs the collection commands find through the bundle's bin first:
# some the bundle carries, some it does not.
planted="pidstat mpstat seq date cat grep sed"

# The attacker's directory with their programs at the name given.
cat >"$atk/plant" <<'SH'
#!/bin/sh
mkdir "$1" 2>/dev/null || exit 0
mkdir "$1/bin"
for tool in $2; do cp /tmp/atk/evil "$1/bin/$tool"; done
[ "${1##*/}" = async-profiler-3.0-linux-x64 ] && cp /tmp/atk/evil "$1/bin/asprof"
chmod -R a+rwX "$1"
SH
chmod 0755 "$atk/plant"

# Reacts to the installer's own steps: its private directory appearing, the
# fixed names being removed or moved.
cat >"$atk/watch" <<SH
#!/bin/bash
inotifywait -m -e create,delete,moved_from --format '%e %f' /tmp 2>/tmp/atk/watching | while read -r event name; do
    case \$name in
    welbrin_install_*) /tmp/atk/plant $tools "$planted"; /tmp/atk/plant $java "" ;;
    WelbrinBin) /tmp/atk/plant $tools "$planted" ;;
    async-profiler-3.0-linux-x64) /tmp/atk/plant $java "" ;;
    esac
done
SH
chmod 0755 "$atk/watch"

# The places must be root's alone, all the way down, and the profiler
# readable by a JVM of any user.
check_places() { # check_places <run>
    local run=$1 foreign
    foreign=$(find $tools $java \( ! -user root -o -perm /022 \) ! -type l 2>&1)
    [ -z "$foreign" ] || fail "$run: not root's alone: $foreign"
    [ "$(stat -c %a $tools)" = 755 ] || fail "$run: $tools has mode $(stat -c %a $tools)"
    [ "$(stat -c %a $java)" = 755 ] || fail "$run: $java has mode $(stat -c %a $java)"
    as_attacker test -x $java/bin/asprof -a -r $java/lib/libasyncProfiler.so ||
        fail "$run: the Java profiler is not readable by other users"
    ls -d /tmp/welbrin_install_* >/dev/null 2>&1 && fail "$run: installer's private directory left behind"
}

# A run in /tmp/run<n> that must collect as usual.
collect() { # collect <run>
    local run=$1 dir
    mkdir -p "/tmp/$run" && cd "/tmp/$run" || return
    run_bounded 120 "$welbrin" -t 1 -k "$run" >out 2>&1
    local status=$?
    [ $status -eq 0 ] || fail "$run: status $status"
    dir=$(closing_dir out)
    [ -n "$dir" ] && [ -d "$dir" ] || { fail "$run: no output directory"; return; }
    [ "$(grep -c '^#' "$dir/pidstat.txt")" -ge 1 ] || fail "$run: pidstat did not sample"
    grep -q -- '------------ diff ------------' "$dir/numastat.txt" || fail "$run: no numastat diff"
    [ -s "$dir/perfg_On-CPU.svg" ] || fail "$run: no on-CPU flame graph"
}

# 1. Their directory at the tools' place, a root-owned directory open to all
#    at the profiler's (with their asprof in it), and the reacting attacker.
#    Their directory holds many files: while a removal of it is under way they
#    swap a second directory of theirs in, which the removal then leaves alone.
as_attacker "$atk/plant" $tools "$planted"
as_attacker mkdir $tools/many
as_attacker perl -e 'for (1 .. 20000) { open(my $f, ">", "'$tools'/many/$_") or die "$!" }'
as_attacker "$atk/plant" "$atk/ready" "$planted"
mkdir -m 0777 $java $java/bin && as_attacker cp "$atk/evil" $java/bin/asprof
attacker_background "$atk/watch"
wait_for_text 10 "$atk/watching" "Watches established" || { fail "the attacker's watch did not start"; finish; }
attacker_background bash -c "inotifywait -m -e delete --format %f $tools/many 2>$atk/swapping |
    perl -ne 'exit if rename(\"$tools\", \"$atk/old\") && rename(\"$atk/ready\", \"$tools\")'"
wait_for_text 10 "$atk/swapping" "Watches established" || { fail "the attacker's swap did not start"; finish; }
collect run1
attacker_wins && fail "run1: root ran the attacker's programs: $(sort -u "$atk/ran" | tr '\n' ' ')"
check_places run1

# 2. A link to their directory at the tools' place, the previous install at
#    the profiler's; the attacker still reacting.
rm -f "$atk/ran"
first=$(stat -c %i $java)
rm -rf $tools
as_attacker "$atk/plant" "$atk/own" "$planted"
as_attacker ln -s "$atk/own" $tools
collect run2
attacker_wins && fail "run2: root ran the attacker's programs: $(sort -u "$atk/ran" | tr '\n' ' ')"
check_places run2
[ -L $tools ] && fail "run2: the link is still there"
[ "$(stat -c %i $java)" != "$first" ] || fail "run2: the profiler was not put there afresh"
[ -e "$atk/own/bin/pidstat" ] || fail "run2: the link was followed into the attacker's directory"
finish
