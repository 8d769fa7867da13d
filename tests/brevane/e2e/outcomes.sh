#!/usr/bin/env bash
# What an apply through the BMC (the Redfish simulator, which publishes an
# attribute registry) ends with: every needed setting applied, some, or none;
# a value outside the published ones refused before anything is sent; a
# value nothing was published for warned about; a value already pending not
# sent again; and the dry run saying all of it.
set -u
brevane=$BREVANE_TEST
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-outcomes

# Nothing is staged at the start (what staged settings do to an apply is
# staged.sh's): each case's outcome is its request's alone.
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY" \
    --staged '{}') || { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
patches=$bmc/patches.jsonl
# The BMC as it started: nothing an earlier case applied is in force or
# pending, no PATCH recorded.
fresh_bmc() {
    touch "$bmc/reset"
    : >"$patches"
}
remote() {
    run -H "$host" -U admin -P secret "$@"
}
lines() {
    if [ -s "$1" ]; then wc -l <"$1"; else echo 0; fi
}
# The attributes of the one PATCH recorded, as compact JSON.
patched() {
    python3 -c 'import json,sys; print(json.dumps(json.loads(open(sys.argv[1]).readline())["body"]["Attributes"], separators=(",", ":")))' "$patches" 2>/dev/null
}

printf 'PowerProfile : Balanced\nNoSuchAttribute : On\nProcHyperthreading : Enabled\n' >"$work/partly.cfg"
printf 'NoSuchAttribute : On\nOtherMissing : 3\n' >"$work/none.cfg"
registry=/redfish/v1/Registries/BiosAttributeRegistryP89.v1_0_0

# Each case starts from a fresh BMC.
# status | staged faults | arguments | lines expected (@@-separated) | the PATCH (attributes) or - for none
cases=(
    "8|{}|-t database|ERROR : 0 of 6 settings applied: not supported on current BIOS version: CustomPowerPolicy, HwPrefetcher, BootOrder, PowerLevelOfSocket, NoSuchAttribute, NumaEnable\$@@WARN  : PowerLevelOfSocket is not support on current BIOS version|-"
    "8|{}|-F $work/none.cfg|ERROR : 0 of 2 settings applied: not supported on current BIOS version: NoSuchAttribute, OtherMissing\$|-"
    "9|{}|-F $work/partly.cfg|WARN  : 1 of 2 settings applied; not applied: not supported on current BIOS version: NoSuchAttribute\$|{\"PowerProfile\":\"Balanced\"}"
    "8|{\"refuse\": {\"PowerProfile\": [\"Balanced\"]}}|-F $work/partly.cfg|ERROR : 0 of 2 settings applied: not supported on current BIOS version: NoSuchAttribute; PowerProfile refused: the BMC refused the change with HTTP 400: The value Balanced for PowerProfile is not allowed|-"
    "1|{}|-A ProcTurboMode -V Banana|ERROR : refusing the request, nothing is applied: ProcTurboMode cannot take Banana \\(allowed: Enabled, Disabled\\)\$|-"
    "1|{}|-A ProcCoreDisable -V 25|ERROR : refusing the request, nothing is applied: ProcCoreDisable cannot take 25 \\(allowed: 0 - 24, step 1\\)\$|-"
    "0|{}|-A UsbControl -V UsbDisabled|WARN  : the value UsbDisabled of UsbControl could not be checked: the BMC's attribute registry does not describe it\$@@INFO  : BIOS settings are applied.|{\"UsbControl\":\"UsbDisabled\"}"
    "0|{\"status\": {\"$registry\": 404}}|-A ProcTurboMode -V Banana|WARN  : the value Banana of ProcTurboMode could not be checked: the BMC does not publish its attribute registry BiosAttributeRegistryP89.v1_0_0\$|{\"ProcTurboMode\":\"Banana\"}"
    "10|{}|--dry-run -t database|^     PowerLevelOfSocket        -                     LEVEL-3               not supported\$@@INFO  : Dry run: 0 settings would change, 6 cannot be applied; nothing was applied|-"
    "1|{}|--dry-run -A ProcTurboMode -V Banana|^     ProcTurboMode             Enabled               Banana                not allowed\$@@ERROR : refusing the request, nothing is applied: ProcTurboMode cannot take Banana|-"
    "6|{}|--dry-run -A UsbControl -V UsbDisabled|^     UsbControl                UsbEnabled            UsbDisabled           changed \\(value not checked\\)\$@@WARN  : the value UsbDisabled of UsbControl could not be checked|-"
)
for row in "${cases[@]}"; do
    IFS='|' read -r want faults words expected patch <<<"$row"
    read -r -a args <<<"$words"
    fresh_bmc
    printf '%s\n' "$faults" >"$bmc/faults.json"
    remote "${args[@]}"
    what="$words with $faults"
    expect_status "$want" "$what"
    while IFS= read -r line; do
        [ -n "$line" ] && expect_line "$line" "$what: $line"
    done < <(printf '%s\n' "$expected" | sed 's/@@/\n/g')
    if [ "$patch" = - ]; then
        expect_count 0 "$(lines "$patches")" "$what sends nothing to the BIOS"
    else
        expect_count 1 "$(lines "$patches")" "$what: one PATCH"
        expect_file_text <(patched) "$patch" "$what: the PATCH holds $patch"
    fi
    expect_clean "$what"
done
rm -f "$bmc/faults.json"

# --- a value already pending is not sent again, and the dry run says so
fresh_bmc
remote -A PowerProfile -V PowerSaver
expect_status 0 "apply PowerSaver"
expect_count 1 "$(lines "$patches")" "the first apply sends the value"
: >"$patches"
remote -A PowerProfile -V PowerSaver
expect_status 0 "the same value again"
expect_line "INFO  : PowerProfile is already pending for the next restart: PowerSaver" "the pending value is named"
expect_no_line "Applying the BIOS settings" "nothing is handed over for a pending value"
expect_count 0 "$(lines "$patches")" "a pending value is not sent again"
remote -A PowerProfile -V PowerSaver --dry-run
expect_status 0 "dry run of a pending value"
expect_line "^     PowerProfile              MaxPerf               PowerSaver            already pending\$" "the dry run shows it pending"
expect_line "INFO  : Dry run: nothing would change" "a pending value changes nothing"
remote -A PowerProfile -V Balanced
expect_status 0 "another value than the pending one"
expect_count 1 "$(lines "$patches")" "another value than the pending one is sent"

finish
