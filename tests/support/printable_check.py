#!/usr/bin/env python3
"""printable_check.py [--report-codec] FILE...

Fails (status 1, one line per offence) when a line of a file that a
terminal or a pager shows is not valid UTF-8 or holds a control character
other than tab: an escape, a C1 code point (U+0080..U+009F), DEL.

With --report-codec, a line holding the bytes that mark Ostrum's encoded
report (0x07, 0x1D) is judged by the report text it decodes to, and a
"process:" line may not hold them at all.
"""
import sys


def offences(path, report_codec):
    with open(path, "rb") as handle:
        lines = handle.read().split(b"\n")
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        if report_codec and (b"\x07" in raw or b"\x1d" in raw):
            if raw.startswith(b"process:"):
                yield where + ": the process line holds the report codec's bytes"
                continue
            raw = bytes((b + 3) % 256 for b in raw).replace(b"\n", b"")
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as error:
            yield "%s: not UTF-8 (%s): %r" % (where, error.reason, raw[:120])
            continue
        for c in text:
            if (ord(c) < 0x20 and c != "\t") or 0x7F <= ord(c) <= 0x9F:
                yield "%s: raw control U+%04X: %r" % (where, ord(c), text[:120])
                break


def main(argv):
    report_codec = bool(argv) and argv[0] == "--report-codec"
    paths = argv[1:] if report_codec else argv
    bad = 0
    for path in paths:
        for offence in offences(path, report_codec):
            print(offence)
            bad += 1
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
