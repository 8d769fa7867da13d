#!/bin/bash
# A stack folder folds a profile larger than the memory it may use: about
# 110 MB of perf script text, piped in, under a 64 MiB address-space limit.
# Every frame line is different (each sample at its own addresses) while the
# samples make two stacks only, so a folder that keeps anything per line of
# input runs out of memory where one that keeps only the distinct stacks
# does not.
# usage: test-stackcollapse-streaming.sh <folder program or .pl script>
set -uo pipefail
script=${1:?stack folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Under an emulator the limit would bound the emulator, not the folder.
if [ -n "${QUENDAR_EMULATOR:-}" ]; then
    echo "skipped: the address-space limit cannot be measured under $QUENDAR_EMULATOR"; exit 77
fi
samples=1000000
limit_kib=65536

fold() {
    case "$script" in
        *.pl) perl "$script" "$@" ;;
        *) ${QUENDAR_EMULATOR:+$QUENDAR_EMULATOR} "$script" "$@" ;;
    esac
}

# Even samples: spin at 1000 per sample; odd ones: wait at 10.
awk -v n=$samples -v sizefile="$tmp/bytes" 'BEGIN {
    for (i = 0; i < n; i++) {
        if (i % 2 == 0)
            s = sprintf("spin 700 [000] %d.%06d: 1000 cpu-clock: \n\t    %x spin+0x%x (/usr/bin/x)\n\t    %x main+0x10 (/usr/bin/x)\n\n", 20 + int(i / 1000000), i % 1000000, 4198400 + i, i % 4096, 8396800 + i)
        else
            s = sprintf("spin 701 [001] %d.%06d: 10 cpu-clock: \n\t    %x wait+0x%x (/usr/bin/x)\n\t    %x main+0x10 (/usr/bin/x)\n\n", 20 + int(i / 1000000), i % 1000000, 12595200 + i, i % 4096, 8396800 + i)
        printf "%s", s
        bytes += length(s)
    }
    print bytes > sizefile
}' | ( ulimit -v $limit_kib && fold ) > "$tmp/out" 2> "$tmp/err"
status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: folding under ulimit -v $limit_kib: status $status: $(head -c 300 "$tmp/err")"; exit 1
fi
bytes=$(cat "$tmp/bytes")
if [ "$bytes" -le $((limit_kib * 1024)) ]; then
    echo "FAIL: the input ($bytes bytes) is not larger than the limit"; exit 1
fi
printf 'spin;main;spin %d\nspin;main;wait %d\n' $((samples / 2 * 1000)) $((samples / 2 * 10)) > "$tmp/want"
if ! diff -u "$tmp/want" "$tmp/out"; then
    echo "FAIL: folding $bytes bytes under ulimit -v $limit_kib gave other stacks"; exit 1
fi
echo "ok: $bytes bytes folded under ulimit -v $limit_kib"
