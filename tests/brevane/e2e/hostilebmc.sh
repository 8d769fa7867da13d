#!/usr/bin/env bash
# Brevane against a hostile BMC (the Redfish simulator's staged faults): an
# endless answer and one dripping a byte every two seconds end the run
# within its deadline with one line naming the cause and status 11; names
# and values holding terminal controls reach neither the terminal nor the
# log raw, the report files keep them byte for byte, and an export leaves
# them out and says so. Every run has a log of its own: a private mount
# namespace puts an empty /var/log under it.
set -u
brevane=$BREVANE_TEST
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-hostile

# Nothing staged at the start: what a dry run says here is about the
# hostile values alone.
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY" \
    --staged '{}') || { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
bios=/redfish/v1/Systems/437XR1138R2/Bios
log=$work/brevanes.log

# remote <args...>: brevane through the simulator, bounded in time whatever
# it does (a run meant to end by a bound gets 30 s, $limit), with its log in
# $log; $out and $status as run leaves them.
limit=120
remote() {
    rm -f "$log"
    out=$(timeout -k 5 "$limit" unshare -m --propagation private bash -c '
        mount -t tmpfs -o size=8m,mode=0755 tmpfs /var/log || exit 99
        QUENDAR_SYSROOT=$1 "$2" "${@:4}"
        status=$?
        cp /var/log/brevanes.log "$3" 2>/dev/null
        exit $status' remote "$Q60" "$brevane" "$log" -H "$host" -U admin -P secret "$@" 2>&1)
    status=$?
}

# Terminal controls: C0 but tab and line feed, DEL, and C1 in UTF-8.
controls=$'[\x01-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]'
expect_nothing_raw() {  # expect_nothing_raw <what>
    if LC_ALL=C grep -qE "$controls" <<<"$out"; then fail "$1: a control character reached the terminal"; show_output
    else pass "$1: nothing raw on the terminal"; fi
    if [ ! -s "$log" ]; then fail "$1: no log written"
    elif LC_ALL=C grep -qE "$controls" "$log"; then fail "$1: a control character reached the log: $(cat -v "$log")"
    else pass "$1: nothing raw in the log"; fi
}
expect_in_log() {  # expect_in_log <fixed text> <what>
    if grep -qF -- "$1" "$log" 2>/dev/null; then pass "$2"; else fail "$2: the log lacks $1"; fi
}

# --- names and values holding escape sequences: a window title, a cursor
# up-and-erase that would rewrite the dry run's closing line, a C1 control.
# The settings object holds the same values: nothing is staged.
hostile='{
    "BootMode": "Uefi",
    "ProcTurboMode": "Enabled",
    "AdminPhone": "555\u001b]0;owned\u0007",
    "PowerProfile": "MaxPerf\r\u001b[1A\u001b[2KDry run: nothing would change",
    "Title\u001b]2;pwned\u0007": "1",
    "NicBoot1": "next\u0085line"}'
cat >"$bmc/faults.json" <<JSON
{"links": {"$bios": {"Attributes": $hostile}, "$bios/Settings": {"Attributes": $hostile}}}
JSON

remote -D getbios
expect_status 0 "-D getbios of a hostile BMC"
expect_nothing_raw "-D getbios"
expect_line 'AdminPhone : 555\\x1b]0;owned\\x07' "-D getbios shows the value's controls visibly"
expect_line 'Title\\x1b]2;pwned\\x07 : 1' "-D getbios shows the name's controls visibly"
expect_in_log 'NicBoot1 : next\u0085line' "the log shows a C1 control visibly"

remote -A PowerProfile -V Balanced --dry-run
expect_status 6 "dry run beside a hostile value"
expect_nothing_raw "dry run"
# (the tool's listing turns line breaks into spaces; the listing's value
# ends at its next colon)
expect_line '^     PowerProfile +MaxPerf \\x1b\[1A\\x1b\[2KDry run +Balanced +changed' \
    "the dry-run table shows the current value's controls visibly"
expect_line "WARN  : Check PowerProfile's value: MaxPerf .x1b\[1A.x1b\[2KDry run$" "the check line shows them visibly"
expect_line "INFO  : Dry run: 1 setting would change; nothing was applied" "the closing line stands"

reports=$work/reports
remote -c "$reports"
expect_status 0 "-c of a hostile BMC"
expect_nothing_raw "-c"
if grep -qF $'AdminPhone : 555\e]0;owned\a' "$reports/getbios_info.txt" 2>/dev/null; then
    pass "getbios_info.txt keeps the BMC's value byte for byte"
else
    fail "getbios_info.txt does not keep the BMC's value: $(cat -v "$reports/getbios_info.txt" 2>&1)"
fi
if python3 -c '
import json, sys
attrs = json.load(open(sys.argv[1]))["bios_attributes"]
sys.exit(0 if attrs.get("AdminPhone") == "555\x1b]0;owned\x07" and attrs.get("Title\x1b]2;pwned\x07") == "1" else 1)
' "$reports/hw_report.json"; then
    pass "hw_report.json holds the BMC's names and values exactly, escaped"
else
    fail "hw_report.json: $(cat -v "$reports/hw_report.json" 2>&1 | head -40)"
fi

saved=$work/saved.cfg
remote --export="$saved"
expect_status 0 "--export of a hostile BMC"
expect_nothing_raw "--export"
expect_line 'Not exported : Title\\x1b]2;pwned\\x07 \(its name\)' "the export names the name it left out, visibly"
expect_line 'Not exported : AdminPhone \(a control character' "the export names the value it left out"
if LC_ALL=C grep -qE "$controls" "$saved" 2>/dev/null; then
    fail "the exported scenario holds a control character: $(cat -v "$saved")"
else
    pass "the exported scenario holds no control character"
fi
if grep -qxF '# Not exported (the value cannot be written here exactly): AdminPhone, PowerProfile, Title\x1b]2;pwned\x07, NicBoot1' "$saved"; then
    pass "the exported scenario lists what it left out"
else
    fail "the exported scenario's header: $(cat -v "$saved" 2>&1)"
fi
# A later apply of it reads back what was kept, and nothing else.
remote -F "$saved" --dry-run
expect_status 0 "the exported scenario read back"
expect_line "INFO  : Dry run: nothing would change" "the exported scenario read back changes nothing"
rm -f "$bmc/faults.json"

# --- bounds: one line naming the cause, status 11, within the deadline.
# staged faults | arguments | the line naming the cause
bound_cases=(
    "{\"oversize\": {\"$bios\": 67108864}}|-A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: the BMC's answer is larger than 8 MiB"
    "{\"oversize_announced\": {\"$bios\": 67108864}}|-D getbios|the BMC's answer is larger than 8 MiB"
    "{\"drip\": {\"$bios\": 2}}|--bmc-deadline=3 -D getbios|the run's deadline of 3 s passed while waiting for the BMC \(GET $bios\)"
    "{\"drip\": {\"$bios\": 2}}|-A PowerProfile -V Balanced --bmc-deadline=3|ERROR : cannot read the BIOS attributes: the run's deadline of 3 s passed"
    "{\"drip\": {\"/redfish/v1\": 2}}|--bmc-deadline=4 -c $work/dripped|ERROR : getbios failed, .* not saved: the run's deadline of 4 s passed"
)
limit=30
for row in "${bound_cases[@]}"; do
    IFS='|' read -r faults words reason <<<"$row"
    read -ra args <<<"$words"
    printf '%s\n' "$faults" >"$bmc/faults.json"
    remote "${args[@]}"
    what="$words with $faults"
    expect_status 11 "$what"
    expect_line "$reason" "$what names the cause"
    expect_count 1 "$(grep -cE 'ERROR|Failure' <<<"$out")" "$what says it in one line"
    expect_no_line "BIOS settings are applied|save to file" "$what claims nothing"
    expect_clean "$what"
done
rm -f "$bmc/faults.json"
limit=120

# The deadline is Brevane's option: with -D the tool gets it as its own.
remote -D getbios --bmc-deadline=60
expect_status 0 "-D with --bmc-deadline"
expect_line "BootMode : Uefi" "-D with --bmc-deadline reaches the BMC"

# Values the option does not take: one line, nothing run.
refusals=(
    "--bmc-deadline=0 -D getbios|option '--bmc-deadline' needs whole seconds from 1 to 86400 attached"
    "--bmc-deadline=ten -D getbios|option '--bmc-deadline' needs whole seconds from 1 to 86400 attached"
    "--bmc-deadline=86401 -D getbios|option '--bmc-deadline' needs whole seconds from 1 to 86400 attached"
    "--bmc-deadline -D getbios|option '--bmc-deadline' needs whole seconds from 1 to 86400 attached"
)
for row in "${refusals[@]}"; do
    IFS='|' read -r words reason <<<"$row"
    read -ra args <<<"$words"
    remote "${args[@]}"
    expect_status 1 "$words"
    expect_line "ERROR : $reason" "$words is refused in one line"
done
run --bmc-deadline=5 -D getbios
expect_status 1 "--bmc-deadline without a BMC"
expect_line "ERROR : --bmc-deadline bounds the work through a BMC" "--bmc-deadline without a BMC is refused"

finish
