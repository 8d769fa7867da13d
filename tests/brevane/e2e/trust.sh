#!/usr/bin/env bash
# A BMC with a self-signed certificate of its own, in no trust store and not
# in the carried tool's archive, trusted per run (--bmc-ca, --bmc-pin) or per
# host (the pins file), never by switching verification off; a pin that does
# not match, or a CA or pins file someone other than root could have
# written, refuses the run before any credentials are sent. --bmc-key
# shows the key the BMC presents and sends none. The simulator records
# every request and whether it carried credentials.
set -u
brevane=$BREVANE_TEST
pins=$BREVANE_TEST_PINS
. "$(dirname "$0")/lib.sh"

with_bmc_scratch brevane-trust
trap '[ -s "$bmc/pid" ] && "$BREVANE_BMCSIM/stop-bmcsim.sh" "$bmc" >/dev/null 2>&1; rm -f "$pins"; rm -rf "$work"' EXIT
rm -f "$pins"

# Without --cert the simulator makes a certificate of its own.
port=$("$BREVANE_BMCSIM/start-bmcsim.sh" "$bmc" --staged '{}') || { fail "the Redfish simulator did not start"; finish; }
host=127.0.0.1:$port
pin="sha256//$(openssl x509 -in "$bmc/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
               openssl dgst -sha256 -binary | base64)"
wrong="sha256//$(openssl x509 -in "$PELLORA_TEST_BMC_CERT" -pubkey -noout | openssl pkey -pubin -outform der |
                 openssl dgst -sha256 -binary | base64)"

# The pins as the expected lines (extended regular expressions) take them.
pin_re=${pin//+/\\+}

# trust_file <path> <text> <owner> <mode>: a CA or pins file as given.
trust_file() {
    printf '%s' "$2" >"$1"
    chown "$3" "$1"
    chmod "$4" "$1"
}
ca=$work/bmc-ca.pem
cp "$bmc/cert.pem" "$ca"
chmod 0644 "$ca"
others_ca=$work/others-ca.pem
trust_file "$others_ca" "$(cat "$bmc/cert.pem")" 65534:0 0644
credentials() {
    grep -c ' credentials$' "$bmc/requests.log" 2>/dev/null || true
}

# status | options | pins file ("-": none) | its owner:mode | line expected | credentials sent (yes/no)
cases=(
    "2|||-|ERROR : cannot read the BIOS attributes: the BMC's certificate is not trusted|no"
    "6|--bmc-ca=$ca||-|INFO  : Trusting the BMC only if its certificate must verify against $ca \(--bmc-ca\)|yes"
    "6|--bmc-pin=$pin||-|INFO  : Trusting the BMC only if its public key must be $pin_re \(--bmc-pin\)|yes"
    "2|--bmc-pin=$wrong||-|ERROR : cannot read the BIOS attributes: the BMC's public key does not match the pinned key|no"
    "1|--bmc-ca=$others_ca||-|ERROR : refusing the CA file $others_ca: it belongs to user id 65534, not to root|no"
    "6||$host $pin|0:0 0644|INFO  : Trusting the BMC only if its public key must be $pin_re \($pins\)|yes"
    "6||# the rack's BMCs@@10.9.9.9 $wrong@@$host $pin|0:0 0600|Trusting the BMC only if its public key must be $pin_re|yes"
    "2||$host $wrong|0:0 0644|ERROR : cannot read the BIOS attributes: the BMC's public key does not match the pinned key|no"
    "2||10.9.9.9 $pin|0:0 0644|ERROR : cannot read the BIOS attributes: the BMC's certificate is not trusted|no"
    "1||$host $pin|65534:0 0644|ERROR : refusing the BMC pins file $pins: it belongs to user id 65534, not to root|no"
    "1||$host $pin|0:0 0664|ERROR : refusing the BMC pins file $pins: other users may write it \(mode 664\)|no"
    "1||$host $pin|0:0 0606|ERROR : refusing the BMC pins file $pins: other users may write it \(mode 606\)|no"
    "1||$host|0:0 0644|ERROR : refusing the BMC pins file $pins: line 1 is not 'HOST sha256//BASE64'|no"
    "6|--bmc-pin=$pin|$host $wrong|0:0 0644|its public key must be $pin_re \(--bmc-pin\)|yes"
)
for case in "${cases[@]}"; do
    IFS='|' read -r want words file mode expected sent <<<"$case"
    read -r -a args <<<"$words"
    rm -f "$pins"
    if [ -n "$file" ]; then
        trust_file "$pins" "$(printf '%s\n' "$file" | sed 's/@@/\n/g')" "${mode% *}" "${mode#* }"
    fi
    : >"$bmc/requests.log"
    run -H "$host" -U admin -P secret -A PowerProfile -V Balanced --dry-run "${args[@]}"
    what="${words:-no option}, pins file '${file:-none}' ${file:+($mode)}"
    expect_status "$want" "$what"
    expect_line "$expected" "$what: $expected"
    if [ "$sent" = yes ]; then
        expect_count 1 "$([ "$(credentials)" -gt 0 ] && echo 1 || echo 0)" "$what reaches the BMC"
    else
        expect_count 0 "$(credentials)" "$what sends no credentials"
    fi
    [ "$want" = 1 ] && expect_count 0 "$(wc -l <"$bmc/requests.log")" "$what asks the BMC nothing"
    expect_clean "$what"
done
rm -f "$pins"

# A pinned key serves the -D path too: the tool gets it with every call.
run -H "$host" -U admin -P secret --bmc-pin="$pin" -D getbiosdetails -A PowerProfile
expect_status 0 "-D with --bmc-pin"
expect_line "^ *Current Value : MaxPerf$" "-D with --bmc-pin reads the BMC"

# --bmc-key: the pin of the key the BMC presents, nothing sent.
: >"$bmc/requests.log"
run --bmc-key -H "$host"
expect_status 0 "--bmc-key"
expect_line "INFO  : The BMC at $host presents the public key $pin_re; no credentials were sent$" "--bmc-key names the key"
expect_line "^ $host $pin_re$" "--bmc-key gives the pins file's line"
expect_count 0 "$(credentials)" "--bmc-key sends no credentials"
expect_count 0 "$(wc -l <"$bmc/requests.log")" "--bmc-key makes no request"
run --bmc-key -H 127.0.0.1:1
expect_status 2 "--bmc-key of no BMC"
expect_line "ERROR : cannot tell the key the BMC presents: cannot connect to the BMC \(127.0.0.1:1\)" \
    "--bmc-key of no BMC says why"

finish
