# Helpers of the Welbrin end-to-end scripts (sourced).

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check <description> <command...>: the command must succeed
    local what=$1
    shift
    "$@" || fail "$what"
}
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
# The output directory named by the closing line of a run's output file.
closing_dir() { sed -n 's/.*INFO  : Collect info saved to: //p' "$1" | tail -n 1; }
# Every result file is a sequence of blocks, each opening with an empty line
# and a line of ten '>' followed by the command.
is_block_file() {
    local file=$1
    [ "$(head -c 11 "$file")" = $'\n>>>>>>>>>>' ] && [ "$(sed -n 2p "$file" | cut -c11-)" != "" ]
}
# Runs the calling script again inside a private mount namespace with a tmpfs
# of its own on /tmp: its runs then share neither the fixed places in /tmp nor
# the mounts they change with anyone, and the namespace takes all of it away.
# Call as: in_private_tmp "$0" "$@"
in_private_tmp() {
    [ -n "${WELBRIN_E2E_PRIVATE:-}" ] && return 0
    exec env WELBRIN_E2E_PRIVATE=1 unshare -m --propagation private \
        bash -c 'mount -t tmpfs -o size=1g,mode=1777 tmpfs /tmp && exec "$@"' bash "$@"
}
# The processes whose environment holds the word $1 (NAME=value), as
# "pid comm" lines.
processes_marked() {
    local file pid
    for file in $(grep -lsxzF -- "$1" /proc/[0-9]*/environ); do
        pid=${file#/proc/}
        pid=${pid%/environ}
        echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done
}
