# A Prometheus and node_exporters of the test's own, on 127.0.0.1, on free
# ports, with everything they keep in the test's directory; sourced by the
# tests of this directory. Whatever it starts, stop_started stops (the
# caller's EXIT trap calls it).
#
#   start_node_exporter <textfile dir> <log>      its port in started_port
#   start_prometheus <config> <data dir> <log>    its port in started_port
#   stop_started
#
# (Not in a command substitution: the ids of what they start must reach
# stop_started.)

started_pids=()
started_port=""
taken_ports=" "

# make_work <name>: the test's own directory in $work, removed at the end
# (PROMETHEUS_KEEP=1 keeps it, logs and textfiles, for a look) after
# everything it started is stopped, and its own stop (`on_exit`, empty by
# default) has run. fail counts a failure and says it.
failures=0
on_exit() { :; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || exit 1
    trap 'on_exit; stop_started; if [ -n "${PROMETHEUS_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi' EXIT
    trap 'exit 1' INT TERM
}

# need <program>...: each is installed, or the test fails saying how to get it.
need() {
    local program
    for program in "$@"; do
        command -v "$program" >/dev/null 2>&1 ||
            { echo "FAIL: $program is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }
    done
}

# A port nobody listens on now, and not one handed out before in this run,
# in started_port.
free_port() {
    local port
    while :; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') ||
            return 1
        case $taken_ports in *" $port "*) continue ;; esac
        taken_ports="$taken_ports$port "
        started_port=$port
        return 0
    done
}

# wait_ready <pid> <url> <log>: until the url answers 200, while the process
# lives, for at most 30 s.
wait_ready() {
    local pid=$1 url=$2 log=$3
    for _ in $(seq 150); do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "FAIL: the server of $url ended: $(tail -3 "$log" | tr '\n' ' ')" >&2
            return 1
        fi
        curl -fs -o /dev/null "$url" && return 0
        sleep 0.2
    done
    echo "FAIL: $url did not answer within 30 s: $(tail -3 "$log" | tr '\n' ' ')" >&2
    return 1
}

# start_node_exporter <textfile dir> <log>: the textfile collector alone.
start_node_exporter() {
    local dir=$1 log=$2 port pid
    free_port || return 1
    port=$started_port
    prometheus-node-exporter --collector.disable-defaults --collector.textfile \
        --collector.textfile.directory="$dir" --web.listen-address="127.0.0.1:$port" >"$log" 2>&1 &
    pid=$!
    started_pids+=("$pid")
    wait_ready "$pid" "http://127.0.0.1:$port/metrics" "$log"
}

# start_prometheus <config> <data dir> <log>
start_prometheus() {
    local config=$1 data=$2 log=$3 port pid
    free_port || return 1
    port=$started_port
    prometheus --config.file="$config" --storage.tsdb.path="$data" \
        --web.listen-address="127.0.0.1:$port" >"$log" 2>&1 &
    pid=$!
    started_pids+=("$pid")
    wait_ready "$pid" "http://127.0.0.1:$port/-/ready" "$log"
}

# Each process this test started, by its id: TERM, then KILL after 10 s.
stop_started() {
    local pid
    for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${started_pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    started_pids=()
}
