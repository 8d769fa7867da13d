#!/usr/bin/env bash
# An apply through the BMC puts into force only what it was asked for: the
# settings someone else staged for the next restart are named and never
# slipped in, and values go as the BMC spells them. Brevane carrying the
# suite's own tool against the Redfish simulator, whose mockup arrives with
# four settings staged (a phone number, the SATA mode, a boot device, turbo);
# the simulator records every request, so a refused run is seen to write
# nothing.
set -u
brevane=$BREVANE_TEST
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-staged

port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY") ||
    { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
remote() {
    run -H "$host" -U admin -P secret "$@"
}
# The BMC as it started, nothing recorded yet.
fresh_bmc() {
    touch "$bmc/reset"
    rm -f "$bmc/faults.json"
    : >"$bmc/requests.log"
    : >"$bmc/patches.jsonl"
    : >"$bmc/resets.jsonl"
}
# The requests that write (PATCH, POST, PUT, DELETE), as "<METHOD> <path>".
writes() {
    grep -E '^(PATCH|POST|PUT|DELETE) ' "$bmc/requests.log" | cut -d' ' -f1,2
}
# What the settings resource holds beyond the values in force, sorted
# "name=value" words: what the next restart would bring.
staged_now() {
    curl -sk -u admin:secret "https://$host/redfish/v1/Systems/437XR1138R2/Bios" >"$work/bios.json"
    curl -sk -u admin:secret "https://$host/redfish/v1/Systems/437XR1138R2/Bios/Settings" >"$work/settings.json"
    python3 - "$work/bios.json" "$work/settings.json" <<'PY'
import json, sys
now = json.load(open(sys.argv[1]))["Attributes"]
staged = json.load(open(sys.argv[2]))["Attributes"]
print(" ".join(sorted("%s=%s" % (k, v) for k, v in staged.items() if now.get(k) != v)))
PY
}
row() {  # one row of a dry run's table or of its staged section
    if [ $# -eq 4 ]; then
        printf '^     %-24s  %-20s  %-20s  %s$' "$1" "$2" "$3" "$4"
    else
        printf '^     %-24s  %-20s  %s$' "$1" "$2" "$3"
    fi
}
mockup_staged="AdminPhone=(404) 555-1212 EmbeddedSata=Ahci NicBoot2=NetworkBoot ProcTurboMode=Disabled"
staged_names="AdminPhone, EmbeddedSata, NicBoot2, ProcTurboMode"

printf 'PowerProfile : Balanced\n' >"$work/profile.cfg"
printf 'PowerProfile : Balanced\nProcTurboMode : Disabled\n' >"$work/turbo.cfg"
refusal="ERROR : refusing the request, nothing is applied: settings not asked for are staged at the BMC for the next restart: $staged_names \(--with-staged applies on top of them, --discard-staged sets them back first\)$"

# --- dry runs: the request's rows, the staged section, the count
# status | arguments | lines expected (@@-separated)
dry=(
    "12|-A ProcHyperthreading -V Disabled --dry-run|$(row ProcHyperthreading Enabled Disabled changed)@@^     staged at the BMC, not asked for:\$@@$(row Attribute 'In force' Staged)@@$(row AdminPhone - '\(404\) 555-1212')@@$(row EmbeddedSata Raid Ahci)@@$(row NicBoot2 Disabled NetworkBoot)@@$(row ProcTurboMode Enabled Disabled)@@INFO  : Dry run: 1 setting would change, 4 staged at the BMC not asked for \(the apply would be refused: see --with-staged and --discard-staged\); nothing was applied\$"
    "6|-F $work/turbo.cfg --dry-run --with-staged|$(row ProcTurboMode Enabled Disabled 'already pending')@@$(row EmbeddedSata Raid Ahci)@@INFO  : Dry run: 1 setting would change, 3 staged at the BMC not asked for would take effect with them at the next restart; nothing was applied\$"
    "6|-A ProcHyperthreading -V Disabled --dry-run --discard-staged|$(row NicBoot2 Disabled NetworkBoot)@@INFO  : Dry run: 1 setting would change, 4 staged at the BMC not asked for would be set back first; nothing was applied\$"
    "0|-A ProcHyperthreading -V Enabled --dry-run|$(row ProcHyperthreading Enabled Enabled 'already set')@@$(row AdminPhone - '\(404\) 555-1212')@@INFO  : Dry run: nothing the request asks for would change, 4 staged at the BMC not asked for wait for the next restart; nothing was applied\$"
)
for case in "${dry[@]}"; do
    IFS='|' read -r want words expected <<<"$case"
    read -r -a args <<<"$words"
    fresh_bmc
    remote "${args[@]}"
    expect_status "$want" "$words"
    while IFS= read -r line; do
        [ -n "$line" ] && expect_line "$line" "$words: $line"
    done < <(printf '%s\n' "$expected" | sed 's/@@/\n/g')
    expect_no_line "Applying the BIOS settings" "$words hands nothing over"
    expect_count 0 "$(writes | wc -l)" "$words writes nothing to the BMC"
    expect_clean "$words"
done

# --- applies: refused with nothing written, or with what was asked for,
# on top of what was staged or after setting it back.
# status | arguments | lines expected (@@-separated) | writes (;-separated) | staged afterwards ("" none)
patch="PATCH /redfish/v1/Systems/437XR1138R2/Bios/Settings"
post="POST /redfish/v1/Systems/437XR1138R2/Actions/ComputerSystem.Reset"
applies=(
    "12|-A ProcHyperthreading -V Disabled|$refusal||$mockup_staged"
    "12|-F $work/profile.cfg|$refusal||$mockup_staged"
    "12|-A ProcHyperthreading -V Disabled --reboot|$refusal||$mockup_staged"
    "12|-F $work/turbo.cfg|INFO  : ProcTurboMode is already pending for the next restart: Disabled@@ERROR : refusing the request, nothing is applied: settings not asked for are staged at the BMC for the next restart: AdminPhone, EmbeddedSata, NicBoot2 \(||$mockup_staged"
    "0|-A ProcHyperthreading -V Disabled --with-staged|INFO  : BIOS settings are applied\.@@WARN  : the next restart also brings what was staged before this run: AdminPhone = \(404\) 555-1212, EmbeddedSata = Ahci, NicBoot2 = NetworkBoot, ProcTurboMode = Disabled\$|$patch|AdminPhone=(404) 555-1212 EmbeddedSata=Ahci NicBoot2=NetworkBoot ProcHyperthreading=Disabled ProcTurboMode=Disabled"
    "0|-A ProcHyperthreading -V Disabled --discard-staged|^ *Set back : EmbeddedSata : staged Ahci, in force Raid\$@@^ *Staged settings set back: 4\$@@INFO  : BIOS settings are applied\.|$patch;$patch|ProcHyperthreading=Disabled"
    "0|-F $work/turbo.cfg --discard-staged|^ *Staged settings set back: 3\$@@INFO  : BIOS settings are applied\.|$patch;$patch|PowerProfile=Balanced ProcTurboMode=Disabled"
    "0|-A ProcHyperthreading -V Disabled --reboot --with-staged|^ *Restart : the BMC accepted a graceful restart|$patch;$post|"
)
for case in "${applies[@]}"; do
    IFS='|' read -r want words expected written after <<<"$case"
    read -r -a args <<<"$words"
    fresh_bmc
    remote "${args[@]}"
    expect_status "$want" "$words"
    while IFS= read -r line; do
        [ -n "$line" ] && expect_line "$line" "$words: $line"
    done < <(printf '%s\n' "$expected" | sed 's/@@/\n/g')
    expect_file_text <(writes) "$(printf '%s' "$written" | tr ';' '\n')" "$words writes exactly: ${written:-nothing}"
    [ "$want" = 12 ] && expect_count 1 "$(grep -c ERROR <<<"$out")" "$words is refused in one line"
    expect_file_text <(staged_now) "$after" "$words leaves staged: ${after:-nothing}"
    expect_clean "$words"
done

# --- values as the BMC spells them, on a BMC with nothing staged
stop_bmc() { "$BREVANE_BMCSIM/stop-bmcsim.sh" "$bmc" >/dev/null 2>&1; }
stop_bmc
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY" \
    --staged '{}') || { fail "the Redfish simulator did not start again"; finish; }
host=127.0.0.1:$port
patched() {
    python3 -c 'import json,sys
for line in open(sys.argv[1]):
    print(json.dumps(json.loads(line)["body"]["Attributes"], separators=(",", ":")))' "$bmc/patches.jsonl"
}
# The registry publishes BootMode's values twice but for case, as some BMCs do.
twice='{"values": {"BootMode": ["Uefi", "UEFI", "LegacyBios"]}}'
# status | staged faults | arguments | lines expected (@@-separated) | the PATCH (attributes) or - for none
spelling=(
    "0|{}|-A PowerProfile -V balanced|INFO  : PowerProfile: 'balanced' taken as 'Balanced'\$@@WARN  : Check PowerProfile's value: MaxPerf|{\"PowerProfile\":\"Balanced\"}"
    "0|{}|-A PowerProfile -V maxperf|INFO  : PowerProfile: 'maxperf' taken as 'MaxPerf'\$@@INFO  : Check PowerProfile's value: MaxPerf\$|-"
    "0|{}|-A PowerProfile -V maxperf --dry-run|$(row PowerProfile MaxPerf MaxPerf 'already set')@@INFO  : Dry run: nothing would change\$|-"
    "6|{}|-A ProcTurboMode -V disabled --dry-run|INFO  : ProcTurboMode: 'disabled' taken as 'Disabled'\$@@$(row ProcTurboMode Enabled Disabled changed)|-"
    "1|$twice|-A BootMode -V uefi|ERROR : refusing the request, nothing is applied: BootMode cannot take uefi: 'uefi' matches Uefi and UEFI only without regard to case; give one of them exactly\$|-"
    "0|$twice|-A BootMode -V UEFI|INFO  : BIOS settings are applied\.|{\"BootMode\":\"UEFI\"}"
    "0|{}|-A UsbControl -V usbdisabled|WARN  : the value usbdisabled of UsbControl could not be checked|{\"UsbControl\":\"usbdisabled\"}"
)
for case in "${spelling[@]}"; do
    IFS='|' read -r want faults words expected patch <<<"$case"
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
        expect_count 0 "$(writes | wc -l)" "$what writes nothing"
    else
        expect_file_text <(patched) "$patch" "$what: the PATCH holds $patch"
    fi
    expect_clean "$what"
done
# A pending value counts in the published spelling too.
fresh_bmc
remote -A PowerProfile -V PowerSaver
expect_status 0 "apply PowerSaver"
: >"$bmc/patches.jsonl"
remote -A PowerProfile -V powersaver
expect_status 0 "powersaver while PowerSaver is pending"
expect_line "INFO  : PowerProfile is already pending for the next restart: PowerSaver" \
    "powersaver while PowerSaver is pending reads already pending"
expect_count 0 "$(wc -l <"$bmc/patches.jsonl")" "a pending value in another case is not sent again"

finish
