#!/usr/bin/env bash
# A change seen before it is made, the settings in force saved and put back,
# what waits for the next restart, and the restart itself: Brevane carrying
# the suite's own tool, locally against the fixture machine and through the
# Redfish simulator.
set -u
brevane=$BREVANE_TEST
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-safe

# One row of a dry run's table: attribute, current, requested, result.
row() {
    printf '^     %-24s  %-20s  %-20s  %s$' "$1" "$2" "$3" "$4"
}

# --- dry runs against the fixture machine: the table, the status, and no
# settings handed over (the tool's apply writes the settings file first).
# status | arguments | rows expected (;-separated, fields ,-separated) | closing line
local_dry=(
    "6|--dry-run|CustomPowerPolicy,Efficiency,Performance,changed|1 setting would change"
    "0|--dry-run -A NumaEnable -V Enabled|NumaEnable,Enabled,Enabled,already set|nothing would change"
    "10|--dry-run -A NoSuchAttribute -V On|NoSuchAttribute,-,On,not supported|0 settings would change, 1 cannot be applied; nothing was applied"
    "10|-t database --dry-run|CustomPowerPolicy,Efficiency,Performance,changed;HwPrefetcher,Enabled,Disabled,changed;BootOrder,Pxe:1;Hdd:0,Hdd:0;Pxe:1,changed;PowerLevelOfSocket0,LEVEL-2,LEVEL-3,changed;PowerLevelOfSocket1,LEVEL-3,LEVEL-3,already set;NoSuchAttribute,-,On,not supported;NumaEnable,Enabled,Enabled,already set|4 settings would change, 1 cannot be applied; nothing was applied"
    "1|--dry-run -A HwPrefetcher -V Sometimes|HwPrefetcher,Enabled,Sometimes,not allowed|the request would be refused; nothing was applied"
)
for case in "${local_dry[@]}"; do
    IFS='|' read -r want words rows closing <<<"$case"
    read -r -a args <<<"$words"
    run "${args[@]}"
    expect_status "$want" "local $words"
    # BootOrder's values hold ';', so its row is split by field count.
    while IFS= read -r r; do
        [ -n "$r" ] || continue
        IFS=',' read -r name current requested result <<<"$r"
        expect_line "$(row "$name" "$current" "$requested" "$result")" "local $words: $name $result"
    done < <(printf '%s\n' "$rows" | sed 's/;\([A-Z][A-Za-z0-9]*,\)/\n\1/g')
    expect_line "INFO  : Dry run: $closing" "local $words: $closing"
    expect_no_line "Applying the BIOS settings|BIOS settings are applied" "local $words applies nothing"
    expect_clean "local $words"
done

# --- export, then the export as -F in a dry run: nothing would change
saved=$work/saved.cfg
run --export="$saved"
expect_status 0 "local --export"
expect_line "Exported 8 BIOS attributes to $saved" "local export counts what it wrote"
expect_line "Not exported : AssetTag \(a colon in the value\)" "a value with a second colon is not exported"
if head -3 "$saved" | grep -q "^# BIOS attributes of .*, exported [0-9-]* [0-9:]* " &&
   grep -qx "# BIOS version: 1.42" "$saved" &&
   grep -qx "# Not exported (the value cannot be written here exactly): AssetTag" "$saved"; then
    pass "the export's header names host, date, BIOS version and what was left out"
else
    fail "the export's header: $(head -4 "$saved")"
fi
expect_count 0 "$(grep -c '^AssetTag' "$saved")" "the colon value is not in the export"
if grep -qx "BootOrder : Pxe:1;Hdd:0" "$saved"; then pass "BootOrder keeps its colons"; else fail "BootOrder in $(cat "$saved")"; fi
perm=$(stat -c '%a %u' "$saved")
expect_count 1 "$([ "$perm" = "600 0" ] && echo 1 || echo 0)" "the export is root's alone (mode and owner $perm)"
expect_count 1 "$(ls -A "$work" | grep -c '^saved')" "no temporary file is left beside the export"
run -F "$saved" --dry-run
expect_status 0 "local -F of the export, dry run"
expect_line "INFO  : Dry run: nothing would change" "the export put back changes nothing"
expect_line "$(row BootOrder 'Pxe:1;Hdd:0' 'Pxe:1;Hdd:0' 'already set')" "the export's BootOrder reads back whole"
expect_no_line "changed$|not supported$" "every exported attribute is already set"
# A link planted at the export's name is replaced, never written through.
ln -s "$work/victim" "$work/planted.cfg"
run --export="$work/planted.cfg"
expect_status 0 "--export over a link"
expect_no_file "$work/victim" "--export does not write through a link"
expect_count 1 "$([ -f "$work/planted.cfg" ] && [ ! -L "$work/planted.cfg" ] && echo 1 || echo 0)" \
    "--export replaces the link by the file"
run --export="$work/no/such/dir/saved.cfg"
expect_status 4 "--export into a missing directory"
expect_line "ERROR : the BIOS attributes were not exported: cannot create a file in $work/no/such/dir" \
    "--export into a missing directory says why in one line"

# --- pending, locally: the interface says only whether something waits
run --pending
expect_status 0 "local --pending"
expect_line "^ *No BIOS settings are pending$" "local --pending with nothing staged"

# --- restart, locally
run -A CustomPowerPolicy -V Performance --reboot=local
expect_status 7 "local --reboot=local on a described machine"
expect_line "INFO  : BIOS settings are applied." "the settings are applied before the restart"
expect_line "ERROR : no restart was requested: the BIOS read is that of the machine described under" \
    "a described machine is not this one: no restart of the machine running the test"
run -A NumaEnable -V Enabled --reboot=local
expect_status 0 "local --reboot=local with nothing to change"
expect_line "INFO  : Nothing was changed: no restart requested" "no restart after an empty apply"
expect_no_line "no restart was requested:" "the restart is not attempted after an empty apply"

# --- -c: hw_report.json holds the reports' facts
reports=$work/reports
run -c "$reports"
expect_status 0 "local -c"
if python3 - "$reports" <<'PY'
import json, os, re, sys
d = sys.argv[1]
data = json.load(open(os.path.join(d, "hw_report.json")))
keys = {"getcpu": "processors", "getmemory": "memory_modules", "getpdisk": "disks",
        "getsyseth": "nics", "getraid": "raid", "getpsu": "psus"}
def sections(name):
    out, cur = [], None
    for line in open(os.path.join(d, name + "_info.txt")):
        line = line.strip()
        m = re.fullmatch(r"\[(.*)\]", line)
        if m:
            cur = {"section": m.group(1), "facts": {}}
            out.append(cur)
        elif ":" in line:
            label, value = line.split(":", 1)
            cur["facts"][label.strip()] = value.strip()
    return out
problems = []
assert data["schema_version"] == 1
for sub, key in keys.items():
    if data[key] != sections(sub):
        problems.append("%s differs from %s_info.txt" % (key, sub))
bios = sections("getbios")
attrs = [s for s in bios if s["section"] == "BIOS Attributes"][0]["facts"]
if data["bios_attributes"] != attrs:
    problems.append("bios_attributes differ")
if data["system"] != [s for s in bios if s["section"] != "BIOS Attributes"]:
    problems.append("system differs")
if attrs.get("AssetTag") != "rack 4: slot 12" or attrs.get("BootOrder") != "Pxe:1;Hdd:0":
    problems.append("values with colons: %r" % attrs)
if not data["processors"] or not data["memory_modules"]:
    problems.append("no processors or memory modules")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
then pass "hw_report.json parses and matches the seven text reports"; else fail "hw_report.json does not match the reports"; fi

# --- through the BMC
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY") ||
    { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
patches=$bmc/patches.jsonl
resets=$bmc/resets.jsonl
remote() {
    run -H "$host" -U admin -P secret "$@"
}
lines() {
    if [ -s "$1" ]; then wc -l <"$1"; else echo 0; fi
}
# The mockup arrives with settings staged; a restart of the simulated
# server puts them in force, so what follows starts with nothing pending.
curl -sk -u admin:secret -H 'Content-Type: application/json' -d '{"ResetType": "ForceRestart"}' \
    "https://$host/redfish/v1/Systems/437XR1138R2/Actions/ComputerSystem.Reset" >/dev/null
: >"$resets"

remote --pending
expect_status 0 "remote --pending after a restart"
expect_line "^ *No BIOS settings are pending$" "nothing pending after a restart"

cat >"$work/remote.cfg" <<'CFG'
PowerProfile : Balanced
ProcHyperthreading : Enabled
NoSuchAttribute : On
CFG
remote -F "$work/remote.cfg" --dry-run
expect_status 10 "remote -F --dry-run (the BIOS lacks one attribute)"
expect_line "$(row PowerProfile MaxPerf Balanced changed)" "remote dry run: the differing value"
expect_line "$(row ProcHyperthreading Enabled Enabled 'already set')" "remote dry run: the value already set"
expect_line "$(row NoSuchAttribute - On 'not supported')" "remote dry run: the attribute the BIOS lacks"
remote -A PowerProfile -V Balanced --dry-run
expect_status 6 "remote -A/-V --dry-run"
remote -A ProcHyperthreading -V Enabled --dry-run
expect_status 0 "remote -A/-V --dry-run, already set"
expect_count 0 "$(lines "$patches")" "no PATCH from any dry run"

remote --export="$work/remote-saved.cfg"
expect_status 0 "remote --export"
expect_line "Exported 10 BIOS attributes to $work/remote-saved.cfg" "remote export writes every attribute"
if grep -qx "# BIOS version: P79 v1.45 (12/06/2017)" "$work/remote-saved.cfg" &&
   grep -q "^# BIOS attributes of web483 (BMC $host), exported" "$work/remote-saved.cfg"; then
    pass "remote export's header names the server and its BIOS"
else
    fail "remote export's header: $(head -3 "$work/remote-saved.cfg")"
fi
remote -F "$work/remote-saved.cfg" --dry-run
expect_status 0 "remote -F of the export, dry run"
expect_line "INFO  : Dry run: nothing would change" "the remote export put back changes nothing"

# Apply, see it pending, restart, see nothing pending.
remote -A PowerProfile -V Balanced
expect_status 0 "remote apply"
remote --pending
expect_status 0 "remote --pending after an apply"
expect_line "^ *Pending : PowerProfile : current MaxPerf, pending Balanced$" "pending shows what was applied"
expect_count 1 "$(grep -c '^ *Pending : ' <<<"$out")" "pending shows exactly what was applied"
# PowerProfile, applied above, is staged and not asked for here: the
# restart brings it too, as --with-staged allows.
remote -A ProcHyperthreading -V Disabled --reboot --with-staged
expect_status 0 "remote apply with --reboot"
expect_line "Restart : the BMC accepted a graceful restart of /redfish/v1/Systems/437XR1138R2" "the restart is asked for"
expect_count 1 "$(lines "$resets")" "one reset recorded after a successful apply"
if python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).readline()); sys.exit(0 if r["body"]=={"ResetType":"GracefulRestart"} else 1)' "$resets"; then
    pass "the reset is a graceful restart"
else
    fail "the reset: $(cat "$resets")"
fi
remote --pending
expect_line "^ *No BIOS settings are pending$" "nothing pending after the restart"
remote -A PowerProfile -V Balanced --dry-run
expect_status 0 "the restart put the applied value in force"

# No restart after a failed or an empty apply; a refused restart is told.
: >"$resets"
printf '{"refuse": {"PowerProfile": ["MaxPerf"]}}\n' >"$bmc/faults.json"
remote -A PowerProfile -V MaxPerf --reboot
expect_status 8 "remote failed apply with --reboot"
expect_line "INFO  : The settings were not applied: no restart requested" "no restart after a failed apply"
remote -A PowerProfile -V Balanced --reboot
expect_status 0 "remote empty apply with --reboot"
expect_line "INFO  : Nothing was changed: no restart requested" "no restart after an empty apply"
expect_count 0 "$(lines "$resets")" "no reset recorded after a failed or empty apply"
printf '{"status": {"/redfish/v1/Systems/437XR1138R2/Actions/ComputerSystem.Reset": 503}}\n' >"$bmc/faults.json"
remote -A PowerProfile -V MaxPerf --reboot
expect_status 7 "remote apply whose restart the BMC refuses"
expect_line "ERROR : no restart was requested: the BMC refused the change with HTTP 503" "the refused restart is told"
printf '{}\n' >"$bmc/faults.json"

# --- refused before anything runs: one line, status 1, the tool never asked
# arguments | the line
refused=(
    "--dry-run -D getbios|--dry-run cannot go with -D"
    "--export=$work/x.cfg -D getbios|--export cannot go with -D"
    "--pending -D getbios|--pending cannot go with -D"
    "--reboot=local -D getbios|--reboot=local cannot go with -D"
    "-t database --dry-run --reboot=local|--dry-run applies nothing"
    "-A PowerProfile -V Balanced --reboot|to restart this machine give --reboot=local"
    "--reboot=soon|takes no value or 'local'"
    "--export $work/x.cfg|--export=<file>"
    "-c $work/x.cfg -t database|-c and -t cannot go together"
)
for case in "${refused[@]}"; do
    IFS='|' read -r words reason <<<"$case"
    read -r -a args <<<"$words"
    : >"$patches"
    run "${args[@]}"
    expect_status 1 "refused: $words"
    expect_line "ERROR : .*$reason" "refused: $words says why"
    expect_count 1 "$(grep -c 'ERROR' <<<"$out")" "refused: $words in one line"
    expect_no_line "Brevane init" "refused: $words unpacks nothing"
    expect_no_file "$work/x.cfg" "refused: $words writes nothing"
done
remote -H "$host" --reboot=local -A PowerProfile -V Balanced
expect_status 1 "--reboot=local with a BMC"
expect_count 0 "$(lines "$patches")" "refused runs change nothing on the BMC"

# Two actions through the BMC: neither runs, so no report is saved and no
# scenario applied; -A without -V stays one of the words -D hands on.
remote -c "$work/remote-two" -t database
expect_status 1 "remote -c with -t"
expect_line "ERROR : -c and -t cannot go together: a run takes one action" "remote -c with -t says why"
expect_line "^try brevane -h$" "remote -c with -t points to the help"
expect_no_file "$work/remote-two" "remote -c with -t saves no report"
expect_count 0 "$(lines "$patches")" "remote -c with -t applies nothing"
remote -D getbiosdetails -A PowerProfile
expect_status 0 "remote -D getbiosdetails -A"
expect_line "^ *Attribute Name : PowerProfile$" "remote -D getbiosdetails -A asks the tool about the attribute"

finish
