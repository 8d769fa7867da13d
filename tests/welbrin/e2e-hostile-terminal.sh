#!/bin/bash
# A process of another user named and started with escape sequences (a
# window-title change, a screen clear, a cursor-up-and-erase), a C1
# next-line and bytes that are not UTF-8, measured with -p at -l debug: the
# tools' output that names it is echoed to the terminal and the log file,
# and nothing of it may arrive there raw; the result files keep the tools'
# output byte for byte. In a private mount namespace with its own /tmp and a
# tmpfs over /var/log, so neither the carried tools' place nor the machine's
# log is shared.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e-lib.sh"
in_private_tmp "$0" "$@"
welbrin=$(realpath "$1")
mount -t tmpfs tmpfs /var/log || { echo "cannot mount a private /var/log" >&2; exit 1; }
work=$(mktemp -d)
chmod 0755 "$work"
mkdir -m 0700 "$work/nobody" && chown 65534:65534 "$work/nobody"
attacker=
trap '[ -n "$attacker" ] && kill "$attacker" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# The hostile process, run as nobody: it takes the hostile name and says
# its id once it has.
hostile=$'\e]0;owned\a \e[2J\e[H \e[1A\e[2K \xc2\x85 \xff\xfe end'
setpriv --reuid=65534 --regid=65534 --clear-groups -- /bin/bash -c '
printf "\033]0;X\007\033[2J\302\205\377" >/proc/$$/comm
echo $$ >"$1.tmp" && mv "$1.tmp" "$1"
end=$((SECONDS + 120))
while [ $SECONDS -lt $end ]; do :; done
' hostile "$work/nobody/pid" "$hostile" &
attacker=$!
for _ in $(seq 1 100); do
    [ -s "$work/nobody/pid" ] && break
    sleep 0.1
done
pid=$(cat "$work/nobody/pid" 2>/dev/null)
[ -n "$pid" ] || { fail "the hostile process did not start"; finish; }

timeout -k 5 200 "$welbrin" -t 1 -p "$pid" -k names -l debug >out.txt 2>err.txt
status=$?
[ $status -ne 124 ] || fail "the run did not end in time"
dir=$(closing_dir out.txt)
[ -n "$dir" ] && [ -d "$dir" ] || { fail "no output directory (status $status): $(tail -n 3 out.txt)"; finish; }
log=/var/log/welbrin5.log
[ -s "$log" ] || fail "nothing logged"

python3 "$here/../support/printable_check.py" out.txt err.txt "$log" ||
    fail "raw bytes reach the terminal or the log"
# The name did reach them, shown visibly; and the tools' own record of it
# stands in the result files as the tools wrote it.
grep -qF '\x1b]0;X\x07\x1b[2J\u0085\xff' out.txt || fail "the name is not shown on the terminal"
grep -qF '\x1b]0;X\x07\x1b[2J\u0085\xff' "$log" || fail "the name is not shown in the log"
grep -qaF "$(printf '\e]0;X\a\e[2J\xc2\x85\xff')" "$dir"/*.txt || fail "no result file keeps the tools' output byte for byte"
finish
