#!/usr/bin/env bash
# Brevane as an administrator runs it, with the stand-in tool carried inside:
# every path of the command line, what reaches the tool, what is left on disk.
set -u
brevane=$BREVANE_STANDIN
record=$BREVANE_STANDIN_RECORD
conf=$BREVANE_FIXTURE_CONF
. "$(dirname "$0")/lib.sh"

work=$(mktemp -d /tmp/brevane-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
machines "$work"
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
cd "$work"

# run <machine> <args...>: runs brevane on a described machine; sets $out, $status.
run() {
    local machine=$1
    shift
    rm -rf "$record"
    out=$(QUENDAR_SYSROOT=$machine "$brevane" "$@" 2>&1)
    status=$?
}

# --- version and help leave nothing behind
run "$Q60" -v
expect_status 0 "-v"
expect_line "^Version: rpm  Build Time: 20241214181333$" "-v prints the version line"
expect_clean "-v"

run "$Q60" -h
expect_status 0 "-h"
expect_line "^  Usage: $brevane \[OPTIONS...\] $" "-h usage line"
expect_line "^               1\) set bios by using scenario, see $conf/xx.cfg$" "-h names the scenario directory"
for name in common database speccpu; do
    expect_line "^               2\) support list: .*\b$name\b" "-h lists scenario $name"
done
expect_no_line "support list: .*notes" "-h lists only .cfg files"
expect_line "^  Tips: support -H" "-h shows the BMC tip"
expect_no_line "^          -H  <BMC" "-h hides the BMC option lines"
expect_line "^  Example1 \(set parameters\) : $brevane -t database$" "-h example without BMC options"
# The long options, each with what it does.
for long in --dry-run "--export=<file>" --pending --reboot --reboot=local "--type=<type>" "--collect <dir>" --directly \
    --help --with-staged --discard-staged "--bmc-ca=<file>" "--bmc-pin=<pin>" --bmc-key "--textfile-dir=<dir>"; do
    expect_line "^          $long +[a-z]" "-h lists $long"
done
expect_line "^  One action per run: -c, --export, --pending, --textfile-dir, --bmc-key, -A/-V, -D, -t or -F\.$" \
    "-h says one action per run"
expect_clean "-h"

# The tool says the in-band interface is missing: the examples carry the BMC options.
rm -rf "$record"
mkdir -p "$record"
echo 1 >"$record/check-status"
out=$(QUENDAR_SYSROOT=$Q60 "$brevane" -h 2>&1)
expect_line "^  Example3 \(get bios info \) : $brevane -H <BMC IPv4> -U <BMC User> -P <BMC Password> -D getbios$" \
    "-h examples carry the BMC options when the check fails"

# --- refusals: status 1, the tree removed, the tool not asked for anything
run "$OTHER" -A CustomPowerPolicy -V Performance
expect_status 1 "processor outside the family"
expect_line "ERROR : this processor is not supported by Brevane" "processor refusal message"
expect_no_calls "processor refusal"
expect_clean "processor refusal"

run "$Q60" -t nosuch
expect_status 1 "-t nosuch"
expect_line "ERROR : nosuch is not support, you can create $conf/nosuch.cfg$" "-t nosuch names the type twice"
expect_no_call "<setbios>" "-t nosuch applies nothing"
expect_clean "-t nosuch"

run "$Q60" -t notes
expect_status 1 "-t with a file that is not a .cfg"
expect_clean "-t notes"

run "$Q60" -F "$work/missing.cfg"
expect_status 1 "-F missing file"
expect_line "ERROR : no cfg file at $work/missing.cfg \(-F wants a file" "-F names the missing file"
expect_clean "-F missing"

run "$Q60" -F "$work"
expect_status 1 "-F with a directory"
expect_clean "-F with a directory"

# --- options read before the tool is unpacked: the same endings, nothing left
early=$work/machine-options-first
cp -R "$Q60" "$early"
mkdir -p "$early/proc/sys/kernel"
echo 0 >"$early/proc/sys/kernel/nmi_watchdog"
for args in "-v" "-h" "-F $work/missing.cfg" "-t nosuch"; do
    run "$early" $args
    expect_clean "options first: $args"
done
run "$early" -v
expect_status 0 "options first: -v"
expect_line "^Version: rpm  Build Time: 20241214181333$" "options first: -v prints the version"
expect_no_calls "options first: -v unpacks nothing"
run "$early" -F "$work/missing.cfg"
expect_status 1 "options first: -F missing"
expect_no_calls "options first: -F missing unpacks nothing"
run "$early" -A CustomPowerPolicy -V Performance
expect_applied '{"CustomPowerPolicy" : "Performance"}' "options first: the run works"
expect_clean "options first: -A/-V"

QUENDAR_SYSROOT=$Q60 "$BREVANE_NOLAUNCHER" -A CustomPowerPolicy -V Performance >"$work/nolauncher.out" 2>&1 </dev/null &
wait $!
status=$?
out=$(cat "$work/nolauncher.out")
expect_status 1 "archive without a launcher"
expect_line "ERROR : the carried BIOS tool is missing after unpacking" "missing launcher message"
expect_clean "missing launcher"

# --- one attribute
run "$Q60" -A CustomPowerPolicy -V Performance
expect_status 0 "-A/-V that differs"
expect_line "INFO  : Setting server BIOS with local machine" "local mode line"
expect_line "WARN  : Check CustomPowerPolicy's value: Efficiency" "check line at WARN"
expect_applied '{"CustomPowerPolicy" : "Performance"}' "-A/-V applies one setting"
expect_call_like "^<[^>]*/brevane\.[^/>]*/Pellora_aarch64/bin/pellora><setbios><-f><$TMPDIR/brevane\.[^/>]*/bios_settings\.json>$" \
    "the settings file lives in the private work directory"
expect_line "INFO  : BIOS settings are applied." "apply success line"
expect_clean "-A/-V"

run "$Q60" -A NumaEnable -V Enabled
expect_status 0 "-A/-V already set"
expect_line "INFO  : Check NumaEnable's value: Enabled" "check line at INFO"
expect_no_call "<setbios>" "nothing to apply runs no apply"
expect_clean "-A/-V already set"

run "$Q60" -A NoSuchAttribute -V On
expect_line "WARN  : NoSuchAttribute is not support on current BIOS version" "attribute the BIOS lacks"
expect_no_call "<setbios>" "a missing attribute is not applied"

run "$Q60" -A CustomPowerPolicy -V 'say "hi" \ now'
expect_applied '{"CustomPowerPolicy" : "say \"hi\" \\ now"}' "values are escaped in the settings file"

# --- scenarios and user files
database='{"CustomPowerPolicy" : "Performance","HwPrefetcher" : "Disabled","BootOrder" : "Hdd:0;Pxe:1","PowerLevelOfSocket0" : "LEVEL-3"}'
run "$Q60" -t database
expect_status 9 "-t database with an attribute the BIOS lacks"
expect_line "INFO  : Doing database BIOS performance settings..." "-t names the scenario"
expect_applied "$database" "-t database applies the differing settings in one call"
# A tool without an answer per attribute applies all or nothing: its
# success counts for every setting sent.
expect_line "WARN  : 4 of 5 settings applied; not applied: not supported on current BIOS version: NoSuchAttribute$" \
    "-t database counts what was applied and names what was not"
expect_line "WARN  : the value Performance of CustomPowerPolicy could not be checked: the tool did not judge it" \
    "a tool that does not judge values leaves them unchecked, and says so"
expect_clean "-t database"

run "$Q60"
expect_status 0 "no arguments"
expect_line "INFO  : Doing speccpu BIOS performance settings..." "no arguments runs the default scenario"
expect_applied '{"CustomPowerPolicy" : "Performance"}' "default scenario applied"

odd="$work/my cfg; touch pwned \$(touch pwned2)"
mkdir -p "$odd"
cp "$conf/database.cfg" "$odd/web's \"file\".cfg"
run "$Q60" -F "$odd/web's \"file\".cfg"
expect_status 9 "-F with shell characters"
expect_applied "$database" "-F file applies like its scenario"
expect_no_file "$work/pwned" "-F path runs nothing"
expect_no_file "$work/pwned2" "-F path runs nothing"

# A settings file another user could have written decides nothing: one
# owned by a throwaway unprivileged user, and root's own left writable by
# everybody, are refused before anything is applied.
hostile=brvcfg$$
if useradd --system --no-create-home --shell /usr/sbin/nologin "$hostile" 2>/dev/null; then
    trap 'userdel "$hostile" 2>/dev/null; rm -rf "$work"' EXIT
    mkdir -m 1777 "$work/shared"
    chmod 0711 "$work"
    runuser -u "$hostile" -- sh -c "printf 'CustomPowerPolicy : Custom\n' >'$work/shared/bios.cfg'"
    chmod 0700 "$work"
    run "$Q60" -F "$work/shared/bios.cfg"
    expect_status 1 "-F of a file another user owns"
    expect_line "ERROR : refusing cfg file $work/shared/bios.cfg: it belongs to user id $(id -u "$hostile")" \
        "-F names the file and its owner"
    expect_no_call "<setbios>" "-F of another user's file applies nothing"
    expect_clean "-F of another user's file"
    userdel "$hostile"
    trap 'rm -rf "$work"' EXIT
else
    fail "could not create the throwaway user $hostile"
fi
printf 'CustomPowerPolicy : Custom\n' >"$work/open.cfg"
chmod 0666 "$work/open.cfg"
run "$Q60" -F "$work/open.cfg"
expect_status 1 "-F of a file everybody may write"
expect_line "ERROR : refusing cfg file $work/open.cfg: other users may write it \(mode 666\)" "-F names the mode"
expect_no_call "<setbios>" "-F of a file everybody may write applies nothing"

for shipped in "$BREVANE_SHIPPED_CONF"/*.cfg; do
    run "$Q60" -F "$shipped"
    # Applied, or applied but for attributes this BIOS lacks.
    if [ "$status" -eq 0 ] || [ "$status" -eq 9 ]; then pass "shipped scenario $(basename "$shipped") reads"; else
        fail "shipped scenario $(basename "$shipped"): status $status"; show_output
    fi
    expect_no_line "ERROR" "shipped scenario $(basename "$shipped") without errors"
done

# --- reports
reports="$work/reports dir; touch pwned3 \$(touch pwned4)/new"
run "$Q60" -c "$reports"
expect_status 0 "-c"
for sub in getbios getcpu getmemory getsyseth getpdisk getraid getpsu; do
    expect_file_text "$reports/${sub}_info.txt" "report of $sub" "-c leaves ${sub}_info.txt"
done
expect_count 8 "$(ls "$reports" | wc -l)" "-c leaves the seven reports and hw_report.json"
expect_no_file "$work/pwned3" "-c path runs nothing"
expect_no_file "$work/pwned4" "-c path runs nothing"
expect_clean "-c"

touch "$work/plainfile"
run "$Q60" -c "$work/plainfile"
expect_status 1 "-c on a regular file"
expect_clean "-c on a regular file"

# --- the tool directly
run "$Q60" -D getbios
expect_status 0 "-D getbios"
expect_call_like "^<[^>]*><getbios>$" "-D getbios passes exactly one argument"
expect_line "^ report of getbios$" "-D shows the tool's output"

run "$Q60" -D getbiosdetails -A CustomPowerPolicy
expect_call_like "^<[^>]*><getbiosdetails><-A><CustomPowerPolicy>$" "Example4 goes to the tool directly"

# --- remote mode: the password reaches the tool only on a descriptor
password='pa ss"wo'\''rd'
run "$Q60" -H 10.1.2.3 -U admin -P "$password" -A CustomPowerPolicy -V Performance
expect_line "INFO  : Setting server BIOS with Corvel ip : 10.1.2.3" "remote mode line"
# Every call through the BMC gets the time left of the run's deadline.
expect_call_like "^<[^>]*><-H><10.1.2.3><-U><admin><getattr><--deadline><[0-9]+><--password-fd><[0-9]+>$" "listing through the BMC"
expect_call_like "^<[^>]*><-H><10.1.2.3><-U><admin><setbios><-f><[^>]*><--deadline><[0-9]+><--password-fd><[0-9]+>$" "apply through the BMC"
expect_no_call "wo'rd" "-P: no call of the tool carries the password"
expect_call_like "^<[^>]*><-H><10.1.2.3><-U><admin><checkbios><-f><[^>]*><--deadline><[0-9]+><--password-fd><[0-9]+>$" "values checked through the BMC"
expect_file_text "$record/passwords" "$password
$password
$password" "-P: each call of the tool reads the password from its descriptor"

# The other ways never put it in any argv: -P - and the environment.
rm -rf "$record"
out=$(printf '%s\n' "$password" | QUENDAR_SYSROOT=$Q60 "$brevane" -H 10.1.2.3 -U admin -P - -A CustomPowerPolicy -V Performance 2>&1)
status=$?
expect_status 0 "-P - reads the password from standard input"
expect_file_text "$record/passwords" "$password
$password
$password" "-P -: the tool gets the password of standard input"
rm -rf "$record"
out=$(BREVANE_BMC_PASSWORD=$password QUENDAR_SYSROOT=$Q60 "$brevane" -H 10.1.2.3 -U admin -D getbios 2>&1)
status=$?
expect_status 0 "the password variable with -D"
expect_line "INFO  : Setting server BIOS with Corvel ip : 10.1.2.3" "the password variable counts as -P"
expect_call_like "^<[^>]*><-H><10.1.2.3><-U><admin><getbios><--deadline><[0-9]+><--password-fd><[0-9]+>$" "-D through the BMC"
expect_file_text "$record/passwords" "$password
$password" "the variable's password reaches the tool on its descriptor"
if grep -q BREVANE_BMC_PASSWORD "$record/environment"; then fail "the tool inherits the password variable"; else pass "the tool does not inherit the password variable"; fi
run "$Q60" -D getbios -H 10.1.2.3 -U admin -P "$password"
expect_call_like "^<[^>]*><getbios><-H><10.1.2.3><-U><admin><--deadline><[0-9]+><--password-fd><[0-9]+>$" "-D: the user's -P does not reach the tool's argv"
# Brevane's own --bmc-deadline reaches the tool as the tool's --deadline,
# counting down from the one given, never as the word the user typed.
run "$Q60" -D getbios -H 10.1.2.3 -U admin -P "$password" --bmc-d=45
expect_call_like "^<[^>]*><-H><10.1.2.3><-U><admin><getattr><--deadline><4[45]><--password-fd><[0-9]+>$" "--bmc-deadline bounds the listing"
expect_call_like "^<[^>]*><getbios><-H><10.1.2.3><-U><admin><--deadline><4[45]><--password-fd><[0-9]+>$" "-D with --bmc-deadline"
expect_no_call "bmc-d" "the tool never gets --bmc-deadline"
out=$(QUENDAR_SYSROOT=$Q60 "$brevane" -H 10.1.2.3 -U admin -P - -D getbios 2>&1 </dev/null)
status=$?
expect_status 1 "-P - with nothing on standard input"
expect_line "ERROR : -P - reads the BMC password" "-P - says where it looked"

# --- a command line not wholly understood does nothing at all: one line
# and the hint, status 1, nothing unpacked (the tool's check never runs),
# nothing applied. Two actions are refused the same way, in either order.
# status | arguments | the reason named
option_cases=(
    "1|-H 10.1.2.3 -U admin -P pw -t database --dry-runs|unknown option '--dry-runs'"
    "1|-t database -Z|unknown option '-Z'"
    "1|--h|ambiguous option '--h'"
    "1|-A CustomPowerPolicy -V|option '-V' needs a value"
    "1|--type database|--type=<value>"
    "1|-A CustomPowerPolicy|needs the value to set with -V"
    "1|-V Performance|needs the attribute to set with -A"
    "1|-H 10.1.2.3 -U admin -A CustomPowerPolicy -V Performance|needs all of -H"
    "1|-c $work/two-actions -t database|-c and -t cannot go together: a run takes one action of"
    "1|-t database -A PowerSaving -V Disabled|-t and -A/-V cannot go together"
    "1|-F $conf/database.cfg -A PowerSaving -V Disabled|-F and -A/-V cannot go together"
    "1|-D getbios -t database|-D and -t cannot go together"
    "1|--pending -c $work/two-actions|--pending and -c cannot go together"
    "1|-A PowerSaving -V Disabled --export=$work/two-actions.cfg|-A/-V and --export cannot go together"
    "1|-D getbiosdetails -A CustomPowerPolicy -V Performance|-D and -A/-V cannot go together"
    "1|-c $work/two-actions --dry-run|--dry-run cannot go with -c"
    "1|--pending --reboot=local|--reboot=local cannot go with --pending"
)
for machine in "$Q60" "$early"; do
    for row in "${option_cases[@]}"; do
        IFS='|' read -r want words reason <<<"$row"
        read -ra args <<<"$words"
        run "$machine" "${args[@]}"
        what="$words ($(basename "$machine"))"
        expect_status "$want" "$what"
        expect_line "ERROR : .*$reason" "$what names the reason"
        expect_line "^try brevane -h$" "$what points to the help"
        expect_count 2 "$(grep -c . <<<"$out")" "$what says it in two lines"
        expect_no_line "Usage: " "$what does not print the whole help"
        expect_no_calls "$what"
        expect_clean "$what"
    done
done
# The refusal quotes the words given, shown printable: an escape sequence
# in them does not act on the terminal.
run "$Q60" -V $'x\e]0;owned\a'
expect_status 1 "a refused value holding an escape sequence"
expect_line 'ERROR : -V x\\x1b]0;owned\\x07 needs the attribute' "the refusal shows the escape sequence visibly"
if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' <<<"$out"; then fail "a refusal put a control character on the terminal"; fi
expect_no_file "$work/two-actions" "two actions: no report directory made"
expect_no_file "$work/two-actions.cfg" "two actions: nothing exported"
run "$Q60" -D getbiosdetails -A CustomPowerPolicy
expect_status 0 "-A without -V goes to the tool with -D"
run "$Q60" database
expect_status 0 "only plain words: the help, nothing done"
expect_line "^  Usage: " "only plain words print the help"
expect_no_call "<setbios>" "only plain words apply nothing"

# --- a signal during a tool call still removes the tree
rm -rf "$record"
QUENDAR_SYSROOT=$Q60 "$brevane" -D hang >"$work/hang.out" 2>&1 &
pid=$!
for _ in $(seq 1 200); do [ -s "$record/hang.pid" ] && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
status=$?
[ -s "$record/hang.pid" ] && kill "$(cat "$record/hang.pid")" 2>/dev/null
expect_status 143 "SIGTERM ends the run by the signal"
expect_clean "SIGTERM"

finish
