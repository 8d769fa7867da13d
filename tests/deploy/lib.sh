# Helpers of the packaging and fleet tests.
failures=0
skipped=""

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

pass() {
    echo "ok: $*"
}

skip() {
    echo "SKIP: $*"
    skipped="$skipped$*; "
}

# check <description> <command...>: passes when the command succeeds.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# The closing line ctest and people read; 77 (skipped) when a part could
# not run and nothing failed.
finish() {
    if [ "$failures" -gt 0 ]; then
        echo "$failures failed"
        exit 1
    fi
    if [ -n "$skipped" ]; then
        echo "passed, but skipped: $skipped"
        exit 77
    fi
    echo "all passed"
    exit 0
}

# aarch64_tree: the aarch64 release build that the arm64 packages come
# from, or empty when it has not been configured.
aarch64_tree() {
    local dir=${QUENDAR_AARCH64_BINARY_DIR:-$QUENDAR_SOURCE_DIR/build/aarch64}
    if [ -f "$dir/CMakeCache.txt" ]; then echo "$dir"; fi
}

AARCH64_MISSING="no aarch64 build (run: cmake --preset aarch64 && cmake --build --preset aarch64)"

# Runs of these tests from other build trees on this machine share its one
# dpkg database (quendar-welbrin is installed and removed): one at a time.
# The lock lies in /run, where only root creates files.
serialise_with_other_runs() {
    exec 9>>/run/quendar-deploy-tests.lock || { echo "cannot open the test lock" >&2; exit 1; }
    flock -w 3600 9 || { echo "another deploy test held the lock for an hour" >&2; exit 1; }
}

# The controller's Ansible settings for a test fleet under $1 (the test's
# work directory, whose client/known_hosts holds the hosts' keys), exported
# for the rest of the test; $2 the connection timeout in seconds.
use_test_ansible_config() {
    local work=$1 timeout=$2
    cat >"$work/ansible.cfg" <<EOF_CFG
[defaults]
forks = 10
remote_tmp = /tmp/.ansible-remote
local_tmp = $work/ansible-local
interpreter_python = /usr/bin/python3
retry_files_enabled = False
timeout = $timeout
[ssh_connection]
pipelining = True
control_path_dir = $work/cp
ssh_args = -F /dev/null -o ControlMaster=auto -o ControlPersist=60s -o IdentitiesOnly=yes -o StrictHostKeyChecking=yes -o UserKnownHostsFile=$work/client/known_hosts
EOF_CFG
    export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible-home ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0
}

# A test host: network namespace $1 (added to the caller's `namespaces`),
# joined to the controller's namespace $2 by the veth pair $3 (controller's
# end, address $4) / eth0 (the host's end, address $5), both /24.
add_test_host() {
    local ns=$1 ctl=$2 veth=$3 ctl_address=$4 address=$5
    ip netns add "$ns" && namespaces+=("$ns")
    ip link add "$veth" netns "$ctl" type veth peer name eth0 netns "$ns"
    ip -n "$ctl" addr add "$ctl_address/24" dev "$veth"
    ip -n "$ctl" link set "$veth" up
    ip -n "$ns" addr add "$address/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
}
