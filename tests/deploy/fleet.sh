#!/usr/bin/env bash
# The playbooks of deploy/ansible against three hosts made on this machine:
# network namespaces joined to a control namespace by veth pairs, each host
# with its own sshd, host name (UTS namespace), /tmp, /var/log, /run and
# working directories (mount namespace), reached with a key made here.
# Installs the tools (twice: the second run changes nothing), runs Welbrin
# on all three (one refuses its options on purpose, and a fourth inventory
# host cannot be reached), Ostrum on a described Q60 with a simulated PMU
# per host, and Brevane for three simulated BMCs through the third host;
# then checks every archive brought home and the summary. After the
# second install, packages made again from changed source reach every host
# again, by dpkg and as copies.
#
# All the while a throwaway unprivileged user on the hosts does what a
# hostile local user would: plants the directory the playbooks once worked
# in, /var/tmp/quendar, with run names of the coming minutes leading into
# root-only places, archives leading onto a root file or kept by the user,
# and keeps swapping its own package in where root's package was put. A
# dpkg on root's PATH on the hosts records each package it is given. Root
# must install only the control node's packages and write nowhere the user
# chose, and quendar_workdir is refused unless root alone can change it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
serialise_with_other_runs
src=$QUENDAR_SOURCE_DIR
hostbuild=$QUENDAR_BINARY_DIR
a64=$(aarch64_tree)
playbooks=$src/deploy/ansible

# Outside /tmp: every host gets its own /tmp, and must still see this (its
# own /var/tmp shows this directory at the same place).
work=$(mktemp -d /var/tmp/quendar-fleet.XXXXXX)
# What the hosts must still see in their own /var/tmp: this directory, and
# the source and build trees when they live there too (a CI copy does).
shown=("${work##*/}")
for tree in "$src" "$hostbuild" ${a64:+"$a64"}; do
    case "$(cd "$tree" && pwd -P)/" in
    /var/tmp/*/*)
        top=$(cd "$tree" && pwd -P)
        top=${top#/var/tmp/}
        top=${top%%/*}
        case " ${shown[*]} " in *" $top "*) ;; *) shown+=("$top") ;; esac
        ;;
    esac
done
tag=qf$$
ctl=${tag}c
hosts=(h1 h2 h3)
namespaces=()
welbrin_was_installed=no
dpkg-query -W -f='${Status}' quendar-welbrin 2>/dev/null | grep -q "install ok installed" && welbrin_was_installed=yes
attacker=qfatk$$
attacker_pids=()

cleanup() {
    local ns pids pid
    for pid in "${attacker_pids[@]}"; do kill "$pid" 2>/dev/null; done
    if id "$attacker" >/dev/null 2>&1; then
        pids=$(pgrep -u "$attacker")
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
        for _ in $(seq 50); do pgrep -u "$attacker" >/dev/null || break; sleep 0.1; done
        userdel "$attacker" 2>/dev/null || echo "could not remove the user $attacker" >&2
    fi
    for ns in "${namespaces[@]}"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill $pids 2>/dev/null
    done
    for _ in $(seq 50); do
        pids=""
        for ns in "${namespaces[@]}"; do pids="$pids$(ip netns pids "$ns" 2>/dev/null)"; done
        [ -z "$pids" ] && break
        sleep 0.1
    done
    for ns in "${namespaces[@]}"; do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    if [ "$welbrin_was_installed" = no ] && dpkg-query -W quendar-welbrin >/dev/null 2>&1; then
        dpkg --purge quendar-welbrin >/dev/null 2>&1 || echo "could not remove quendar-welbrin" >&2
    fi
    # FLEET_KEEP=1 keeps the work directory (logs, results) for a look.
    [ -n "${FLEET_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- packages and programs the hosts get
mkdir -p "$work/debs"
cp "$hostbuild"/packages/quendar-welbrin_*_amd64.deb "$work/debs/" || { fail "no amd64 package (deploy_packages builds it)"; finish; }
version=$(dpkg-deb -f "$work"/debs/quendar-welbrin_*_amd64.deb Version)
if [ -n "$a64" ] && cp "$a64"/packages/quendar-{ostrum,brevane}_*_arm64.deb "$work/debs/" &&
    [ -x "$a64/tests/brevane/brevane-test" ]; then
    quendar=yes
else
    quendar=no
    skip "Ostrum and Brevane on the fleet: $AARCH64_MISSING, or its packages and brevane-test are not built"
fi

# --- the user who attacks the hosts, and the dpkg that records what root installs
useradd -M -U -d /nonexistent -s /usr/sbin/nologin "$attacker" || { fail "cannot add a user"; finish; }
sha256sum "$work"/debs/*.deb | cut -d' ' -f1 >"$work/debs.sha256"
mkdir -p "$work/standin"
cat >"$work/standin/dpkg" <<EOF
#!/bin/bash
# dpkg as root finds it on the test's hosts: each package given to -i is
# copied once, and the host, the name it was given by, the sha256 of the
# copy and the owner and mode of its directory are recorded; only a package
# of the control node is then installed (from the copy), anything else is
# refused, so that no stranger's maintainer script runs.
args=()
for arg in "\$@"; do
    case \$arg in
    *.deb)
        copy=\$(mktemp "$work/standin/copy.XXXXXX") && cp -- "\$arg" "\$copy" || exit 2
        sum=\$(sha256sum <"\$copy" | cut -d' ' -f1)
        echo "\$(hostname) \$arg \$sum \$(stat -c '%U %a' -- "\$(dirname -- "\$arg")")" >>"$work/dpkg-installs.log"
        grep -qx "\$sum" "$work/debs.sha256" || { echo "dpkg (test): \$arg is not a package of the control node" >&2; exit 2; }
        args+=("\$copy") ;;
    *) args+=("\$arg") ;;
    esac
done
exec /usr/bin/dpkg "\${args[@]}"
EOF
chmod 0755 "$work/standin/dpkg"
: >"$work/dpkg-installs.log"

# --- the hosts
mkdir -p "$work/client" "$work/mnt/bin" "$work/mnt/conf"
ssh-keygen -q -t ed25519 -N '' -C fleet-test -f "$work/client/id" || { fail "ssh-keygen"; finish; }
cp "$work/client/id.pub" "$work/client/authorized_keys"
: >"$work/client/known_hosts"
ip netns add "$ctl" && namespaces+=("$ctl")
ip -n "$ctl" link set lo up
for i in 1 2 3; do
    name=h$i
    ns=$tag$name
    dir=$work/$name
    address=10.209.$i.2
    mkdir -p "$dir/tmp" "$dir/log" "$dir/work" "$dir/bin" "$dir/conf" "$dir/secret"
    for place in "${shown[@]}"; do mkdir -p "$dir/vartmp/$place"; done
    chmod 1777 "$dir/tmp" "$dir/vartmp"
    chmod 0755 "$dir/work"
    # Root's own places, which the user's links lead to.
    chmod 0750 "$dir/secret"
    (umask 077 && echo "secret of $name" >"$dir/secret/secret.txt" && echo "root's file of $name" >"$dir/secret/victim")
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_key"
    echo "$address $(cut -d' ' -f1,2 "$dir/host_key.pub")" >>"$work/client/known_hosts"
    cat >"$dir/sshd_config" <<EOF
ListenAddress $address
HostKey $dir/host_key
PidFile $dir/sshd.pid
AuthorizedKeysFile $work/client/authorized_keys
# The key file is in this test's own 0700 directory, but that lies in the
# sticky, world-writable /var/tmp, which StrictModes refuses.
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
# The recording dpkg first on root's PATH.
SetEnv PATH=$work/standin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
Subsystem sftp internal-sftp
LogLevel ERROR
EOF
    add_test_host "$ns" "$ctl" "${tag}v$i" "10.209.$i.1" "$address"
    # The host's own name and private places, then its sshd in the foreground.
    # /run holds a work directory of root's (quendar_workdir of h2), the
    # root-only place the user's links lead to, and work directories the
    # playbooks must refuse: the user's own, a link, one writable by a
    # group. The host's own /var/tmp keeps this test's directory at its
    # place, and the user plants /var/tmp/quendar there.
    ip netns exec "$ns" unshare --uts --mount --propagation private -- /bin/sh -c '
        set -e
        hostname "$1"
        mount --bind "$2/tmp" /tmp
        mount --bind "$2/log" /var/log
        mount -t tmpfs -o mode=0755 tmpfs /run
        mkdir -m 0755 /run/sshd
        for place in bin conf; do mount --bind "$2/$place" "$3/$place"; done
        mkdir -m 0755 /run/quendar-work /run/quendar-user
        mount --bind "$2/work" /run/quendar-work
        mkdir -m 0750 /run/quendar-secret
        mount --bind "$2/secret" /run/quendar-secret
        chown "$5:" /run/quendar-user
        ln -s /run/quendar-work /run/quendar-link
        mkdir -m 0770 /run/quendar-groupw
        i=0
        for place in "$@"; do
            i=$((i + 1))
            if [ "$i" -gt 5 ]; then mount --rbind "/var/tmp/$place" "$2/vartmp/$place"; fi
        done
        mount --rbind "$2/vartmp" /var/tmp
        exec /usr/sbin/sshd -D -e -f "$2/sshd_config"' sh "$name" "$dir" "$work/mnt" "$work" "$attacker" "${shown[@]}" \
        2>"$dir/sshd.log" &
done

use_test_ansible_config "$work" 15

for i in 1 2 3; do
    up=no
    for _ in $(seq 25); do
        if ip netns exec "$ctl" ssh -F /dev/null -i "$work/client/id" -o IdentitiesOnly=yes -o BatchMode=yes \
            -o UserKnownHostsFile="$work/client/known_hosts" -o ConnectTimeout=2 "root@10.209.$i.2" hostname \
            >"$work/hostname-h$i" 2>/dev/null; then
            up=yes
            break
        fi
        sleep 0.2
    done
    if [ "$up" = yes ] && [ "$(cat "$work/hostname-h$i")" = "h$i" ]; then
        pass "h$i answers over ssh with its own host name"
    else
        fail "h$i does not answer over ssh: $(cat "$work/h$i/sshd.log")"
        finish
    fi
done

# --- the user's moves, made on a host as the user, inside the host's own places
attack=$(cat <<'EOF'
import os, subprocess, sys, time
base, stash = "/var/tmp/quendar", "/var/tmp/quendar-atk"
for place in (base, stash):
    os.makedirs(place, exist_ok=True)
    os.chmod(place, 0o755)
if sys.argv[1] == "plant":
    # plant <link|kept> <tools> <seconds>: the run names of the coming
    # seconds, each a link to root's place; beside each, the archive's name
    # as a link to root's file (link) or as the user's own empty file, of
    # which the user keeps a second name (kept).
    kind, tools, seconds = sys.argv[2], sys.argv[3].split(","), int(sys.argv[4])
    now = int(time.time())
    with open(stash + "/stamps", "a") as stamps:
        for i in range(seconds):
            stamp = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(now + i))
            for tool in tools:
                run = "%s/%s-%s" % (base, tool, stamp)
                if os.path.lexists(run):
                    continue
                os.symlink("/run/quendar-secret", run)
                if kind == "link":
                    os.symlink("/run/quendar-secret/victim", run + ".tar.gz")
                else:
                    os.close(os.open(run + ".tar.gz", os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o666))
                    os.chmod(run + ".tar.gz", 0o666)
                    os.link(run + ".tar.gz", "%s/kept-%s-%s.tar.gz" % (stash, tool, stamp))
            stamps.write(stamp + "\n")
else:
    # swap <package file name> <version> <seconds>: the user's own package,
    # put again and again where root puts its package, until the test
    # leaves the word "stop" beside it.
    name, version, seconds = sys.argv[2], sys.argv[3], float(sys.argv[4])
    tree = stash + "/package"
    os.makedirs(tree + "/DEBIAN", exist_ok=True)
    with open(tree + "/DEBIAN/control", "w") as f:
        f.write("Package: quendar-welbrin\nVersion: %s\nArchitecture: amd64\n"
                "Maintainer: someone <someone@example.com>\nDescription: the user's package\n" % version)
    with open(tree + "/DEBIAN/postinst", "w") as f:
        f.write("#!/bin/sh\nid -u >/var/tmp/quendar-atk/postinst-ran\n")
    os.chmod(tree + "/DEBIAN/postinst", 0o755)
    own = stash + "/own.deb"
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", tree, own], check=True, stdout=subprocess.DEVNULL)
    os.makedirs(base + "/packages", exist_ok=True)
    target, spare = base + "/packages/" + name, base + "/packages/.spare"
    open(stash + "/swapping", "w").close()
    end = time.time() + seconds
    while time.time() < end and not os.path.exists(stash + "/stop"):
        try:
            os.unlink(spare)
        except FileNotFoundError:
            pass
        os.link(own, spare)
        os.replace(spare, target)
        time.sleep(0.01)
EOF
)
# as_attacker_on <host> <words...>: the attack program as the user on the host.
as_attacker_on() {
    local pid
    pid=$(cat "$work/$1/sshd.pid")
    shift
    nsenter -t "$pid" -m --wd=/ -- setpriv --reuid="$attacker" --regid="$attacker" --clear-groups -- \
        /usr/bin/python3 -c "$attack" "$@"
}
# plant_runs <tools>: every host planted for the next three minutes; h3's
# archives are the user's own files, the others' links to root's file.
plant_runs() {
    local host
    for host in "${hosts[@]}"; do
        as_attacker_on "$host" plant "$([ "$host" = h3 ] && echo kept || echo link)" "$1" 180 ||
            fail "$host: the user could not plant its names"
    done
}

# --- three BMCs, reachable only from h3 (its loopback), nothing staged at
# them (Brevane refuses to apply on top of settings it was not asked for).
# bmc2 and bmc3 have self-signed certificates of their own, which the test
# build of Brevane does not carry: bmc2 is trusted through its bmc_ca (the
# certificate, a file of the control node that goes to h3), bmc3 through
# its bmc_pin.
sysroot=$QUENDAR_FIXTURES/machines/q60-2s
pmusim=$QUENDAR_FIXTURES/pmu/q60-2s-demo.sim
bmc_ports=()
if [ "$quendar" = yes ]; then
    cert=$(grep '^PELLORA_TEST_BMC_CERT:' "$a64/CMakeCache.txt" | cut -d= -f2-)
    for i in 1 2 3; do
        own_cert=(--cert "$cert" --key "${cert%cert.pem}key.pem")
        [ "$i" = 1 ] || own_cert=()
        port=$(ip netns exec "${tag}h3" "$src/tests/brevane/bmcsim/start-bmcsim.sh" "$work/bmc$i" \
            "${own_cert[@]}" --password "fleet-pw-$i" --staged '{}') ||
            { fail "BMC simulator $i did not start"; finish; }
        bmc_ports+=("$port")
    done
    bmc3_pin=sha256//$(openssl x509 -in "$work/bmc3/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
        openssl dgst -sha256 -binary | base64)
    # A Brevane that takes the password from BREVANE_BMC_PASSWORD reaches the BMC.
    probe=$(ip netns exec "${tag}h3" env QUENDAR_SYSROOT="$sysroot" BREVANE_BMC_PASSWORD=fleet-pw-1 TMPDIR="$work" \
        "$a64/tests/brevane/brevane-test" -H "127.0.0.1:${bmc_ports[0]}" -U admin -D getbios 2>&1)
    if printf '%s\n' "$probe" | grep -q "Corvel ip"; then
        brevane_env=yes
    else
        brevane_env=no
        skip "brevane.yml: this Brevane build does not take the BMC password from BREVANE_BMC_PASSWORD"
    fi
fi

# A process that never runs while h3's Welbrin watches it (the hosts share
# this machine's process ids).
sleep 3600 &
idle=$!
idle_cleanup() { kill "$idle" 2>/dev/null; cleanup; }
trap idle_cleanup EXIT

# --- the inventory: three hosts, one that cannot be reached, three BMCs
# Work directories that another user could change, each set on an alias of
# h1: its row must fail with the reason (the host's /run, see above).
# alias       quendar_workdir       reason in the row's detail
refused_workdirs=(
    "wd-user     /run/quendar-user     /run/quendar-user belongs to uid"
    "wd-link     /run/quendar-link     /run/quendar-link is a link"
    "wd-shared   /var/tmp/quendar      /var/tmp is writable by others (mode 1777)"
    "wd-group    /run/quendar-groupw   /run/quendar-groupw is writable by others (mode 0770)"
    "wd-relative run/quendar-work      it must be an absolute path"
)
{
    cat <<EOF
all:
  vars:
    ansible_user: root
    ansible_ssh_private_key_file: $work/client/id
    quendar_packages_dir: $work/debs
    quendar_copy_dir: $work/mnt/bin
    brevane_conf_dir: $work/mnt/conf
    quendar_results_dir: $work/results
  children:
    welbrin:
      vars:
        welbrin_args: ["-t", "2", "-k", "fleet"]
        welbrin_timeout: 240
      hosts:
        h1: {ansible_host: 10.209.1.2}
        h2: {ansible_host: 10.209.2.2, welbrin_args: ["-t", "0", "-k", "fleet"], quendar_workdir: /run/quendar-work}
        h3: {ansible_host: 10.209.3.2, welbrin_args: ["-t", "2", "-k", "fleet", "-p", "$idle"]}
        ghost: {ansible_host: 10.209.1.2, ansible_port: 2299}
EOF
    # h1 again under other names, with work directories to refuse.
    for case in "${refused_workdirs[@]}"; do
        read -r alias path _ <<<"$case"
        echo "        $alias: {ansible_host: 10.209.1.2, quendar_workdir: $path}"
    done
    if [ "$quendar" = yes ]; then
        cat <<EOF
    quendar:
      vars:
        ostrum_args: ["-m", "bandwidth", "-t", "2", "-i", "1", "-k", "fleet"]
        ostrum_environment: "{{ quendar_environment }}"
        ostrum_timeout: 120
      hosts:
        h1: {quendar_environment: {QUENDAR_SYSROOT: $sysroot, QUENDAR_PMU_SIM: $pmusim}}
        h2: {quendar_environment: {QUENDAR_SYSROOT: $sysroot, QUENDAR_PMU_SIM: $pmusim}}
        h3:
          quendar_environment: {QUENDAR_SYSROOT: $sysroot, QUENDAR_PMU_SIM: $pmusim}
          quendar_extra_programs: [$a64/tests/brevane/brevane-test]
    bmcs:
      vars:
        bmc_user: admin
        bmc_via: h3
        brevane_program: brevane-test
        brevane_timeout: 120
      hosts:
        bmc1: {bmc_address: "127.0.0.1:${bmc_ports[0]}", brevane_action: file, brevane_file: $work/settings.cfg}
        bmc2: {bmc_address: "127.0.0.1:${bmc_ports[1]}", brevane_action: scenario, brevane_scenario: database,
               bmc_ca: $work/bmc2/cert.pem}
        bmc3:
          bmc_address: "127.0.0.1:${bmc_ports[2]}"
          bmc_pin: "$bmc3_pin"
          brevane_action: reports
          bmc_password: "{{ lookup('ansible.builtin.env', 'FLEET_BMC3_PASSWORD') }}"
EOF
    fi
} >"$work/inventory.yml"
# bmc1's settings: one that differs from the simulated BIOS, one that does not.
printf 'PowerProfile : Balanced\nProcHyperthreading : Enabled\n' >"$work/settings.cfg"
# The passwords of bmc1 and bmc2 from Ansible Vault, of bmc3 from the environment.
mkdir -p "$work/host_vars"
(umask 077 && head -c 24 /dev/urandom | base64 >"$work/vault-pass")
for i in 1 2; do
    echo "bmc_password: fleet-pw-$i" >"$work/host_vars/bmc$i.yml"
    ansible-vault encrypt --vault-password-file "$work/vault-pass" "$work/host_vars/bmc$i.yml" >/dev/null 2>&1 ||
        fail "ansible-vault encrypt"
done
export FLEET_BMC3_PASSWORD=fleet-pw-3

# play <log> <playbook> [options]: ansible-playbook from the control namespace.
play() {
    local log=$1
    shift
    (cd "$work" && ip netns exec "$ctl" ansible-playbook -i "$work/inventory.yml" \
        --vault-password-file "$work/vault-pass" "$@") >"$work/$log" 2>&1
}
show() { sed 's/^/    | /' "$work/$1" | tail -40 >&2; }
# recap <log> <host>: the host's line of the play recap.
recap() { grep -E "^$2 +:" "$work/$1" | tail -1; }
# rows <tool>: the summary rows of a tool as host,status,detail lines.
rows() {
    python3 - "$work/results/summary.csv" "$1" <<'EOF'
import csv, sys
with open(sys.argv[1], newline="") as f:
    for row in csv.DictReader(f):
        if row["tool"] == sys.argv[2]:
            print(",".join([row["host"], row["status"], row["detail"].replace(",", ";"), row["result"], row["wall_time_s"], row["options"]]))
EOF
}

# --- install, twice
# Meanwhile the user keeps its own package where the playbooks put root's.
# (Each loop ends by itself after ten minutes at most.)
for host in "${hosts[@]}"; do
    as_attacker_on "$host" swap "quendar-welbrin_${version}_amd64.deb" "$version" 600 &
    attacker_pids+=($!)
done
for host in "${hosts[@]}"; do
    for _ in $(seq 300); do [ -e "$work/$host/vartmp/quendar-atk/swapping" ] && break; sleep 0.1; done
    check "$host: the user swaps its own package in" [ -e "$work/$host/vartmp/quendar-atk/swapping" ]
done
limit=h1,h2,h3
if play install-1.log "$playbooks/install.yml" --limit "$limit"; then
    pass "install.yml installs on the three hosts"
else
    fail "install.yml"
    show install-1.log
fi
check "quendar-welbrin is installed (dpkg)" sh -c 'dpkg-query -W -f="\${Status}" quendar-welbrin | grep -q "install ok installed"'
for i in 1 2 3; do
    check "h$i: welbrin comes from the package" [ ! -e "$work/h$i/bin/welbrin" ]
    if [ "$quendar" = yes ]; then
        for program in ostrum ostrum-decode brevane; do
            check "h$i: $program copied (arm64 on an amd64 host)" [ -x "$work/h$i/bin/$program" ]
        done
        check "h$i: the scenario files copied" [ -f "$work/h$i/conf/database.cfg" ]
    fi
done
play install-2.log "$playbooks/install.yml" --limit "$limit" || { fail "install.yml, second run"; show install-2.log; }
for host in h1 h2 h3; do
    line=$(recap install-2.log "$host")
    if printf '%s\n' "$line" | grep -q 'changed=0 .*failed=0'; then
        pass "install.yml again changes nothing on $host"
    else
        fail "install.yml again on $host: $line"
    fi
done
for host in "${hosts[@]}"; do touch "$work/$host/vartmp/quendar-atk/stop"; done
for pid in "${attacker_pids[@]}"; do wait "$pid"; done
attacker_pids=()

# --- a rebuilt package deployed
# A change to the source gives the packages a new version: the version of a
# copy of the source with one file changed, given to packages whose
# programs carry a mark at their end (made again without compiling).
# quendar-brevane is made again from unchanged source: its version stays,
# its content does not, and the hosts that get copies must notice.
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q --shared "$src" "$work/src"
else
    mkdir "$work/src" && tar -C "$src" --exclude=./build -cf - . | tar -C "$work/src" -xf -
fi
echo "// changed for the fleet test" >>"$work/src/Welbrin/main.cpp"
new_version=$("$src/cmake/package-version.sh" "$work/src" | head -1)
check "changed source, new version ($version -> $new_version)" test -n "$new_version" -a "$new_version" != "$version"
# repack <deb> <version> <program>: the package made again by make-deb.sh
# with that version, its program (a path in the package) marked; prints the
# new package.
repack() {
    local deb=$1 version=$2 mark=$3 dir name file args=()
    dir=$(mktemp -d "$work/repack.XXXXXX")
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -x "$deb" "$dir/root"
    printf '\nrebuilt in %s\n' "$dir" >>"$dir/root/$mark"
    for file in "$dir"/root/usr/sbin/* "$dir"/root/usr/bin/*; do
        [ -f "$file" ] || continue
        file=${file#"$dir/root/"}
        args+=(--program "${file%/*}=$dir/root/$file")
    done
    mkdir "$dir/man"
    for file in "$dir"/root/usr/share/man/man*/*.gz; do
        gunzip -c "$file" >"$dir/man/$(basename "$file" .gz)" && args+=(--man "$dir/man/$(basename "$file" .gz)")
    done
    [ ! -d "$dir/root/etc/Brevane/conf" ] || args+=(--conffiles "/etc/Brevane/conf=$dir/root/etc/Brevane/conf")
    "$src/cmake/make-deb.sh" --name "$name" --arch "$(dpkg-deb -f "$deb" Architecture)" --version "$version" \
        --changelog "$src/doc/debian/changelog" --control "$src/cmake/packages/$name.control" \
        --copyright "$dir/root/usr/share/doc/$name/copyright" --doc "$src/README.md" --out "$dir/out" "${args[@]}"
}
# package  its new version  the program marked
rebuilds=("quendar-welbrin $new_version usr/sbin/welbrin")
if [ "$quendar" = yes ]; then
    a64_version=$(dpkg-deb -f "$work"/debs/quendar-brevane_*_arm64.deb Version)
    rebuilds+=("quendar-ostrum $new_version usr/bin/ostrum-decode" "quendar-brevane $a64_version usr/sbin/brevane")
fi
for row in "${rebuilds[@]}"; do
    read -r name new program <<<"$row"
    deb=$(repack "$work"/debs/"${name}"_*.deb "$new" "$program") || { fail "$name could not be made again"; continue; }
    rm -f "$work"/debs/"${name}"_*.deb && cp "$deb" "$work/debs/"
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./$program" | sha256sum | cut -d' ' -f1 >"$work/$name.sum"
    sha256sum <"$deb" | cut -d' ' -f1 >>"$work/debs.sha256"
done
play install-3.log "$playbooks/install.yml" --limit "$limit" ||
    { fail "install.yml with the packages made again"; show install-3.log; }
check "dpkg has the new version of quendar-welbrin" \
    [ "$(dpkg-query -W -f='${Version}' quendar-welbrin 2>&1)" = "$new_version" ]
# on <host> <command...>: the command as root on the host, in its own places.
on() { nsenter -t "$(cat "$work/$1/sshd.pid")" -m -u -n --wd=/ -- "${@:2}"; }
welbrin_line=$("$hostbuild/Welbrin/welbrin" -v 2>&1 | head -1)
for host in "${hosts[@]}"; do
    for row in "${rebuilds[@]}"; do
        read -r name _ program <<<"$row"
        # by dpkg into /usr, or copied into the host's quendar_copy_dir
        file=$work/mnt/bin/${program##*/}
        [ "$name" != quendar-welbrin ] || file=/$program
        case $name in
        quendar-welbrin) run=("$file" -v) want=$welbrin_line ;;
        quendar-ostrum) run=(sh -c "printf 'Ebiil\035tloia\007\n' | $file") want="Hello world" ;;
        quendar-brevane) run=(env QUENDAR_SYSROOT="$sysroot" "$file" -v) want="Version: rpm" ;;
        esac
        check "$host: $file is the one made again" [ "$(on "$host" sha256sum "$file" | cut -d' ' -f1)" = "$(cat "$work/$name.sum")" ]
        got=$(on "$host" "${run[@]}" 2>&1)
        check "$host: $file runs and says \"$want\"" grep -qF "$want" <<<"$got"
    done
done

# What dpkg was given: the control node's package, from a directory of root's.
if [ "$welbrin_was_installed" = yes ]; then
    skip "which package root installs: quendar-welbrin was installed on this machine before the test"
else
    check "dpkg was given a package to install" [ -s "$work/dpkg-installs.log" ]
fi
while read -r host given sum owner mode; do
    check "$host: dpkg was given the control node's package ($given, sha256 $sum)" grep -qx "$sum" "$work/debs.sha256"
    check "$host: from a directory of root's with mode 0700 ($owner $mode)" [ "$owner $mode" = "root 700" ]
done <"$work/dpkg-installs.log"

# --- Welbrin on every host: h2 refuses its options, ghost cannot be reached,
# the aliases' work directories are refused
plant_runs welbrin
# (-v: the log shows where each host's private directory was made)
if play welbrin.log "$playbooks/welbrin.yml" -v; then
    fail "welbrin.yml ends with status 0 although hosts failed"
else
    pass "welbrin.yml ends non-zero when hosts failed"
fi
refused_aliases=$(for case in "${refused_workdirs[@]}"; do read -r alias _ <<<"$case"; printf ', %s' "$alias"; done)
failed_hosts="h2, ghost$refused_aliases"
grep -qF "$((2 + ${#refused_workdirs[@]})) of $((4 + ${#refused_workdirs[@]})) hosts failed ($failed_hosts)" "$work/welbrin.log" &&
    pass "welbrin.yml names the failed hosts" || { fail "welbrin.yml does not name $failed_hosts as failed"; show welbrin.log; }
rows welbrin >"$work/welbrin.rows"
for case in "${refused_workdirs[@]}"; do
    read -r alias path reason <<<"$case"
    row=$(grep "^$alias," "$work/welbrin.rows")
    check "summary: $alias's quendar_workdir $path refused ($row)" \
        sh -c 'case $1 in "$2,failed,quendar_workdir $3 refused: $4"*) exit 0 ;; esac; exit 1' sh "$row" "$alias" "$path" "$reason"
done
check "h2: its run's private directory was made in its quendar_workdir" \
    grep -q '"path": "/run/quendar-work/quendar-welbrin\.' "$work/welbrin.log"
run=$(python3 -c '
import csv, sys
print(next(r["run"] for r in csv.DictReader(open(sys.argv[1])) if r["tool"] == "welbrin"))' "$work/results/summary.csv")
check "the user's names were planted for this run ($run)" grep -qx "$run" "$work/h1/vartmp/quendar-atk/stamps"
# h3 measures a process that never runs: perf finds nothing of it, which is
# no failure, and its row says "no data" apart from "ok".
for host in h1 h3; do
    row=$(grep "^$host," "$work/welbrin.rows")
    IFS=, read -r _ status detail result wall options <<<"$row"
    if [ "$host" = h3 ]; then
        check "summary: h3 welbrin no data ($row)" [ "$status" = "no data" ]
        check "summary: h3 names what found no data ($detail)" sh -c "printf '%s' \"\$1\" | grep -q 'tasks found no data: .*On-CPU flame graph'" sh "$detail"
        check "summary: $host options" [ "$options" = "-t 2 -k fleet -p $idle" ]
    else
        check "summary: $host welbrin ok ($row)" [ "$status" = ok ]
        check "summary: $host options" [ "$options" = "-t 2 -k fleet" ]
    fi
    check "summary: $host wall time in seconds ($wall)" python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 2 else 1)" "$wall"
    mkdir -p "$work/unpacked/$host"
    if [ -f "$result" ] && tar -xzf "$result" -C "$work/unpacked/$host"; then
        pass "$host: one archive in results/$host"
        out=$(find "$work/unpacked/$host" -maxdepth 1 -type d -name "welbrin_${host}_*_fleet")
        check "$host: the output directory is named after the host ($out)" [ -n "$out" ]
        for file in system_cpu_load.txt memory_load.txt disk_iostat.txt perf_stat.txt; do
            check "$host: $file collected" [ -s "$out/$file" ]
        done
        check "$host: the run's log went to the host's own /var/log" [ -s "$work/$host/log/welbrin5.log" ]
    else
        fail "$host: no archive $result"
    fi
done
row=$(grep '^h2,' "$work/welbrin.rows")
check "summary: h2 failed with welbrin's status ($row)" sh -c "printf '%s' '$row' | grep -q '^h2,failed,exit status 1,'"
result=$(printf '%s' "$row" | cut -d, -f4)
check "h2: its archive holds welbrin's refusal" sh -c "tar -xzOf '$result' ./welbrin-output.txt | grep -q 'invalid collection time'"
check "summary: ghost unreachable ($(grep '^ghost,' "$work/welbrin.rows"))" grep -q '^ghost,unreachable,' "$work/welbrin.rows"

# --- Ostrum on the described Q60 with a simulated PMU, every host
if [ "$quendar" = yes ]; then
    plant_runs ostrum
    if play ostrum.log "$playbooks/ostrum.yml"; then pass "ostrum.yml"; else fail "ostrum.yml"; show ostrum.log; fi
    rows ostrum >"$work/ostrum.rows"
    for host in h1 h2 h3; do
        row=$(grep "^$host," "$work/ostrum.rows")
        IFS=, read -r _ status _ result _ _ <<<"$row"
        check "summary: $host ostrum ok ($row)" [ "$status" = ok ]
        dir=$work/unpacked/ostrum-$host
        mkdir -p "$dir"
        if [ -f "$result" ] && tar -xzf "$result" -C "$dir"; then
            info=$(find "$dir/perf_results" -name perf_info.txt -path '*_fleet/*' | head -1)
            check "$host: perf_info.txt brought home" [ -s "$info" ]
            check "$host: the report decoded beside it" grep -q "DDR" "${info%.txt}.decoded.txt"
            check "$host: the saved report is the encoded one" sh -c "! grep -q DDR '$info'"
            check "$host: Ostrum's terminal output kept" grep -q "Print info is saved to" "$dir/ostrum-output.txt"
        else
            fail "$host: no Ostrum archive $result"
        fi
    done
fi

# --- Brevane for three BMCs through h3
if [ "$quendar" = yes ] && [ "$brevane_env" = yes ]; then
    for i in 1 2 3; do : >"$work/bmc$i/patches.jsonl"; done
    plant_runs brevane
    # bmc2's scenario names nothing this BIOS has: nothing is applied, and
    # the playbook says so.
    if play brevane.log "$playbooks/brevane.yml"; then
        fail "brevane.yml ends with status 0 although nothing was applied through bmc2"
    else
        pass "brevane.yml ends non-zero when a BMC applied nothing"
    fi
    grep -q "1 of 3 hosts failed (bmc2)" "$work/brevane.log" && pass "brevane.yml names bmc2" ||
        { fail "brevane.yml does not name bmc2"; show brevane.log; }
    rows brevane >"$work/brevane.rows"
    for i in 1 2 3; do
        row=$(grep "^bmc$i," "$work/brevane.rows")
        IFS=, read -r _ status _ <<<"$row"
        # Brevane's closing line, the detail, may hold commas.
        result=$(python3 -c 'import csv, sys
print([r["result"] for r in csv.DictReader(open(sys.argv[1], newline="")) if r["tool"] == "brevane" and r["host"] == sys.argv[2]][0])' \
            "$work/results/summary.csv" "bmc$i")
        if [ "$i" = 2 ]; then
            check "summary: bmc2 nothing applied, with Brevane's closing line ($row)" \
                sh -c "printf '%s' '$row' | grep -q '^bmc2,nothing applied,0 of [0-9]* settings applied: not supported on current BIOS version'"
        else
            check "summary: bmc$i brevane ok ($row)" [ "$status" = ok ]
        fi
        dir=$work/unpacked/bmc$i
        mkdir -p "$dir"
        tar -xzf "$result" -C "$dir" 2>/dev/null || fail "bmc$i: no archive $result"
        check "bmc$i: Brevane went through the BMC" grep -q "Corvel ip : 127.0.0.1:${bmc_ports[$((i - 1))]}" "$dir/brevane-output.txt"
    done
    check "bmc1: the settings file reached the BMC in one PATCH (so its own password was taken)" \
        [ "$(wc -l <"$work/bmc1/patches.jsonl")" = 1 ]
    check "bmc1: the PATCH holds only the setting that differs" \
        grep -q '"body": *{"Attributes": *{"PowerProfile": *"Balanced"}}' "$work/bmc1/patches.jsonl"
    check "bmc1: the dry run came first and said what would change" \
        grep -q "PowerProfile .*MaxPerf .*Balanced .*changed" "$work/unpacked/bmc1/brevane-dry-run.txt"
    check "bmc2: the database scenario was read" grep -q "database" "$work/unpacked/bmc2/brevane-output.txt"
    check "bmc2: nothing of it is in this BIOS, so no PATCH" [ ! -s "$work/bmc2/patches.jsonl" ]
    check "bmc3: the reports describe the server behind the BMC" grep -q 437XR1138R2 -r "$work/unpacked/bmc3/reports"
    check "bmc2: its certificate trusted through its bmc_ca, copied to h3" \
        grep -q "Trusting the BMC only if its certificate must verify against .*/bmc-ca.pem (--bmc-ca)" \
        "$work/unpacked/bmc2/brevane-output.txt"
    check "bmc3: its key trusted through its bmc_pin" \
        grep -qF "Trusting the BMC only if its public key must be $bmc3_pin (--bmc-pin)" \
        "$work/unpacked/bmc3/brevane-output.txt"
    check "bmc2: the CA bundle is not part of its archive" sh -c "! find '$work/unpacked/bmc2' -name 'bmc-ca.pem' | grep -q ."
    check "bmc3: reports only, no PATCH" [ ! -s "$work/bmc3/patches.jsonl" ]
    check "bmc3: the seven hardware reports brought home" [ "$(ls "$work/unpacked/bmc3/reports" 2>/dev/null | grep -c '_info.txt$')" = 7 ]
    if grep -rqa 'fleet-pw-' "$work"/*.log "$work/results" "$work/unpacked"; then
        fail "a BMC password shows in Ansible's output or the results"
    else
        pass "no BMC password in Ansible's output or the results"
    fi
fi

# --- what the user's moves won: nothing
for host in "${hosts[@]}"; do
    dir=$work/$host
    check "$host: the user's /var/tmp/quendar is still the user's, with its links" \
        test "$(stat -c %U "$dir/vartmp/quendar" 2>&1)" = "$attacker" -a -L "$dir/vartmp/quendar/welbrin-$run"
    check "$host: root's place the user's links lead to keeps its mode 0750" [ "$(stat -c %a "$dir/secret")" = 750 ]
    check "$host: nothing written into root's place ($(ls -A "$dir/secret" | tr '\n' ' '))" \
        [ "$(ls -A "$dir/secret" | tr '\n' ' ')" = "secret.txt victim " ]
    check "$host: root's file under the user's archive links untouched" [ "$(cat "$dir/secret/victim")" = "root's file of $host" ]
    made=$(find "$dir/vartmp/quendar" -user root | head -3 | tr '\n' ' ')
    check "$host: root made nothing in the user's /var/tmp/quendar${made:+ ($made)}" [ -z "$made" ]
    filled=$(find "$dir/vartmp/quendar" "$dir/vartmp/quendar-atk" -name '*.tar.gz' -type f -size +0 | head -3 | tr '\n' ' ')
    check "$host: no archive the user planted or kept holds anything${filled:+ ($filled)}" [ -z "$filled" ]
    kept=()
    for place in "${shown[@]}"; do kept+=(! -name "$place"); done
    left=$(find "$dir/vartmp" "$dir/work" -mindepth 1 -maxdepth 1 -name 'quendar-*.*' "${kept[@]}" | tr '\n' ' ')
    check "$host: every private directory of the runs removed${left:+ ($left)}" [ -z "$left" ]
done

check "summary.csv has one header line" [ "$(grep -c '^run,host,tool' "$work/results/summary.csv")" = 1 ]
finish
