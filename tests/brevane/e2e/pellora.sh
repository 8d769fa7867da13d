#!/usr/bin/env bash
# Brevane carrying the suite's own Pellora tool: locally against the fixture
# machine the test tool carries, and through a BMC (the Redfish simulator).
set -u
brevane=$BREVANE_TEST
conf=$BREVANE_FIXTURE_CONF
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-e2e

# --- local: the firmware-attributes interface of the fixture machine
run -A CustomPowerPolicy -V Performance
expect_status 0 "local -A/-V"
expect_line "INFO  : Setting server BIOS with local machine" "local mode"
expect_line "WARN  : Check CustomPowerPolicy's value: Efficiency" "local current value read from the BIOS"
expect_line "INFO  : BIOS settings are applied." "local apply succeeds"
expect_clean "local -A/-V"

run -A NumaEnable -V Enabled
expect_line "INFO  : Check NumaEnable's value: Enabled" "local value already set"
expect_no_line "Applying the BIOS settings" "nothing to apply locally"

run -A CustomPowerPolicy -V Turbo
expect_status 1 "local value outside the firmware's possible values"
expect_line "ERROR : refusing the request, nothing is applied: CustomPowerPolicy cannot take Turbo \(allowed: Efficiency, Performance, Custom\)$" \
    "the refusal names the attribute, the value and the allowed values"
expect_no_line "Applying the BIOS settings" "a refused value is never handed over"
expect_clean "local refused value"

run -A NoSuchAttribute -V On
expect_status 8 "local attribute the BIOS lacks"
expect_line "WARN  : NoSuchAttribute is not support on current BIOS version" "local attribute the BIOS lacks"
expect_line "ERROR : 0 of 1 settings applied: not supported on current BIOS version: NoSuchAttribute$" \
    "local attribute the BIOS lacks: nothing applied, said in the closing line"

run -t database
expect_status 9 "local -t database (the BIOS lacks one of its attributes)"
expect_line "WARN  : 4 of 5 settings applied; not applied: not supported on current BIOS version: NoSuchAttribute$" \
    "local -t database counts what the tool applied"
expect_line "WARN  : Check BootOrder's value: Pxe:1;Hdd:0" "the reserved name keeps its colons"
expect_line "WARN  : Check PowerLevelOfSocket0's value: LEVEL-2" "the group reaches socket 0"
expect_line "INFO  : Check PowerLevelOfSocket1's value: LEVEL-3" "the group leaves socket 1 as it is"
expect_line "^     PowerLevelOfSocket0   :  LEVEL-3 *$" "the group's setting is queued"
expect_line "INFO  : BIOS settings are applied." "local scenario applied"
expect_clean "local -t database"

reports="$work/local reports \$(touch pwned)"
run -c "$reports"
expect_status 0 "local -c"
for sub in getbios getcpu getmemory getsyseth getpdisk getraid getpsu; do
    if [ -s "$reports/${sub}_info.txt" ]; then pass "local ${sub}_info.txt"; else fail "local ${sub}_info.txt missing or empty"; fi
done
expect_count 8 "$(ls "$reports" | wc -l)" "local -c leaves the seven reports and hw_report.json"
expect_no_file "$work/pwned" "the -c path runs nothing"
expect_clean "local -c"

run -D getbiosdetails -A CustomPowerPolicy
expect_line "Efficiency, Performance, Custom" "-D getbiosdetails shows the allowed values"

# A full disk: no report is claimed that was not saved, nothing half-written
# is left, and the run fails. The small full filesystem lives in a mount
# namespace of its own, so it goes away with the run whatever happens.
full=$work/full
mkdir -p "$full"
unshare -m --propagation private bash -c '
    mount -t tmpfs -o size=64k tmpfs "$1" || exit 99
    mkdir "$1/reports"
    dd if=/dev/zero of="$1/filler" bs=4k count=64 2>/dev/null
    QUENDAR_SYSROOT=$2 "$3" -c "$1/reports" >"$4" 2>&1
    echo $? >"$4.status"
    ls -A "$1/reports" >"$4.left"
' full "$full" "$Q60" "$brevane" "$work/full.out"
out=$(cat "$work/full.out")
status=$(cat "$work/full.out.status")
expect_status 4 "-c on a full disk"
expect_line "ERROR : write file $full/reports/getbios_info.txt failed: No space left on device" \
    "-c on a full disk names the file and the reason"
expect_no_line "save to file" "-c on a full disk claims no saved report"
expect_count 1 "$(grep -c ERROR <<<"$out")" "-c on a full disk says it in one line"
expect_count 0 "$(wc -l <"$work/full.out.left")" "-c on a full disk leaves no report behind"
if grep -q " $full " /proc/mounts; then fail "the full filesystem is still mounted"; umount "$full"; fi
expect_clean "-c on a full disk"

# --- through the BMC
password='se cr"et'\''s'
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY" \
    --user admin --password "$password" --trap) || { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
# The mockup arrives with settings staged for the next restart (a phone
# number, the SATA mode, a boot device, turbo): the applies here go on top
# of them (--with-staged), as what they check is not about those.
# Another origin (same address, another port) that records any credentials.
elsewhere=127.0.0.1:$(cat "$bmc/trap-port")
patches=$bmc/patches.jsonl

run -H "$host" -U admin -P "$password" -A PowerProfile -V Balanced --with-staged
expect_status 0 "remote -A/-V"
expect_line "INFO  : Setting server BIOS with Corvel ip : $host" "remote mode"
expect_line "WARN  : Check PowerProfile's value: MaxPerf" "remote current value from the BMC"
expect_line "INFO  : BIOS settings are applied." "remote apply succeeds"
expect_count 1 "$(wc -l <"$patches" 2>/dev/null || echo 0)" "one PATCH for one setting"
if python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); sys.exit(0 if r["body"]=={"Attributes":{"PowerProfile":"Balanced"}} else 1)' "$patches"; then
    pass "the PATCH carries the setting"
else
    fail "the PATCH body: $(cat "$patches")"
fi
expect_clean "remote -A/-V"

: >"$patches"
run -H "$host" -U admin -P "$password" -A ProcHyperthreading -V Enabled
expect_line "INFO  : Check ProcHyperthreading's value: Enabled" "remote value already set"
expect_count 0 "$(wc -l <"$patches")" "no PATCH when nothing differs"

run -H "$host" -U admin -P "$password" -A NoSuchAttribute -V On
expect_line "WARN  : NoSuchAttribute is not support on current BIOS version" "remote attribute the BIOS lacks"

cat >"$work/remote.cfg" <<'CFG'
# two settings that differ, one already pending (the mockup arrives with
# it staged), one that matches, one the BIOS lacks
PowerProfile : was MaxPerf#PowerSaver#
BootMode : LegacyBios
ProcTurboMode : Disabled
ProcHyperthreading : Enabled
NoSuchAttribute : On
CFG
: >"$patches"
run -H "$host" -U admin -P "$password" -F "$work/remote.cfg" --with-staged
expect_status 9 "remote -F"
expect_line "INFO  : ProcTurboMode is already pending for the next restart: Disabled" "remote -F: the pending value is not sent again"
expect_line "WARN  : 2 of 3 settings applied; not applied: not supported on current BIOS version: NoSuchAttribute$" \
    "remote -F counts what was applied"
expect_count 1 "$(wc -l <"$patches")" "a scenario is applied in one PATCH"
if python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); sys.exit(0 if r["body"]=={"Attributes":{"PowerProfile":"PowerSaver","BootMode":"LegacyBios"}} else 1)' "$patches"; then
    pass "the PATCH carries exactly the differing settings"
else
    fail "the PATCH body: $(cat "$patches")"
fi

remote_reports=$work/remote-reports
run -H "$host" -U admin -P "$password" -c "$remote_reports"
expect_status 0 "remote -c"
expect_count 8 "$(ls "$remote_reports" | wc -l)" "remote -c leaves the seven reports and hw_report.json"
if grep -q 437XR1138R2 "$remote_reports"/*_info.txt; then
    pass "remote reports describe the server behind the BMC"
else
    fail "remote reports do not name the mockup's system"
fi

# --- a BMC that refuses, fails or misbehaves: one line naming the cause,
# the documented status, nothing applied, no credentials anywhere else.
# status | staged faults | arguments (after -H/-U) | the line that names the cause
system=/redfish/v1/Systems
bios=$system/437XR1138R2/Bios
bmc_cases=(
    "2|{}|-P wrong -A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: the BMC refused the user name or password \(HTTP 401\)"
    "2|{\"status\": {\"$system\": 500}}|-P \"\$password\" -A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: the BMC answered HTTP 500 for $system"
    "2|{\"garbage\": [\"$bios\"]}|-P \"\$password\" -t database|ERROR : cannot read the BIOS attributes: the BMC's answer for $bios is not JSON"
    "8|{\"refuse\": {\"NicBoot1\": [\"Disabled\"]}}|-P \"\$password\" -A NicBoot1 -V Disabled --with-staged|ERROR : 0 of 1 settings applied: NicBoot1 refused: the BMC refused the change with HTTP 400: The value Disabled for NicBoot1 is not allowed"
    "1|{}|-P \"\$password\" -A ProcCoreDisable -V two|ERROR : refusing the request, nothing is applied: ProcCoreDisable cannot take two \(allowed: 0 - 24, step 1\)"
    "8|{}|-P \"\$password\" -A NoSuchAttribute -V On|WARN  : NoSuchAttribute is not support on current BIOS version"
    "4|{}|-P wrong -c \"\$work/refused-reports\"|ERROR : getbios failed, .* not saved: the BMC refused the user name or password \(HTTP 401\)"
    "5|{}|-P wrong -D getbios|the BMC refused the user name or password \(HTTP 401\)"
    "2|{\"links\": {\"/redfish/v1\": {\"Systems\": {\"@odata.id\": \"@$elsewhere$system\"}}}}|-P \"\$password\" -A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: refusing the BMC's link '@$elsewhere$system'"
    "2|{\"links\": {\"/redfish/v1\": {\"Systems\": {\"@odata.id\": \"https://$elsewhere$system\"}}}}|-P \"\$password\" -A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: refusing the BMC's link 'https://$elsewhere$system'"
    "2|{\"redirect\": {\"$system\": \"https://$elsewhere$system\"}}|-P \"\$password\" -A PowerProfile -V Balanced|ERROR : cannot read the BIOS attributes: the BMC redirected $system \(HTTP 302\) to 'https://$elsewhere$system'"
)
for row in "${bmc_cases[@]}"; do
    IFS='|' read -r want faults words reason <<<"$row"
    eval "args=($words)"
    printf '%s\n' "$faults" >"$bmc/faults.json"
    : >"$patches"
    : >"$bmc/trap.log"
    run -H "$host" -U admin "${args[@]}"
    what="BMC ${words//\$password/<password>} with $faults"
    expect_status "$want" "$what"
    expect_line "$reason" "$what names the cause"
    [ "$want" -ne 8 ] && expect_no_line "is not support on current BIOS version" "$what is not taken for a missing attribute"
    expect_no_line "BIOS settings are applied|save to file" "$what claims nothing"
    expect_count 0 "$(wc -l <"$patches")" "$what changes nothing on the BMC"
    expect_count 0 "$(wc -l <"$bmc/trap.log")" "$what sends nothing to another origin"
    expect_clean "$what"
done
rm -f "$bmc/faults.json"
expect_no_file "$work/refused-reports/getbios_info.txt" "a report the BMC refused is not saved"

run -H 127.0.0.1:1 -U admin -P "$password" -A PowerProfile -V Balanced
expect_status 2 "unreachable BMC"
expect_line "ERROR : cannot read the BIOS attributes: cannot connect to the BMC \(127.0.0.1:1\)" "unreachable BMC named"

# A link on the BMC's own origin written as a whole URL is followed, and
# the same simulator still serves the normal run.
printf '{"links": {"/redfish/v1": {"Systems": {"@odata.id": "https://%s%s"}}}}\n' "$host" "$system" >"$bmc/faults.json"
: >"$patches"
run -H "$host" -U admin -P "$password" -A PowerProfile -V Balanced --with-staged
expect_status 0 "a whole URL on the BMC's origin"
expect_count 1 "$(wc -l <"$patches")" "a whole URL on the BMC's origin reaches the BIOS"
rm -f "$bmc/faults.json"

# --- the password is in no command line during the run: the BMC holds the
# listing's answer while every process of the run is looked at.
printf '{"hold": ["%s"]}\n' "$bios" >"$bmc/faults.json"
rm -f "$bmc/held" "$bmc/release"
: >"$patches"
QUENDAR_SYSROOT=$Q60 "$brevane" -H "$host" -U admin -P "$password" -A ProcHyperthreading -V Disabled --with-staged >"$work/held.out" 2>&1 &
run_pid=$!
for _ in $(seq 1 300); do [ -e "$bmc/held" ] && break; sleep 0.1; done
if [ ! -e "$bmc/held" ]; then
    fail "the held request never reached the BMC"
else
    # brevane and every descendant (pellora, curl)
    tree=$run_pid
    frontier=$run_pid
    while [ -n "$frontier" ]; do
        next=""
        for p in $frontier; do next="$next $(cat /proc/"$p"/task/*/children 2>/dev/null)"; done
        frontier=$(echo $next)
        tree="$tree $frontier"
    done
    expect_count 3 "$(echo $tree | wc -w)" "brevane, the tool and curl are running"
    for p in $tree; do
        cmdline=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)
        # Under a user-mode emulator a process's command line is the
        # emulator's own copy, which the program cannot overwrite.
        if [ -n "${QUENDAR_EMULATOR:-}" ] && [ "$p" = "$run_pid" ]; then continue; fi
        if grep -qF -- "$password" <<<"$cmdline"; then
            fail "the password stands in the command line of $p: $cmdline"
        else
            pass "no password in the command line of $(cut -d' ' -f1 <<<"$cmdline")"
        fi
    done
fi
touch "$bmc/release"
wait "$run_pid"
status=$?
out=$(cat "$work/held.out")
expect_status 0 "the held run"
expect_line "INFO  : BIOS settings are applied." "the held run still applies its setting"
expect_count 1 "$(wc -l <"$patches")" "the held run reaches the BMC"
rm -f "$bmc/faults.json"

run -H "$host" -U admin -P "$password" -D getbios
expect_status 0 "remote -D getbios"
expect_count 0 "$(wc -l <"$bmc/trap.log")" "no credentials ever reached another origin"
expect_line "PowerProfile" "remote -D getbios lists the BMC's attributes"

finish
