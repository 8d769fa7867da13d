#!/usr/bin/env python3
"""Runs of Ostrum that no Ostrum writes, made from a real one, for the tests
of the programs that read runs sent back by managed hosts (ostrum-report,
fleet-report):

    hostile_runs.py SOURCE DEST KIND [SIZE]

SOURCE is a results directory whose perf_info.json was written at the end of
the run; DEST a directory made for the new run. KIND:

  deep-context       the machine's context is a value nested 100,000 deep
  deep-period        a figure of the first period has a value nested 100,000 deep
  deep-periods-file  the document as written at the run's start, the second
                     line of its periods file nested 100,000 deep
  objects-context    the context holds an array of SIZE bytes of empty objects
  members-period     a figure of the first period holds an object of SIZE bytes
                     of members, each named apart
  empty-periods      SIZE bytes of empty periods in place of the run's own

The text of what no JSON library would write (100,000 levels) is put in
place of a marker once the rest of the document is written.
"""
import json
import os
import sys

DEEP = 100000


def nested(levels):
    return "[" * levels + "]" * levels


def objects(size):
    count = max(1, size // 3)
    return "[" + "{}," * (count - 1) + "{}]"


def members(size):
    parts = []
    total = 0
    i = 0
    while total < size:
        part = '"m%d":%d' % (i, i % 10)
        parts.append(part)
        total += len(part) + 1
        i += 1
    return "{" + ",".join(parts) + "}"


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    source, dest, kind = sys.argv[1], sys.argv[2], sys.argv[3]
    size = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    doc = json.load(open(os.path.join(source, "perf_info.json"), encoding="utf-8"))
    marker = "@@MARKER@@"
    text_for_marker = None
    periods_lines = None
    if kind == "deep-context":
        doc["context"] = marker
        text_for_marker = nested(DEEP)
    elif kind == "deep-period":
        doc["periods"][0]["reports"][0]["figures"][0]["value"] = marker
        text_for_marker = nested(DEEP)
    elif kind == "deep-periods-file":
        periods = doc["periods"]
        doc["written_at"] = "start"
        doc["complete"] = False
        doc["periods"] = []
        doc.pop("average", None)
        first = json.dumps(periods[0], separators=(",", ":"))
        second = dict(periods[-1], reports=marker)
        second_text = json.dumps(second, separators=(",", ":")).replace('"%s"' % marker, nested(DEEP))
        periods_lines = first + "\n" + second_text + "\n"
    elif kind == "objects-context":
        doc["context"]["notes"] = marker
        text_for_marker = objects(size)
    elif kind == "members-period":
        doc["periods"][0]["reports"][0]["figures"][0]["notes"] = marker
        text_for_marker = members(size)
    elif kind == "empty-periods":
        doc["periods"] = marker
        text_for_marker = objects(size)
    else:
        sys.exit("unknown kind " + kind)
    text = json.dumps(doc, separators=(",", ":"))
    if text_for_marker is not None:
        text = text.replace('"%s"' % marker, text_for_marker)
    os.makedirs(dest, exist_ok=True)
    write(os.path.join(dest, "perf_info.json"), text)
    if periods_lines is not None:
        write(os.path.join(dest, doc["periods_file"]), periods_lines)


if __name__ == "__main__":
    main()
