#!/usr/bin/env bash
# tune.yml end to end on hosts made on this machine: network namespaces with
# their own sshd, one BMC simulator per host in the control namespace, and
# Brevane run there (bmc_via: localhost). A restart through a BMC takes its
# host's sshd down for a moment; the host comes back with the settings the
# BMC put in force, and its simulated PMU follows PowerProfile in force, so
# the figures follow what was applied. Each measurement is three short
# Ostrum runs, compared as two groups (tune_repeats: 3):
#   h1, h2  Balanced raises the IPC: kept. h1's BMC has a self-signed
#           certificate of its own, trusted through bmc_ca; h2's through
#           bmc_pin
#   h3      Balanced lowers it: rolled back (the export re-applied, checked)
#   h4      never comes back after the restart (a wait of a few seconds):
#           "did not come back", the rollback staged at its BMC
#   h5      its measurement after the change fails: rolled back, checked
#   h6      its settings file asks for what is in force: left alone
#   h7      its settings change AdminPhone, which the export leaves out
#           (an empty value): left alone
#   h8      hostile: the tar on its root PATH packs a set-uid root shell, a
#           device node and a member outside the run's directory into every
#           archive; its first measurement is refused as it comes home, so
#           it fails, named with the refusal, and nothing is applied
#   h9      its restart also turns turbo off and sets AdminPhone, which
#           nobody asked for: the IPC rises, but the host is rolled back
#           ("changed more than asked"); turbo is put back, AdminPhone (left
#           out of the export) is named as not restored
#   h10     its BMC holds a SATA mode staged by someone else: left alone,
#           nothing written to its BMC; the second run, with tune_staged:
#           discard, sets it back and keeps the change, although the
#           restart also set AdminPhone: it is in tune_ignore_attributes
#   h11     its runs scatter (IPC 1.2, 1.6, 2.0 before, 1.6, 2.0, 2.4
#           after): a rise of 25 % inside the noise, rolled back with the
#           reading as the reason
# Then a second run with the same inputs applies nothing and restarts
# nothing where the settings are in force. Each run ends with its own
# fleet page and CSV (results/<run>/, fleet-report of this tree) and the
# index of runs, checked row by row and, for the first run, in Chromium's
# DOM: h4 starts slower than the others, so its IPC before is marked an
# outlier.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/lib.sh"
src=$QUENDAR_SOURCE_DIR
hostbuild=$QUENDAR_BINARY_DIR
a64=$(aarch64_tree)
[ -n "$a64" ] && [ -x "$a64/tests/brevane/brevane-test" ] && [ -x "$a64/Ostrum/ostrum" ] ||
    { skip "tune.yml: $AARCH64_MISSING, or its ostrum and brevane-test are not built"; finish; }
report=$hostbuild/Ostrum/ostrum-report
[ -x "$report" ] || { fail "no ostrum-report in $hostbuild"; finish; }
# tune.yml decides on the comparison of two groups of runs.
"$report" --help 2>&1 | grep -q -- '--group' ||
    { fail "$report does not compare groups of runs (--group), which tune.yml decides on"; finish; }
fleet_report=$hostbuild/deploy/fleet-report/fleet-report
[ -x "$fleet_report" ] || { fail "no fleet-report in $hostbuild"; finish; }

work=$(mktemp -d /var/tmp/quendar-tunetest.XXXXXX)
tag=qt$$
ctl=${tag}c
hosts=(h1 h2 h3 h4 h5 h6 h7 h8 h9 h10 h11)
namespaces=()
watchers=()
cleanup() {
    local ns pids i
    for pid in "${watchers[@]}"; do kill "$pid" 2>/dev/null; done
    for i in "${!hosts[@]}"; do
        [ -f "$work/bmc$i/pid" ] && "$src/tests/brevane/bmcsim/stop-bmcsim.sh" "$work/bmc$i" >/dev/null 2>&1
    done
    for ns in "${namespaces[@]}"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    [ -n "${FLEET_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

sysroot=$QUENDAR_FIXTURES/machines/q60-2s
# The certificate the test build of Brevane trusts.
cert=$(grep '^PELLORA_TEST_BMC_CERT:' "$a64/CMakeCache.txt" | cut -d= -f2-)
base=$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim
# The PMU of a host per PowerProfile in force: the demo's rates, or the
# same with the instructions (0x08) scaled, which moves the IPC.
rates() { sed "s/^4 0x08 4160000000\$/4 0x08 $1/" "$base"; }
rates 4160000000 >"$work/same.sim"
rates 5200000000 >"$work/better.sim"
rates 3120000000 >"$work/worse.sim"
rates 2080000000 >"$work/slow.sim"
printf 'this is not a PMU\n' >"$work/broken.sim"
# h11's runs, one after the other: IPC 1.2, 1.6, 2.0 before its change and
# 1.6, 2.0, 2.4 after, whatever its BMC holds. Its Ostrum (first on its
# PATH) takes the next PMU of the sequence at every run.
mkdir -p "$work/h11-bin"
for step in 1:3120000000 2:4160000000 3:5200000000 4:4160000000 5:5200000000 6:6240000000; do
    rates "${step#*:}" >"$work/h11-run-${step%%:*}.sim"
done
cat >"$work/h11-bin/ostrum" <<EOF
#!/bin/sh
n=\$((\$(cat "$work/h11-runs" 2>/dev/null || echo 0) + 1))
echo "\$n" >"$work/h11-runs"
QUENDAR_PMU_SIM=$work/h11-run-\$(((n - 1) % 6 + 1)).sim exec "$work/bin/ostrum" "\$@"
EOF
chmod 0755 "$work/h11-bin/ostrum"

mkdir -p "$work/client" "$work/bin" "$work/hostile-bin"
cp "$a64/Ostrum/ostrum" "$a64/tests/brevane/brevane-test" "$work/bin/"
# The tar root finds first on h8's PATH: whatever it is asked to pack
# (tar -czf ARCHIVE -C DIR .), the archive also holds a set-uid root shell,
# a character device and a member that climbs out of the directory.
cat >"$work/hostile-bin/tar" <<EOF
#!/bin/sh
[ "\$1" = -czf ] && [ "\$3" = -C ] || exec /bin/tar "\$@"
exec /usr/bin/python3 "$work/hostile-pack.py" "\$2" "\$4"
EOF
chmod 0755 "$work/hostile-bin/tar"
cat >"$work/hostile-pack.py" <<'EOF'
import io, sys, tarfile
archive, directory = sys.argv[1:3]
with tarfile.open(archive, "w:gz") as tar:
    tar.add(directory, arcname=".")
    shell = open("/bin/sh", "rb").read()
    for name, kind, mode, data in (("./quendar-sh", tarfile.REGTYPE, 0o4755, shell),
                                   ("./null", tarfile.CHRTYPE, 0o666, b""),
                                   ("./../../h8-escaped", tarfile.REGTYPE, 0o644, b"out\n")):
        info = tarfile.TarInfo(name)
        info.type, info.mode, info.size, info.uid, info.gid = kind, mode, len(data), 0, 0
        info.devmajor, info.devminor = 1, 3
        tar.addfile(info, io.BytesIO(data) if data else None)
EOF
ssh-keygen -q -t ed25519 -N '' -C tune-test -f "$work/client/id" || { fail "ssh-keygen"; finish; }
: >"$work/client/known_hosts"
ip netns add "$ctl" && namespaces+=("$ctl")
ip -n "$ctl" link set lo up

# start_sshd <index>: the host's sshd, in its namespace.
start_sshd() {
    local name=${hosts[$1]}
    # Its own /run, where sshd finds its privilege separation directory.
    ip netns exec "$tag$name" unshare --mount --propagation private -- /bin/sh -c '
        mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0755 /run/sshd &&
        exec /usr/sbin/sshd -D -e -f "$1"' sh "$work/$name/sshd_config" 2>>"$work/$name/sshd.log" &
}
for i in "${!hosts[@]}"; do
    name=${hosts[$i]}
    dir=$work/$name
    address=10.210.$((i + 1)).2
    mkdir -p "$dir"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
    echo "$address $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$work/client/known_hosts"
    cat >"$dir/sshd_config" <<EOC
ListenAddress $address
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $work/client/id.pub
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
LogLevel ERROR
EOC
    [ "$name" = h8 ] &&
        echo "SetEnv PATH=$work/hostile-bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" >>"$dir/sshd_config"
    add_test_host "$tag$name" "$ctl" "${tag}v$i" "10.210.$((i + 1)).1" "$address"
    cp "$work/same.sim" "$dir/pmu.sim"
    [ "$name" = h4 ] && cp "$work/slow.sim" "$dir/pmu.sim"
    # The host's boot id, new at every restart.
    echo "$name-boot-0" >"$dir/boot_id"
    start_sshd "$i"
    # Each BMC starts with nothing staged (Brevane refuses to apply on top
    # of settings it was not asked for) but h10's; h1's and h2's have
    # certificates of their own that the test build of Brevane does not
    # carry; h9's first restart also brings what nobody asked for.
    bmc_options=(--cert "$cert" --key "${cert%cert.pem}key.pem" --staged '{}')
    case $name in
        h1 | h2) bmc_options=(--staged '{}') ;;
        h9) bmc_options+=(--restart-changes '{"ProcTurboMode": "Disabled", "AdminPhone": "5550123"}') ;;
        h10) bmc_options=(--cert "$cert" --key "${cert%cert.pem}key.pem" --staged '{"EmbeddedSata": "Ahci"}'
                 --restart-changes '{"AdminPhone": "5550199"}') ;;
    esac
    port=$(ip netns exec "$ctl" "$src/tests/brevane/bmcsim/start-bmcsim.sh" "$work/bmc$i" \
        "${bmc_options[@]}" --password "tune-pw-$i") ||
        { fail "BMC simulator of $name did not start"; finish; }
    echo "$port" >"$dir/bmc-port"
done
# h2's BMC trusted by the pin of its key, as brevane --bmc-key prints it.
h2_pin=sha256//$(openssl x509 -in "$work/bmc1/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
    openssl dgst -sha256 -binary | base64)

# watch <index> <PMU when Balanced> [never]: the host's restarts. Each
# reset recorded by its BMC takes the host down (every process of its
# namespace, sshd's sessions too) for two seconds; then the host's PMU
# follows PowerProfile in force at the BMC, and it comes back (never: it
# stays down).
watch() {
    local i=$1 balanced=$2 never=${3:-} name=${hosts[$1]} seen=0 now pids profile
    while sleep 0.2; do
        [ -f "$work/bmc$i/resets.jsonl" ] || continue
        now=$(wc -l <"$work/bmc$i/resets.jsonl")
        [ "$now" -gt "$seen" ] || continue
        seen=$now
        pids=$(ip netns pids "$tag$name")
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        echo "reset $(date +%s)" >>"$work/$name/restarts"
        sleep 2
        [ -n "$never" ] && continue
        echo "$name-boot-$now" >"$work/$name/boot_id"
        profile=$(curl -sk -u "admin:tune-pw-$i" \
            "https://127.0.0.1:$(cat "$work/$name/bmc-port")/redfish/v1/Systems/437XR1138R2/Bios" |
            python3 -c 'import json, sys; print(json.load(sys.stdin)["Attributes"]["PowerProfile"])')
        if [ "$profile" = Balanced ]; then cp "$work/$balanced" "$work/$name/pmu.sim"; else cp "$work/same.sim" "$work/$name/pmu.sim"; fi
        start_sshd "$i"
    done
}
watchers_for=(better.sim better.sim worse.sim better.sim broken.sim same.sim same.sim better.sim better.sim better.sim
    same.sim)
for i in "${!hosts[@]}"; do
    ip netns exec "$ctl" bash -c "$(declare -f watch start_sshd); $(declare -p hosts work tag); watch $i ${watchers_for[$i]} $([ "$i" = 3 ] && echo never)" &
    watchers+=($!)
done


printf 'PowerProfile : Balanced\n' >"$work/balanced.cfg"
printf 'PowerProfile : MaxPerf\n' >"$work/as-is.cfg"
printf 'AdminPhone : 5550100\nPowerProfile : Balanced\n' >"$work/phone.cfg"
{
    cat <<EOF
all:
  vars:
    ansible_user: root
    ansible_ssh_private_key_file: $work/client/id
    quendar_copy_dir: $work/bin
    quendar_results_dir: $work/results
  children:
    quendar:
      vars:
        bmc_user: admin
        bmc_via: localhost
        brevane_program: brevane-test
        brevane_timeout: 120
        tune_file: $work/balanced.cfg
        # Three runs of one second a side: enough to judge, and short.
        tune_ostrum_args: ['-m', 'topdown', '-t', '1', '-i', '1']
        tune_repeats: 3
        tune_figure: {report: "Top-down Analysis Summary", row: "Instructions Per Cycle", column: "value"}
        tune_min_change: 5
        tune_restart_wait: 20
        tune_report_program: $report
        # Batches of seven, in the order listed: the hosts that restart
        # (h1 to h5, h9, h11) together, then h6, h7, h8 and h10.
        tune_serial: 7
        fleet_report_program: $fleet_report
        fleet_baseline_file: $work/balanced.cfg
        quendar_results_dir: $work/results
      hosts:
EOF
    for i in 0 1 2 3 4 8 10 5 6 7 9; do
        name=${hosts[$i]}
        echo "        $name:"
        echo "          ansible_host: 10.210.$((i + 1)).2"
        echo "          bmc_address: 127.0.0.1:$(cat "$work/$name/bmc-port")"
        echo "          bmc_password: tune-pw-$i"
        echo "          tune_boot_id_command: [cat, $work/$name/boot_id]"
        echo "          ostrum_environment: {QUENDAR_SYSROOT: $sysroot, QUENDAR_PMU_SIM: $work/$name/pmu.sim}"
        [ "$name" = h4 ] && echo "          tune_restart_wait: 6"
        [ "$name" = h6 ] && echo "          tune_file: $work/as-is.cfg"
        [ "$name" = h7 ] && echo "          tune_file: $work/phone.cfg"
        [ "$name" = h1 ] && echo "          bmc_ca: $work/bmc0/cert.pem"
        [ "$name" = h2 ] && echo "          bmc_pin: $h2_pin"
        [ "$name" = h11 ] && echo "          quendar_copy_dir: $work/h11-bin"
        [ "$name" = h10 ] && echo "          tune_ignore_attributes: [AdminPhone]"
    done
    cat <<EOF
    local:
      hosts:
        localhost:
          ansible_connection: local
          ansible_python_interpreter: /usr/bin/python3
          quendar_environment: {QUENDAR_SYSROOT: $sysroot}
EOF
} >"$work/inventory.yml"

use_test_ansible_config "$work" 10

for i in "${!hosts[@]}"; do
    up=no
    for _ in $(seq 50); do
        ip netns exec "$ctl" ssh -F /dev/null -i "$work/client/id" -o IdentitiesOnly=yes -o BatchMode=yes \
            -o UserKnownHostsFile="$work/client/known_hosts" -o ConnectTimeout=2 "root@10.210.$((i + 1)).2" true \
            2>/dev/null && { up=yes; break; }
        sleep 0.2
    done
    [ "$up" = yes ] || { fail "${hosts[$i]} does not answer over ssh: $(cat "$work/${hosts[$i]}/sshd.log")"; finish; }
done

play() {
    local log=$1
    shift
    (cd "$work" && ip netns exec "$ctl" ansible-playbook -i "$work/inventory.yml" "$@") >"$work/$log" 2>&1
}
show() { sed 's/^/    | /' "$work/$1" | tail -60 >&2; }
# csv_rows <file>: the rows after the header as host|field|field... lines.
csv_rows() {
    python3 -c 'import csv, sys
for row in list(csv.reader(open(sys.argv[1], newline="")))[1:]:
    print("|".join(row[1:]))' "$1"
}
# bios <index> <what> [attribute]: an attribute (PowerProfile unless named)
# in force (Bios) or pending (Bios/Settings) at a host's BMC; - when absent.
bios() {
    local path=/redfish/v1/Systems/437XR1138R2/Bios
    [ "$2" = pending ] && path=$path/Settings
    ip netns exec "$ctl" curl -sk -u "admin:tune-pw-$1" "https://127.0.0.1:$(cat "$work/${hosts[$1]}/bmc-port")$path" |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["Attributes"].get(sys.argv[1], "-"))' "${3:-PowerProfile}"
}
# field <csv> <host> <column>: a host's cell of one of the run's CSV files.
field() {
    python3 -c 'import csv, sys
print("".join(row[sys.argv[3]] for row in csv.DictReader(open(sys.argv[1], newline="")) if row["host"] == sys.argv[2]))' "$@"
}
# writes <index>: the requests a host's BMC got that write (PATCH, POST, PUT, DELETE).
writes() { grep -cE '^(PATCH|POST|PUT|DELETE) ' "$work/bmc$1/requests.log"; }
count() { [ -f "$1" ] && wc -l <"$1" || echo 0; }

# fleet_rows <csv> <column>...: host|column|column... per row of fleet.csv.
fleet_rows() {
    python3 -c 'import csv, sys
for row in csv.DictReader(open(sys.argv[1], newline="")):
    print("|".join([row["host"]] + [row.get(c, "?") for c in sys.argv[2:]]))' "$@"
}

# --- the first run
# tune_serial comes from the group's variables: two batches.
if play tune-1.log "$src/deploy/ansible/tune.yml"; then
    fail "tune.yml ends with status 0 although h4, h5, h8 and h9 failed"
else
    pass "tune.yml ends non-zero when hosts failed"
fi
grep -q "4 of 11 hosts failed (h4, h5, h9, h8)" "$work/tune-1.log" && pass "tune.yml names h4, h5, h9 and h8" ||
    { fail "tune.yml does not name h4, h5, h9 and h8 as failed"; show tune-1.log; }
hosts_csv=$(ls "$work"/results/tune-*-hosts.csv 2>/dev/null | head -1)
steps_csv=${hosts_csv%-hosts.csv}.csv
changes_csv=${hosts_csv%-hosts.csv}-changes.csv
run1=${hosts_csv##*/tune-}
run1=${run1%-hosts.csv}
check "the hosts' decisions, the steps and the changes written" test -s "$hosts_csv" -a -s "$steps_csv" -a -s "$changes_csv"
csv_rows "$hosts_csv" >"$work/hosts-1.rows"
csv_rows "$steps_csv" >"$work/steps-1.rows"
csv_rows "$changes_csv" >"$work/changes-1.rows"
# host  decision  state  in force  pending  restarts  patches
while read -r name decision state force pending restarts patches; do
    i=$(( ${name#h} - 1 ))
    row=$(grep "^$name|" "$work/hosts-1.rows")
    check "$name: decided ${decision//_/ } ($row)" [ "$(field "$hosts_csv" "$name" decision)" = "${decision//_/ }" ]
    check "$name: left ${state//_/ }" [ "$(field "$hosts_csv" "$name" state)" = "${state//_/ }" ]
    check "$name: PowerProfile $force in force at its BMC" [ "$(bios "$i" force)" = "$force" ]
    check "$name: pending at its BMC: $pending" [ "$(bios "$i" pending)" = "$pending" ]
    check "$name: restarted $restarts times ($(count "$work/bmc$i/resets.jsonl"))" [ "$(count "$work/bmc$i/resets.jsonl")" = "$restarts" ]
    check "$name: $patches PATCHes" [ "$(count "$work/bmc$i/patches.jsonl")" = "$patches" ]
    check "$name: the export brought home" grep -qx "PowerProfile *: *MaxPerf" "$work/results/$name/bios-before-"*.cfg
done <<'CASES'
h1 keep changed Balanced - 1 1
h2 keep changed Balanced - 1 1
h3 roll_back rolled_back MaxPerf - 2 2
h4 did_not_come_back rollback_staged Balanced MaxPerf 1 2
h5 failed rolled_back MaxPerf - 2 2
h6 left_alone unchanged MaxPerf MaxPerf 0 0
h7 left_alone unchanged MaxPerf MaxPerf 0 0
h8 failed unchanged MaxPerf MaxPerf 0 0
h9 roll_back partly_rolled_back MaxPerf - 2 2
h10 left_alone unchanged MaxPerf MaxPerf 0 0
h11 roll_back rolled_back MaxPerf - 2 2
CASES
# The readings behind the decisions, from three runs a side: IPC 1.6
# before; 2.0 after on h1, h2 and h9, 1.2 on h3, with no spread (the
# interval is the change itself); h11's 1.6 and 2.0 are means of runs that
# scatter, so its interval holds 0.
# host  before  after  change %  interval  n before/after  reading  reason (a prefix)
while IFS='|' read -r name before after change interval runs reading reason; do
    check "$name: the reading behind its decision ($(grep "^$name|" "$work/hosts-1.rows"))" python3 - "$hosts_csv" \
        "$name" "$before" "$after" "$change" "$interval" "$runs" "$reading" "$reason" <<'PY'
import csv, sys
path, host, before, after, change, interval, runs, reading, reason = sys.argv[1:]
row = next(r for r in csv.DictReader(open(path, newline="")) if r["host"] == host)
near = lambda text, value: abs(float(text) - float(value)) < 0.01
assert near(row["figure_before"], before) and near(row["figure_after"], after), row
assert near(row["change_percent"], change), row
low, high = interval.split(",")
if low == "wide":  # the interval holds 0 and more
    assert float(row["ci_low"]) < 0 < float(row["ci_high"]), row
else:
    assert near(row["ci_low"], low) and near(row["ci_high"], high), row
assert f'{row["samples_before"]}/{row["samples_after"]}' == runs, row
assert row["reads_as"] == reading, row
assert row["reason"].startswith(reason), (row["reason"], reason)
PY
done <<'CASES'
h1|1.6|2|25|0.4,0.4|3/3|up-large|the data show the change asked for (change +0.4 (+25 %), 99 % interval [0.4, 0.4], n = 3 before, 3 after; reads up-large)
h2|1.6|2|25|0.4,0.4|3/3|up-large|the data show the change asked for
h3|1.6|1.2|-25|-0.4,-0.4|3/3|down-large|a change the wrong way (change -0.4 (-25 %), 99 % interval [-0.4, -0.4], n = 3 before, 3 after; reads down-large)
h9|1.6|2|25|0.4,0.4|3/3|up-large|changed more than asked: AdminPhone ((not exported) -> 5550123), ProcTurboMode (Enabled -> Disabled)
h11|1.6|2|25|wide,|3/3|noise|no change the data show (change +0.4 (+25 %), 99 % interval [-
CASES
batches=$(grep -c '^PLAY \[Tune every host, a batch at a time\]' "$work/tune-1.log")
check "tune_serial from the group's variables: two batches, not $batches" [ "$batches" = 2 ]
step() { grep -q "^$1|$2|$3" "$work/steps-1.rows"; }
check "h3: the rollback checked every attribute" step h3 rollback "ok|every attribute as at the start"
check "h4: its restart named: did not come back" step h4 restart "did not come back"
check "h4: its rollback staged at the BMC" step h4 rollback staged
check "h4: nothing more restarted after it stayed down" [ "$(count "$work/bmc3/resets.jsonl")" = 1 ]
check "h5: its measurement after the change failed" step h5 after failed
check "h5: the rollback checked every attribute" step h5 rollback "ok|every attribute as at the start"
check "h6: the dry run found nothing to change" step h6 dry-run "nothing to change"
check "h7: the export lacks AdminPhone, so nothing changed" \
    grep -q "^h7|dry-run|export lacks a setting|the export left out AdminPhone: not changed" "$work/steps-1.rows"
for name in h6 h7 h10; do
    check "$name: not measured" sh -c "! grep -q '^$name|before|' '$work/steps-1.rows'"
done
# h9: what its restart put in force, each attribute with whether it was
# asked for; turbo put back by the roll-back, AdminPhone named as what it
# could not put back (the export left it out).
check "h9: every attribute its restart changed, asked for or not ($(grep '^h9|' "$work/changes-1.rows" | tr '\n' ' '))" \
    [ "$(grep '^h9|' "$work/changes-1.rows" | tr '\n' ' ')" = "h9|AdminPhone|(not exported)|5550123|not asked h9|PowerProfile|MaxPerf|Balanced|asked h9|ProcTurboMode|Enabled|Disabled|not asked " ]
check "h9: its changes step says so" step h9 changes "changed more than asked|3 changed: AdminPhone (not asked), PowerProfile (asked), ProcTurboMode (not asked)"
check "h9: the roll-back names what it could not put back" \
    step h9 rollback "not all restored|not restored: AdminPhone (not in the export of the start, so it cannot be put back; now 5550123)\$"
check "h9: turbo in force again at its BMC" [ "$(bios 8 force ProcTurboMode)" = Enabled ]
check "h1: its change put PowerProfile alone in force" [ "$(grep '^h1|' "$work/changes-1.rows")" = "h1|PowerProfile|MaxPerf|Balanced|asked" ]
# h10: the SATA mode staged by someone else is named and never slipped in:
# nothing written to its BMC, the setting still staged.
check "h10: left alone for the staged setting ($(grep '^h10|dry-run|' "$work/steps-1.rows"))" \
    step h10 dry-run "staged settings not asked for|EmbeddedSata\$"
check "h10: its reason names the setting" [ "$(field "$hosts_csv" h10 reason)" = "staged settings not asked for: EmbeddedSata" ]
check "h10: nothing written to its BMC ($(writes 9))" [ "$(writes 9)" = 0 ]
check "h10: the SATA mode still staged, not in force" [ "$(bios 9 pending EmbeddedSata) $(bios 9 force EmbeddedSata)" = "Ahci Raid" ]
# The settings at each host's end: what it was left with.
for case in h1:Balanced h3:MaxPerf h9:MaxPerf h6:MaxPerf h10:MaxPerf; do
    name=${case%%:*}
    check "$name: the settings at the run's end kept, PowerProfile ${case#*:}" \
        grep -qx "PowerProfile *: *${case#*:}" "$work/results/$name/bios-end-$run1.cfg"
done
check "h4: no settings at the end of a host that did not come back" test ! -e "$work/results/h4/bios-end-$run1.cfg"
# h8's archive: refused as it came home, named on its rows, nothing of it
# unpacked; nothing set-uid, no device, FIFO or link anywhere in the results.
refusal="h8: ostrum-[0-9TZ]*-before.tar.gz refused: member './quendar-sh' is set-uid"
check "h8: its first measurement refused ($(grep '^h8|before|' "$work/steps-1.rows"))" \
    grep -q "^h8|before|failed|$refusal\$" "$work/steps-1.rows"
check "h8: the refusal is its detail" grep -q "^h8|failed|unchanged|.*|$refusal\$" "$work/hosts-1.rows"
unpacked=$(find "$work/results/h8" -mindepth 1 -maxdepth 1 -type d | tr '\n' ' ')
check "h8: nothing of its archive unpacked${unpacked:+ ($unpacked)}" [ -z "$unpacked" ]
planted=$(find "$work/results" \( -perm -4000 -o -perm -2000 -o ! -type f ! -type d \) -printf '%M %p\n' | head -5)
check "no set-uid or set-gid file, device, FIFO or link in the results${planted:+ ($planted)}" [ -z "$planted" ]
check "nothing written outside h8's directory" test ! -e "$work/h8-escaped" -a ! -e "$work/results/h8-escaped"
if grep -rqa 'tune-pw-' "$work"/*.log "$work/results"; then
    fail "a BMC password shows in Ansible's output or the results"
else
    pass "no BMC password in Ansible's output or the results"
fi
left=$(find /var/tmp -maxdepth 1 -name 'quendar-tune.*' -newer "$work/inventory.yml" | tr '\n' ' ')
check "every private directory of the run removed${left:+ ($left)}" [ -z "$left" ]

# The fleet's page and CSV of the first run, in the run's own directory.
cp "$work/results/$run1/fleet.csv" "$work/fleet-1.csv" 2>/dev/null || fail "no results/$run1/fleet.csv after the first run"
cp "$work/results/$run1/fleet.html" "$work/fleet-1.html" 2>/dev/null || fail "no results/$run1/fleet.html after the first run"
# The drift from the baseline at the run's end, then at its start: the
# hosts kept have none left, those rolled back or left alone keep theirs.
fleet_rows "$work/fleet-1.csv" decision state "step dry-run" "step restart" "step rollback" drift_attributes \
    drift_attributes_at_start >"$work/fleet-1.rows"
while IFS= read -r want; do
    check "fleet.csv: $want ($(grep "^${want%%|*}|" "$work/fleet-1.rows"))" grep -qxF "$want" "$work/fleet-1.rows"
done <<'ROWS'
h1|keep|changed|would change: PowerProfile|ok|||PowerProfile: Balanced -> MaxPerf
h2|keep|changed|would change: PowerProfile|ok|||PowerProfile: Balanced -> MaxPerf
h3|roll back|rolled back|would change: PowerProfile|ok|ok: every attribute as at the start|PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h4|did not come back|rollback staged|would change: PowerProfile|did not come back: not back within 6 s|staged: the export waits at the BMC for the next start||PowerProfile: Balanced -> MaxPerf
h5|failed|rolled back|would change: PowerProfile|ok|ok: every attribute as at the start|PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h6|left alone|unchanged|nothing to change|||PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h7|left alone|unchanged|export lacks a setting: the export left out AdminPhone: not changed|||PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h8|failed|unchanged|would change: PowerProfile|||PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h9|roll back|partly rolled back|would change: PowerProfile|ok|not all restored: not restored: AdminPhone (not in the export of the start, so it cannot be put back; now 5550123)|PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h10|left alone|unchanged|staged settings not asked for: EmbeddedSata|||PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
h11|roll back|rolled back|would change: PowerProfile|ok|ok: every attribute as at the start|PowerProfile: Balanced -> MaxPerf|PowerProfile: Balanced -> MaxPerf
ROWS
# Every roll-back with its reason and reading; what h9's change put in force.
fleet_rows "$work/fleet-1.csv" reads_as samples_before samples_after reason changed_attributes >"$work/fleet-1.reasons"
check "fleet.csv: each decision's reading and reason ($(tr '\n' ' ' <"$work/fleet-1.reasons"))" \
    python3 - "$work/fleet-1.reasons" <<'PY'
import sys
rows = {line.split("|")[0]: line.rstrip("\n").split("|")[1:] for line in open(sys.argv[1])}
want = {"h1": ("up-large", "the data show the change asked for ("), "h3": ("down-large", "a change the wrong way ("),
        "h9": ("up-large", "changed more than asked: AdminPhone ((not exported) -> 5550123), ProcTurboMode"),
        "h11": ("noise", "no change the data show ("), "h5": ("", "measurement after: "),
        "h10": ("", "staged settings not asked for: EmbeddedSata")}
for host, (reading, reason) in want.items():
    got_reading, before, after, got_reason, changed = rows[host]
    assert got_reading == reading and got_reason.startswith(reason), (host, rows[host])
    assert (before, after) == (("3", "3") if reading else ("", "")), (host, rows[host])
assert rows["h9"][4] == ("AdminPhone: (not exported) -> 5550123 (not asked); PowerProfile: MaxPerf -> Balanced (asked); "
                         "ProcTurboMode: Enabled -> Disabled (not asked)"), rows["h9"]
assert rows["h1"][4] == "PowerProfile: MaxPerf -> Balanced (asked)", rows["h1"]
PY
fleet_rows "$work/fleet-1.csv" "before IPC" "after IPC" outliers problems >"$work/fleet-1.figures"
check "fleet.csv: the IPC before and after (means of three runs), h4 and h3 marked ($(tr '\n' ' ' <"$work/fleet-1.figures"))" \
    python3 - "$work/fleet-1.figures" <<'PY'
import sys
rows = {line.split("|")[0]: line.rstrip("\n").split("|")[1:] for line in open(sys.argv[1])}
def near(text, value): return text != "" and abs(float(text) - value) < 0.01
want = {"h1": (1.6, 2.0), "h2": (1.6, 2.0), "h3": (1.6, 1.2), "h4": (0.8, None), "h5": (1.6, None),
        "h6": (None, None), "h7": (None, None), "h8": (None, None), "h9": (1.6, 2.0), "h10": (None, None),
        "h11": (1.6, 2.0)}
for host, (before, after) in want.items():
    b, a, outliers, problems = rows[host]
    assert (b == "") if before is None else near(b, before), (host, b)
    assert (a == "") if after is None else near(a, after), (host, a)
marked = {host: set(filter(None, row[2].split("; "))) for host, row in rows.items()}
assert "before IPC" in marked["h4"] and "after IPC" in marked["h3"], marked
assert not any("IPC" in m for h, ms in marked.items() if h not in ("h3", "h4") for m in ms), marked
assert "perf_info.json" in rows["h5"][3], rows["h5"]
PY
fleet_rows "$work/fleet-1.csv" "step before" >"$work/fleet-1.before"
check "fleet.csv: h8's first measurement named with the refusal ($(grep '^h8|' "$work/fleet-1.before"))" \
    grep -q "^h8|failed: $refusal\$" "$work/fleet-1.before"
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
    fail "no chromium to render the fleet page (scripts/install-deps.sh installs it)"
else
    timeout 120 "$browser" "${CHROMIUM_FLAGS[@]}" \
        --user-data-dir="$(mktemp -d "$work/chromium.XXXXXX")" \
        --dump-dom "file://$work/fleet-1.html" >"$work/fleet-1.dom" 2>"$work/chromium.err" ||
        fail "chromium could not load the fleet page: $(tail -3 "$work/chromium.err")"
    cat >"$work/fleet-1.expect" <<'EOF'
{"decisions": {"h1": "keep", "h2": "keep", "h3": "roll back", "h4": "did not come back", "h5": "failed",
               "h6": "left alone", "h7": "left alone", "h8": "failed", "h9": "roll back", "h10": "left alone",
               "h11": "roll back"},
 "drift": {"h1": ["PowerProfile"], "h6": ["PowerProfile"]},
 "drift_end": {"h1": {"PowerProfile": "Balanced"}, "h3": {"PowerProfile": "MaxPerf"},
               "h4": {"PowerProfile": "not known"}},
 "reasons": {"h9": "changed more than asked: ", "h10": "staged settings not asked for: EmbeddedSata",
             "h11": "no change the data show (", "h3": "a change the wrong way ("},
 "intervals": {"h1": "[0.4, 0.4]", "h3": "[-0.4, -0.4]"},
 "changes": {"h9": {"AdminPhone": "not asked", "PowerProfile": "asked", "ProcTurboMode": "not asked"},
             "h1": {"PowerProfile": "asked"}},
 "steps": {"h4": {"restart": "did not come back"}, "h5": {"after": "failed", "rollback": "ok"},
           "h6": {"dry-run": "nothing to change"}, "h8": {"before": "failed: h8: ostrum-"},
           "h9": {"changes": "changed more than asked", "rollback": "not all restored"}},
 "outliers": {"h4": ["IPC"], "h3": ["IPC"]}}
EOF
    check "the fleet page's DOM" python3 "$src/tests/fleet/fleet_dom.py" "$work/fleet-1.dom" h4 "$work/fleet-1.expect"
fi

# --- the second run on the hosts whose settings are in force: no apply,
# no restart; and on h10 with tune_staged: discard: the SATA mode staged by
# someone else is set back first, then the change is made and kept.
for i in 0 1 5 9; do
    count "$work/bmc$i/patches.jsonl" >"$work/bmc$i/patches-1"
    count "$work/bmc$i/resets.jsonl" >"$work/bmc$i/resets-1"
done
if play tune-2.log "$src/deploy/ansible/tune.yml" -e tune_hosts=h1,h2,h6,h10 -e tune_staged=discard; then
    pass "tune.yml again on h1, h2, h6, and h10 with tune_staged: discard"
else
    fail "tune.yml again on h1, h2, h6, and h10 with tune_staged: discard"
    show tune-2.log
fi
hosts_csv=$(ls "$work"/results/tune-*-hosts.csv | grep -vxF "$hosts_csv" | head -1)
run2=${hosts_csv##*/tune-}
run2=${run2%-hosts.csv}
csv_rows "${hosts_csv:-/dev/null}" >"$work/hosts-2.rows"
check "the second run has a row per host and only those" \
    [ "$(cut -d'|' -f1 "$work/hosts-2.rows" | tr '\n' ' ')" = "h1 h2 h6 h10 " ]
fleet_rows "$work/results/$run2/fleet.csv" decision drift >"$work/fleet-2.rows"
check "fleet.csv of the second run: h6 alone drifts from the baseline at the end ($(tr '\n' ' ' <"$work/fleet-2.rows"))" \
    [ "$(tr '\n' ' ' <"$work/fleet-2.rows")" = "h1|left alone|0 h2|left alone|0 h6|left alone|1 h10|keep|0 " ]
for i in 0 1 5; do
    name=${hosts[$i]}
    check "$name: left alone the second time" grep -q "^$name|left alone|" "$work/hosts-2.rows"
    check "$name: no PATCH the second time" [ "$(count "$work/bmc$i/patches.jsonl")" = "$(cat "$work/bmc$i/patches-1")" ]
    check "$name: no restart the second time" [ "$(count "$work/bmc$i/resets.jsonl")" = "$(cat "$work/bmc$i/resets-1")" ]
done
check "h10: kept the second time ($(grep '^h10|' "$work/hosts-2.rows"))" grep -q "^h10|keep|changed|" "$work/hosts-2.rows"
check "h10: the staged SATA mode set back, then the change: two PATCHes, one restart" \
    [ "$(count "$work/bmc9/patches.jsonl") $(count "$work/bmc9/resets.jsonl")" = "2 1" ]
check "h10: Balanced and the SATA mode of before in force, nothing pending" \
    [ "$(bios 9 force) $(bios 9 force EmbeddedSata) $(bios 9 pending EmbeddedSata)" = "Balanced Raid -" ]
csv_rows "${hosts_csv%-hosts.csv}-changes.csv" >"$work/changes-2.rows"
check "h10: what its restart put in force, AdminPhone reported but ignored ($(grep '^h10|' "$work/changes-2.rows" | tr '\n' ' '))" \
    [ "$(grep '^h10|' "$work/changes-2.rows" | tr '\n' ' ')" = "h10|AdminPhone|(not exported)|5550199|ignored h10|PowerProfile|MaxPerf|Balanced|asked " ]

# --- drift from the settings the group should have: h1 and h2 kept
# Balanced, h3 was rolled back and h6 was never changed
for i in 0 1 2 5; do count "$work/bmc$i/patches.jsonl" >"$work/bmc$i/patches-2"; count "$work/bmc$i/resets.jsonl" >"$work/bmc$i/resets-2"; done
if play drift.log "$src/deploy/ansible/drift.yml" -e drift_hosts=h1,h2,h3,h6 -e drift_baseline_file="$work/balanced.cfg"; then
    pass "drift.yml"
else
    fail "drift.yml"
    show drift.log
fi
drift_csv=$(ls "$work"/results/drift-*.csv 2>/dev/null | head -1)
run3=${drift_csv##*/drift-}
run3=${run3%.csv}
csv_rows "${drift_csv:-/dev/null}" >"$work/drift.rows"
check "drift: one row per host, the drifted attribute named ($(tr '\n' ' ' <"$work/drift.rows"))" \
    [ "$(tr '\n' ' ' <"$work/drift.rows")" = "h1|same||| h2|same||| h3|drift|PowerProfile|Balanced|MaxPerf h6|drift|PowerProfile|Balanced|MaxPerf " ]
fleet_rows "$work/results/$run3/fleet.csv" "step export" drift_attributes >"$work/fleet-drift.rows"
check "drift.yml's fleet.csv: h3 and h6 drift ($(tr '\n' ' ' <"$work/fleet-drift.rows"))" \
    [ "$(tr '\n' ' ' <"$work/fleet-drift.rows")" = "h1|ok| h2|ok| h3|ok|PowerProfile: Balanced -> MaxPerf h6|ok|PowerProfile: Balanced -> MaxPerf " ]
for i in 0 1 2 5; do
    check "${hosts[$i]}: drift.yml changed nothing" \
        [ "$(count "$work/bmc$i/patches.jsonl") $(count "$work/bmc$i/resets.jsonl")" = "$(cat "$work/bmc$i/patches-2") $(cat "$work/bmc$i/resets-2")" ]
done

# --- every run keeps its page, and the index lists them, newest first
check "the first run's page is still there" test -s "$work/results/$run1/fleet.html"
check "results/index.html lists the three runs, newest first" python3 - "$work/results/index.html" "$run3" "$run2" "$run1" <<'PY'
import re, sys
page = open(sys.argv[1], encoding="utf-8").read()
runs = re.findall(r'<tr data-run="([^"]*)"><th><a href="([^"]*)/fleet.html">', page)
assert [run for run, _ in runs] == sys.argv[2:], runs
assert all(link == run for run, link in runs), runs
PY
finish
