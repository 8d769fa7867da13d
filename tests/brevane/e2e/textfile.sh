#!/usr/bin/env bash
# brevane --textfile-dir: the BIOS state as metrics for node_exporter, in-band
# on the fixture machine the test tool carries and through the Redfish
# simulator, whose mockup arrives with four settings staged. promtool takes
# every file; its figures are the ones brevane's own reports of the same BIOS
# give (-c's hw_report.json, --pending); a directory someone else could
# change is refused before the BMC is asked anything, and a full file system
# leaves the previous file whole.
set -u
brevane=$BREVANE_TEST
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-textfile

port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --cert "$PELLORA_TEST_BMC_CERT" --key "$PELLORA_TEST_BMC_KEY") ||
    { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
remote() {
    run -H "$host" -U admin -P secret "$@"
}

tf=$work/textfile
mkdir -m 755 "$tf"
prom=$tf/quendar_brevane.prom

expect_promtool_quiet() {
    local said
    said=$(promtool check metrics <"$1" 2>&1)
    if [ $? -eq 0 ] && [ -z "$said" ]; then pass "$2: promtool finds nothing to say"; else
        fail "$2: promtool says: $said"
    fi
}

# compare <what> <prom file> <python expression over m (series -> value),
# report (hw_report.json) and pending (brevane --pending output)>
# Fails with the expression's message when it is not empty.
compare() {
    local said
    said=$(python3 - "$2" "$work/reports/hw_report.json" "$work/pending.txt" "$3" <<'PY'
import json, re, sys
prom, report, pending, check = sys.argv[1:5]
label = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"')
def unescape(v):
    return re.sub(r'\\(.)', lambda g: {"n": "\n"}.get(g.group(1), g.group(1)), v)
m = {}
for line in open(prom, encoding="utf-8"):
    if line.startswith("#"):
        continue
    series, value = line.rstrip("\n").rsplit(" ", 1)
    name, _, labels = series.partition("{")
    m.setdefault(name, []).append((dict((k, unescape(v)) for k, v in label.findall(labels)), float(value)))
report = json.load(open(report))
facts = {k: v for s in report["system"] for k, v in s["facts"].items()}
pending = open(pending).read()
print(eval(check))
PY
)
    if [ -z "$said" ]; then pass "$1"; else fail "$1: $said"; fi
}

# Attributes the same as -c's report names in force, each once.
attributes_check='"" if {(l["name"], l["value"]) for l, v in m["quendar_bios_attribute"] if v == 1} == set(report["bios_attributes"].items()) and len(m["quendar_bios_attribute"]) == len(report["bios_attributes"]) == m["quendar_bios_attributes"][0][1] else "attributes differ: %s / %s" % (m["quendar_bios_attribute"], report["bios_attributes"])'
version_check='"" if m["quendar_bios_firmware_info"] == [({"version": facts["BIOS Version"]}, 1.0)] else "version %s, report %s" % (m["quendar_bios_firmware_info"], facts.get("BIOS Version"))'

# --- in-band: the fixture machine, nothing pending
run --textfile-dir="$tf"
expect_status 0 "in-band --textfile-dir"
expect_line "INFO  : save to file: $prom$" "in-band: the file is named"
expect_promtool_quiet "$prom" "in-band"
run -c "$work/reports"
expect_status 0 "in-band -c of the same BIOS"
run --pending
printf '%s\n' "$out" >"$work/pending.txt"
compare "in-band: the attributes in force are -c's" "$prom" "$attributes_check"
compare "in-band: the firmware version is -c's" "$prom" "$version_check"
compare "in-band: the kernel's flag alone, as --pending says" "$prom" \
    '"" if "No BIOS settings are pending" in pending and m["quendar_bios_pending_reboot"] == [({}, 0.0)] and "quendar_bios_staged_settings" not in m and "quendar_bios_staged_setting" not in m else "pending: %s" % m.get("quendar_bios_pending_reboot")'
compare "in-band: read just now, on this machine" "$prom" \
    '"" if abs(m["quendar_bios_reading_timestamp_seconds"][0][1] - __import__("time").time()) < 120 and m["quendar_bios_reading_info"] == [({"through": "in-band", "bmc": ""}, 1.0)] else m'
expect_clean "in-band --textfile-dir"

# --- through the BMC: four settings staged for the next restart
rm -rf "$work/reports"
remote --textfile-dir="$tf"
expect_status 0 "BMC --textfile-dir"
expect_promtool_quiet "$prom" "BMC"
remote -c "$work/reports"
expect_status 0 "BMC -c of the same BIOS"
remote --pending
printf '%s\n' "$out" >"$work/pending.txt"
compare "BMC: the attributes in force are -c's" "$prom" "$attributes_check"
compare "BMC: the firmware version is -c's" "$prom" "$version_check"
compare "BMC: each staged setting, as --pending names them" "$prom" \
    '"" if sorted((l["name"], l["value"]) for l, v in m["quendar_bios_staged_setting"]) == sorted(re.findall(r"Pending : (\S+) : current .*, pending (.*)$", pending, re.M)) and m["quendar_bios_staged_settings"] == [({}, 4.0)] and m["quendar_bios_pending_reboot"] == [({}, 1.0)] else "%s / %s" % (m["quendar_bios_staged_setting"], pending)'
compare "BMC: read through the BMC named" "$prom" \
    '"" if m["quendar_bios_reading_info"] == [({"through": "bmc", "bmc": "'"$host"'"}, 1.0)] else m["quendar_bios_reading_info"]'
expect_count 0 "$(grep -cE '^(PATCH|POST|PUT|DELETE) ' "$bmc/requests.log")" "the metrics write nothing to the BMC"

# A staged value someone put there to break the file stays inside its
# quotes: its line end and escape reach the file as the tool shows them
# ('?'), its quote and backslash escaped.
curl -sk -u admin:secret -X PATCH -H 'Content-Type: application/json' \
    -d '{"Attributes": {"AdminPhone": "5\"55\\\n# TYPE quendar_bios_staged_settings counter\u001b[2J"}}' \
    "https://$host/redfish/v1/Systems/437XR1138R2/Bios/Settings" >/dev/null
remote --textfile-dir="$tf"
expect_status 0 "BMC --textfile-dir with a hostile staged value"
expect_promtool_quiet "$prom" "BMC with a hostile staged value"
compare "the hostile value stays one label value" "$prom" \
    '"" if ({"name": "AdminPhone", "value": "5\"55\\?# TYPE quendar_bios_staged_settings counter?[2J"}, 1.0) in m["quendar_bios_staged_setting"] else m["quendar_bios_staged_setting"]'
expect_clean "BMC --textfile-dir"

# --- a directory that is not ours alone: refused before the BMC is asked
cp "$prom" "$work/previous.prom"
mkdir -m 755 "$work/elsewhere" "$work/theirs"
chown 65534:65534 "$work/theirs"
ln -s "$tf" "$work/link"
printf 'x\n' >"$work/plain"
mkdir -m 1777 "$work/shared"
# directory | what the line says
bad=(
    "$work/link|it is a symbolic link"
    "$work/link/|it is a symbolic link"
    "$work/plain|it is not a directory"
    "$work/theirs|it belongs to user 65534"
    "$work/shared|others can write to it \\(mode 1777\\)"
    "$work/missing|No such file or directory"
)
for case in "${bad[@]}"; do
    dir=${case%%|*}
    said=${case#*|}
    : >"$bmc/requests.log"
    remote --textfile-dir="$dir"
    expect_status 1 "--textfile-dir=$dir"
    expect_count 1 "$(printf '%s\n' "$out" | grep -c 'ERROR')" "$dir: one ERROR line"
    expect_line "ERROR : cannot use $dir as the textfile directory: $said" "$dir: the line says what is wrong"
    expect_count 0 "$(wc -l <"$bmc/requests.log")" "$dir: the BMC is asked nothing"
    expect_clean "--textfile-dir=$dir"
done
if cmp -s "$prom" "$work/previous.prom"; then pass "the file a link leads to is left alone"; else
    fail "the link's target changed"
fi
expect_count 0 "$(find "$work/theirs" "$work/shared" -mindepth 1 | wc -l)" "nothing is written in a refused directory"

# --- a full file system: the previous file stays whole, no part of a new one
full=$work/full
mkdir -m 755 "$full"
brevane=$brevane full=$full previous=$work/previous.prom Q60=$Q60 unshare -m --propagation private bash -c '
    mount -t tmpfs -o size=64k,mode=0755 tmpfs "$full" || exit 77
    cp "$previous" "$full/quendar_brevane.prom"
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null
    QUENDAR_SYSROOT=$Q60 "$brevane" --textfile-dir="$full" >"$full.out" 2>&1
    echo $? >"$full.status"
    cmp -s "$previous" "$full/quendar_brevane.prom" && echo whole >"$full.previous"
    ls -A "$full" >"$full.names"
'
if [ $? -eq 77 ]; then
    echo "skip: no small file system could be mounted here"
else
    out=$(cat "$full.out")
    status=$(cat "$full.status")
    expect_status 4 "a full file system"
    expect_count 1 "$(grep -c ERROR "$full.out")" "a full file system: one ERROR line"
    expect_line "ERROR : cannot write $full/quendar_brevane.prom: cannot write: No space left on device; the previous file stays as it was$" \
        "a full file system: the line names the file and the reason"
    expect_file_text "$full.previous" "whole" "a full file system leaves the previous file whole"
    expect_file_text "$full.names" "filler
quendar_brevane.prom" "a full file system leaves no part of a new file"
    expect_clean "a full file system"
fi

finish
