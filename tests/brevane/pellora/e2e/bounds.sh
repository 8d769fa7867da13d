#!/usr/bin/env bash
# pellora against a hostile BMC (the Redfish simulator's staged faults): an
# endless answer, one sent a byte at a time, and names and values holding
# terminal controls. Each bound ends the run within its deadline with one
# line naming it and its own status; the BMC's words go out byte for byte
# to a program and printable to a terminal.
. "$(dirname "$0")/lib.sh"

sim=$scratch/sim
port=$("$PELLORA_BMCSIM/start-bmcsim.sh" "$sim") || exit 1
cleanup_steps+=("\"$PELLORA_BMCSIM/stop-bmcsim.sh\" \"$sim\"")
bmc=(-H "127.0.0.1:$port" -U admin -P secret)
export PELLORA_BMC_CA=$sim/cert.pem
bios=/redfish/v1/Systems/437XR1138R2/Bios

# bounded <args...>: run, but never for longer than a test may take, even
# with a tool that knows no bound.
bounded() {
    out=$(timeout -k 5 60 ${QUENDAR_EMULATOR:+$QUENDAR_EMULATOR} "$PELLORA" "$@" 2>&1)
    rc=$?
}

expect_one_line() {  # expect_one_line <what>
    [ "$(grep -c . <<<"$out")" -eq 1 ] || fail "$1: more than one line"
}

# status | staged faults | arguments | the one line
cases=(
    "3|{\"oversize\": {\"$bios\": 67108864}}|getattr|Failure: the BMC's answer is larger than 8 MiB, more than any Redfish answer needs (GET $bios)"
    "3|{\"oversize_announced\": {\"$bios\": 67108864}}|getattr|Failure: the BMC's answer is larger than 8 MiB, more than any Redfish answer needs (GET $bios)"
    "5|{\"drip\": {\"$bios\": 2}}|--deadline 3 getattr|Failure: the run's deadline of 3 s passed while waiting for the BMC (GET $bios)"
    "5|{\"drip\": {\"/redfish/v1\": 2}}|getpsu --deadline 3|Failure: the run's deadline of 3 s passed while waiting for the BMC (GET /redfish/v1/)"
)
for row in "${cases[@]}"; do
    IFS='|' read -r want faults words line <<<"$row"
    printf '%s\n' "$faults" >"$sim/faults.json"
    rm -f "$sim/sent.log"
    read -ra args <<<"$words"
    bounded "${bmc[@]}" "${args[@]}"
    expect_rc "$want" "$faults"
    expect_line "$line" "$faults"
    expect_one_line "$faults"
done
# The endless answer was cut while being read, not taken whole.
printf '{"oversize": {"%s": 67108864}}\n' "$bios" >"$sim/faults.json"
rm -f "$sim/sent.log"
bounded "${bmc[@]}" getattr
for _ in $(seq 100); do [ -s "$sim/sent.log" ] && break; sleep 0.1; done
sent=$(awk '{print $2}' "$sim/sent.log" 2>/dev/null | head -1)
if [ -z "$sent" ] || [ "$sent" -ge 67108864 ]; then fail "the oversized answer was read whole (${sent:-nothing} bytes sent)"; fi

# An answer just under the bound is still taken.
printf '{"links": {"%s": {"Padding": "%s"}}}\n' "$bios" "$(head -c 6000000 /dev/zero | tr '\0' x)" >"$sim/faults.json"
bounded "${bmc[@]}" getattr
expect_rc 0 "a large answer under the bound"
expect_line "BootMode : Uefi" "a large answer under the bound"

# Names and values holding terminal controls: a window title, a
# cursor-up-and-erase that would rewrite an earlier line, C1 controls.
cat >"$sim/faults.json" <<JSON
{"links": {"$bios": {"Attributes": {
    "BootMode": "Uefi",
    "AdminPhone": "555\u001b]0;owned\u0007",
    "PowerProfile": "MaxPerf\r\u001b[1A\u001b[2KDry run: nothing would change",
    "Title\u001b]2;pwned\u0007": "1",
    "NicBoot1": "next\u0085line"}}}}
JSON
bounded "${bmc[@]}" getattr
expect_rc 0 "hostile names and values"
# To a program: byte for byte, as the BMC gave them.
expect_line $'AdminPhone : 555\e]0;owned\a' "the value reaches a program as it is"
expect_line $'Title\e]2;pwned\a : 1' "the name reaches a program as it is"
# To a terminal: printable, every control shown.
script -qec "$(printf '%q ' ${QUENDAR_EMULATOR:+$QUENDAR_EMULATOR} "$PELLORA" "${bmc[@]}" getattr)" /dev/null \
    >"$scratch/tty.out" </dev/null
out=$(tr -d '\r' <"$scratch/tty.out")
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' <<<"$out"; then
    fail "a control character reached the terminal"
fi
expect_line 'AdminPhone : 555\x1b]0;owned\x07' "the value is shown printable on a terminal"
expect_line 'Title\x1b]2;pwned\x07 : 1' "the name is shown printable on a terminal"
expect_line 'NicBoot1 : next\u0085line' "a C1 control is shown printable on a terminal"

# The export leaves out what holds a control and names it printable.
bounded "${bmc[@]}" exportbios -f "$scratch/saved.cfg"
expect_rc 0 "export of hostile values"
expect_line 'Not exported : AdminPhone (a control character or a byte that is not UTF-8 in the value)' "export names the value left out"
expect_line 'Not exported : Title\x1b]2;pwned\x07 (its name)' "export names the name left out, printable"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' "$scratch/saved.cfg"; then
    fail "the export holds a control character: $(cat -v "$scratch/saved.cfg")"
fi
grep -qF '# Not exported (the value cannot be written here exactly): AdminPhone, PowerProfile, Title\x1b]2;pwned\x07, NicBoot1' \
    "$scratch/saved.cfg" || fail "the export's header lists what was left out: $(cat -v "$scratch/saved.cfg")"
grep -qxF 'BootMode : Uefi' "$scratch/saved.cfg" || fail "the export keeps the plain values"
rm -f "$sim/faults.json"

finish
