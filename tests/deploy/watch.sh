#!/usr/bin/env bash
# watch.yml with this machine as its host (connection local), in a private
# mount namespace whose /etc/default, /var/lib/prometheus and /run/systemd
# are the test's own, empty: so it writes nowhere else, and finds no
# systemd running (as on these machines) whatever this machine runs. The
# packages' installation is left out (--skip-tags install: the packages
# test and the fleet test cover it). What it must leave: the options of the
# inventory in the defaults files, node_exporter's textfile directory
# root's and 0755, a word that it did not start the units, and on the
# control node the targets file naming every host of the group with its
# inventory group; a second run changes nothing; options systemd would
# split or ostrum would misread are refused before anything is written.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
src=$QUENDAR_SOURCE_DIR
playbooks=$src/deploy/ansible
for program in ansible-playbook unshare; do
    command -v "$program" >/dev/null || { fail "$program is not installed (scripts/install-deps.sh installs it)"; finish; }
done
[ -d /var/lib/prometheus ] || { fail "no /var/lib/prometheus to stand in for (the prometheus package makes it)"; finish; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quendar-watch.XXXXXX") || exit 1
# WATCH_KEEP=1 keeps the directory (the runs' logs) for a look.
trap 'if [ -n "${WATCH_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi' EXIT
mkdir -p "$work/results" "$work/seen"

# w1 and w2 in the group db, a child of quendar; w3 in batch with its own
# quendar_group; w4 in quendar alone.
cat >"$work/inventory.yml" <<'EOF'
all:
  vars:
    ansible_python_interpreter: /usr/bin/python3
  hosts:
    localhost:
      ansible_connection: local
  children:
    quendar:
      vars:
        ansible_connection: local
      hosts:
        w4:
      children:
        db:
          hosts:
            w1:
              ansible_host: 192.0.2.10
              ostrum_watch_options: ["-m", "topdown", "-i", "30"]
              brevane_report_options: ["--bmc-key"]
            w2:
              ansible_host: "2001:db8::2"
        batch:
          hosts:
            w3:
              quendar_group: special
EOF
cat >"$work/ansible.cfg" <<EOF
[defaults]
local_tmp = $work/ansible-local
remote_tmp = $work/ansible-remote
retry_files_enabled = False
EOF
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible-home ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0

play() {
    ansible-playbook -i "$work/inventory.yml" "$playbooks/watch.yml" -e quendar_results_dir="$work/results" "$@"
}

if play --syntax-check >"$work/syntax.log" 2>&1; then
    pass "watch.yml passes ansible-playbook --syntax-check"
else
    fail "watch.yml --syntax-check: $(tail -5 "$work/syntax.log")"
fi

# Inside the namespace: the runs, and what they left copied out to seen/.
cat >"$work/inside.sh" <<'EOF'
set -u
work=$1
shift
mount -t tmpfs -o mode=0755 tmpfs /etc/default
mount -t tmpfs -o mode=0755 tmpfs /var/lib/prometheus
if [ -d /run/systemd ]; then mount -t tmpfs -o mode=0755 tmpfs /run/systemd; fi
run() { ansible-playbook -i "$work/inventory.yml" "$1" -e quendar_results_dir="$work/results" --skip-tags install "${@:2}"; }
run "$@" --limit w1,localhost >"$work/run1.log" 2>&1
echo $? >"$work/run1.rc"
run "$@" --limit w1,localhost >"$work/run2.log" 2>&1
echo $? >"$work/run2.rc"
run "$@" --limit w1,localhost -e '{"ostrum_watch_options": ["-K", "IO RPC"]}' >"$work/spaces.log" 2>&1
echo $? >"$work/spaces.rc"
run "$@" --limit w1,localhost -e '{"brevane_report_options": ["--password=$x"]}' >"$work/dollar.log" 2>&1
echo $? >"$work/dollar.rc"
run "$@" --limit w1,localhost -e '{"ostrum_watch_options": ["-e", "./stream"]}' >"$work/exec.log" 2>&1
echo $? >"$work/exec.rc"
cp -a /etc/default/. "$work/seen/default/" 2>/dev/null || mkdir -p "$work/seen/default"
stat -c '%U %G %a' /var/lib/prometheus/node-exporter >"$work/seen/textfile-dir" 2>&1
EOF
mkdir -p "$work/seen/default"
unshare -m --propagation private bash "$work/inside.sh" "$work" "$playbooks/watch.yml" ||
    fail "the private mount namespace could not be made"

check "the first run succeeds$( [ "$(cat "$work/run1.rc")" = 0 ] || echo ": $(tail -20 "$work/run1.log")")" \
    [ "$(cat "$work/run1.rc")" = 0 ]
check "the watch's options are w1's" \
    grep -qx 'OSTRUM_WATCH_OPTIONS="-m topdown -i 30"' "$work/seen/default/quendar-ostrum-watch"
check "the readings' options are w1's" \
    grep -qx 'BREVANE_REPORT_OPTIONS="--bmc-key"' "$work/seen/default/quendar-brevane-report"
check "node_exporter's textfile directory is root's, 0755 ($(cat "$work/seen/textfile-dir"))" \
    [ "$(cat "$work/seen/textfile-dir")" = "root root 755" ]
check "the run says that systemd does not run and nothing was started" \
    grep -q "systemd does not run w1 (no /run/systemd/system)" "$work/run1.log"

# The targets file: every host of quendar, though the run was limited to w1.
targets=$work/results/prometheus/quendar-targets.json
expected='[
 {"targets": ["192.0.2.10:9100"], "labels": {"instance": "w1", "quendar_group": "db"}},
 {"targets": ["[2001:db8::2]:9100"], "labels": {"instance": "w2", "quendar_group": "db"}},
 {"targets": ["w3:9100"], "labels": {"instance": "w3", "quendar_group": "special"}},
 {"targets": ["w4:9100"], "labels": {"instance": "w4", "quendar_group": "quendar"}}
]'
if python3 -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])) != json.loads(sys.argv[2]))' "$targets" "$expected" 2>/dev/null; then
    pass "the targets file names every host with its address and group"
else
    fail "the targets file: $(cat "$targets" 2>&1 | tr -s ' \n' ' ')"
fi
check "the targets file is 0644" [ "$(stat -c %a "$targets" 2>/dev/null)" = 644 ]

check "a second run succeeds" [ "$(cat "$work/run2.rc")" = 0 ]
check "a second run changes nothing" \
    grep -qE '^w1 +: ok=[0-9]+ +changed=0 .* failed=0' "$work/run2.log"
check "... on the control node either" \
    grep -qE '^localhost +: ok=[0-9]+ +changed=0 .* failed=0' "$work/run2.log"

# Refused options: the run fails on its first task, saying why.
for row in "spaces IO RPC" "dollar --password=\$x" "exec -e and --exec have no place"; do
    read -r case said <<<"$row"
    check "options refused ($case): the run fails" [ "$(cat "$work/$case.rc")" != 0 ]
    check "options refused ($case): it names them" grep -qF -- "$said" "$work/$case.log"
    check "options refused ($case): before anything is written" \
        sh -c '! grep -qE "^TASK \[(Make node_exporter|Write the)" "$1"' sh "$work/$case.log"
done
check "the refused options never reached the defaults file" \
    grep -qx 'OSTRUM_WATCH_OPTIONS="-m topdown -i 30"' "$work/seen/default/quendar-ostrum-watch"

finish
