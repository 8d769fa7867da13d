#!/usr/bin/env python3
"""A new row of a share report is an edit of its description: on a copy of
models/, one row is added to each of the miss-ratio, access and prefetch
reports (the miss ratio over two architectural events added to
common/core-events.json); the generator must take them (status 0, nothing
on standard error) and put each row in its report's table, after the rows
already there, with its share as written. How the engine computes such a
row is tests/ostrum/ShareReportTest.cpp, over the same rows.

usage: new_share_rows.py <models dir>
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

NEW_EVENTS = {"BR_MIS_PRED": "0x10", "BR_PRED": "0x12"}
NEW_ROWS = {
    "common/miss-ratios.json": {"label": "Branch    Miss:", "share": "BR_MIS_PRED / BR_PRED",
                                "recorded": ["BranchMissCount", "BranchCount"]},
    "common/access-rows.json": {"label": "L3 Hit Remote Total   :",
                                "share": "(LoadL3Hit_InterCluster + StoreL3Hit_InterCluster + LoadRL3Hit_InterChip"
                                         " + StoreRL3Hit_InterChip) / {L3}"},
    "common/prefetch-rates.json": {"label": "Total Bad Prefetch", "share": "{Bad} / {All}"},
}
# The table each file becomes, and the label of the row the new one follows.
TABLES = {
    "common/miss-ratios.json": ("miss-ratios", "L2D TLB   Miss:"),
    "common/access-rows.json": ("access-rows", "DDR Access Remote Chip:"),
    "common/prefetch-rates.json": ("prefetch-rates", "Total Good Prefetch"),
}


def edit(models, name, change):
    path = os.path.join(models, name)
    with open(path) as f:
        d = json.load(f)
    change(d)
    with open(path, "w") as f:
        json.dump(d, f, indent=2)


def generate(models, kind, out):
    return subprocess.run([sys.executable, os.path.join(models, "generate.py"), kind, out] +
                          sorted(glob.glob(os.path.join(models, "*.json"))), capture_output=True, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        models = os.path.join(scratch, "models")
        shutil.copytree(sys.argv[1], models)
        edit(models, "common/core-events.json", lambda d: d["events"].update(NEW_EVENTS))
        for name, row in NEW_ROWS.items():
            edit(models, name, lambda d, row=row: d["rows"].append(row))
        for name, (kind, before) in TABLES.items():
            out = os.path.join(scratch, kind + ".h")
            done = generate(models, kind, out)
            if done.returncode != 0 or done.stderr:
                failures.append("%s: status %d: %s" % (kind, done.returncode, done.stderr.strip()))
                continue
            with open(out) as f:
                lines = f.read().split("\n")
            row = NEW_ROWS[name]
            head = "    {%s, %s" % (json.dumps(row["label"]), json.dumps(row["share"]))
            at = [i for i, line in enumerate(lines) if line.startswith(head)]
            previous = [i for i, line in enumerate(lines) if line.startswith("    {%s," % json.dumps(before))]
            if len(at) != 1 or len(previous) != 1 or at[0] != previous[0] + 1:
                failures.append("%s: the new row is not the line after %r in the table" % (kind, before))
        # Everything else generated from the descriptions takes them too.
        for kind in ("core-events", "ostrum", "identification", "bandwidth"):
            done = generate(models, kind, os.path.join(scratch, kind + ".out"))
            if done.returncode != 0:
                failures.append("%s: status %d: %s" % (kind, done.returncode, done.stderr.strip()))
    for failure in failures:
        print("FAILED " + failure)
    print("%d of %d tables took the new rows" % (len(TABLES) + 4 - len(failures), len(TABLES) + 4))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
