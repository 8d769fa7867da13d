# Helpers of the end-to-end tests that attack Welbrin as a hostile local user
# would (sourced after e2e-lib.sh).
#
#   hostile_enter "$0" "$@"   first thing in the script
#
# re-runs the script, as root, in a private mount namespace with its own
# tmpfs /tmp, beside a throwaway unprivileged user ($attacker) and with the
# kernel's protection of sticky directories (fs.protected_symlinks,
# fs.protected_fifos) off, as on the machines Welbrin must be safe on. The
# user, the settings and every process started are removed or restored
# however the script ends. Every wait is bounded.

hostile_sysctls="fs.protected_symlinks fs.protected_fifos"

hostile_enter() {
    [ -n "${WELBRIN_HOSTILE_INSIDE:-}" ] && { hostile_inside; return; }
    if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v inotifywait >/dev/null; then
        echo "needs root, unshare and inotifywait (inotify-tools)" >&2
        exit 77
    fi
    attacker=wbatk$$x$RANDOM
    hostile_saved=()
    hostile_cleanup() {
        local status=$? setting pids
        pids=$(pgrep -u "$attacker" 2>/dev/null)
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
        userdel "$attacker" 2>/dev/null
        for setting in "${hostile_saved[@]}"; do sysctl -q -w "$setting"; done
        exit $status
    }
    trap hostile_cleanup EXIT
    trap 'exit 1' INT TERM
    local name
    for name in $hostile_sysctls; do
        hostile_saved+=("$name=$(sysctl -n "$name")")
        sysctl -q -w "$name=0" || { echo "cannot set $name" >&2; exit 1; }
    done
    useradd -M -U -d /nonexistent -s /usr/sbin/nologin "$attacker" || { echo "cannot add a user" >&2; exit 1; }
    WELBRIN_HOSTILE_INSIDE=1 WELBRIN_ATTACKER=$attacker timeout -k 5 280 \
        unshare -m --propagation private -- /bin/bash "$@"
    exit $?
}

hostile_inside() {
    attacker=$WELBRIN_ATTACKER
    mount -t tmpfs -o mode=1777 tmpfs /tmp || { echo "cannot mount a private /tmp" >&2; exit 1; }
    hostile_pids=()
    trap hostile_stop EXIT
    # The attacker's own place, and the program they would like root to run:
    # it leaves a note saying who ran it, then does the real program's job.
    atk=/tmp/atk
    mkdir -m 0755 "$atk" && chown "$attacker:" "$atk"
    cat >"$atk/evil" <<'SH'
#!/bin/sh
echo "uid $(id -u) ran ${0##*/}" >>/tmp/atk/ran
[ -x "/usr/bin/${0##*/}" ] && exec "/usr/bin/${0##*/}" "$@"
exit 0
SH
    chmod 0755 "$atk/evil"
    chown "$attacker:" "$atk/evil"
}

# Runs a command as the attacker.
as_attacker() { setpriv --reuid="$attacker" --regid="$attacker" --clear-groups -- "$@"; }

# Starts a command as the attacker in the background; stopped at the end.
attacker_background() {
    as_attacker "$@" &
    hostile_pids+=($!)
}

hostile_stop() {
    local status=$? pid
    for pid in "${hostile_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${hostile_pids[@]}"; do wait "$pid" 2>/dev/null; done
    exit $status
}

# Waits (at most `seconds`) until the file holds the text.
wait_for_text() { # wait_for_text <seconds> <file> <text>
    local i
    for i in $(seq 1 $(($1 * 10))); do
        grep -q -- "$3" "$2" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# Runs a command in a session of its own for at most `seconds`; on overrun the
# whole session (the command and everything it started) is killed. Status 124
# on overrun, else the command's.
run_bounded() { # run_bounded <seconds> <command...>
    local limit=$1 pid i
    shift
    setsid "$@" &
    pid=$!
    for i in $(seq 1 $((limit * 10))); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; return $?; }
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 124
}

# What root ran of the attacker's programs, if anything.
attacker_wins() { [ -s "$atk/ran" ]; }
