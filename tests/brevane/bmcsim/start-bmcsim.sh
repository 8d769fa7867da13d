#!/usr/bin/env bash
# start-bmcsim.sh <workdir> [--cert <pem> --key <pem>] [--user <u>] [--password <p>]
#                 [--mockup <dir>] [--trap] [--staged <json>] [--restart-changes <json>]
# Starts the Redfish simulator on a free port of 127.0.0.1 and prints the
# port. With --trap a second listener (another origin) serves the same
# mockup on the port in <workdir>/trap-port and records the Authorization
# header of every request in <workdir>/trap.log; faults are staged in
# <workdir>/faults.json (see bmcsim.py). Without --cert/--key it makes a throw-away certificate for
# 127.0.0.1 in <workdir> (cert.pem, key.pem). PATCH bodies are recorded in
# <workdir>/patches.jsonl, ComputerSystem.Reset requests in <workdir>/resets.jsonl
# (a restart moves the pending settings into the Bios resource), every request
# with whether it carried credentials in <workdir>/requests.log; the process id is in <workdir>/pid (stop it with
# stop-bmcsim.sh <workdir>). With --staged the settings objects start as the
# values in force with that JSON object's settings on top ('{}': nothing
# staged); without it, as the mockup has them. With --restart-changes the
# first restart also puts that JSON object's values in force.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$1
shift
cert=""
key=""
user=admin
password=secret
trap=()
staged=()
restart_changes=()
mockup=${QUENDAR_REDFISH_MOCKUP:-$(cd "$here/../../fixtures/redfish/public-rackmount1" && pwd)}
while [ $# -gt 0 ]; do
    case $1 in
        --cert) cert=$2; shift 2 ;;
        --key) key=$2; shift 2 ;;
        --user) user=$2; shift 2 ;;
        --password) password=$2; shift 2 ;;
        --mockup) mockup=$2; shift 2 ;;
        --trap) trap=(--trap-port-file "$work/trap-port" --trap-record "$work/trap.log"); shift ;;
        --staged) staged=(--staged "$2"); shift 2 ;;
        --restart-changes) restart_changes=(--restart-changes "$2"); shift 2 ;;
        *) echo "start-bmcsim.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
mkdir -p "$work"
if [ -z "$cert" ]; then
    cert=$work/cert.pem
    key=$work/key.pem
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
        -addext subjectAltName=IP:127.0.0.1,DNS:localhost \
        -keyout "$key" -out "$cert" >/dev/null 2>&1
fi
rm -f "$work/port" "$work/trap-port"
python3 "$here/bmcsim.py" --mockup "$mockup" --cert "$cert" --key "$key" \
    --user "$user" --password "$password" \
    --record "$work/patches.jsonl" --port-file "$work/port" "${trap[@]}" "${staged[@]}" "${restart_changes[@]}" \
    >"$work/bmcsim.log" 2>&1 &
echo $! > "$work/pid"
for _ in $(seq 100); do
    if [ -s "$work/port" ]; then
        cat "$work/port"
        exit 0
    fi
    if ! kill -0 "$(cat "$work/pid")" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
echo "start-bmcsim.sh: the simulator did not start:" >&2
cat "$work/bmcsim.log" >&2
exit 1
