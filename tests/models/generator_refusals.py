#!/usr/bin/env python3
"""models/generate.py on the real descriptions, each time with one fault put
in: it must fail with status 1 and one line naming the file, the entry and
the term, and write no table. The unchanged descriptions must pass.

usage: generator_refusals.py <models dir>
"""
import copy
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile


def formula(d, group, key):
    for step in d["topdown"]["formulas"][group]:
        if isinstance(step, list) and step[0] == key:
            return step
    raise KeyError(key)


def set_formula(group, key, text):
    def change(d):
        formula(d, group, key)[1] = text
    return change


def set_key(path, value):
    def change(d):
        node = d
        for part in path[:-1]:
            node = node[part]
        node[path[-1]] = value
    return change


def first_split(d):
    return next(s for s in d["topdown"]["formulas"]["backend"] if isinstance(s, dict) and "split" in s)


def first_rescale(d):
    return next(s for s in d["topdown"]["formulas"]["backend"] if isinstance(s, dict) and "rescale" in s)


# (name, file, change, the text the one line must hold)
CASES = [
    ("unknown event", "q60b.json", set_formula("frontend", "FrontBound", "FetchBubble / (Slots * Cycles)"),
     "q60b.json: topdown.formulas.frontend.FrontBound: unknown term FetchBubble"),
    ("unknown constant", "q60.json", set_formula("retiring", "Retiring", "RetiredInsts / (Slot * Cycles)"),
     "q60.json: topdown.formulas.retiring.Retiring: unknown term Slot"),
    ("metric read before it is written", "q60.json",
     set_formula("frontend", "FrontLatencyBound", "{iTLBMiss} + FetchBubblesExceedMIW / Cycles"),
     "q60.json: topdown.formulas.frontend.FrontLatencyBound: unknown term {iTLBMiss}"),
    ("unknown metric", "q60f.json", set_formula("backend", "StoreBound", "{StoreBond} * 1"),
     "q60f.json: topdown.formulas.backend.StoreBound: unknown term {StoreBond}"),
    ("unknown split event", "q60c.json", lambda d: first_split(d)["shares"][0].__setitem__(1, "NoSuchPort"),
     "q60c.json: topdown.formulas.backend.split of {Exe Ports Util}: unknown term NoSuchPort"),
    ("unknown rescale member", "q60b.json", lambda d: first_rescale(d)["keys"].append("Nowhere"),
     "q60b.json: topdown.formulas.backend.rescale to {L2Bound}: unknown term {Nowhere}"),
    ("tree row of an unknown metric", "q60b.json",
     lambda d: d["topdown"]["trees"]["retiring"].append([1, "Ghost:", "Ghost"]),
     "q60b.json: topdown.trees.retiring.Ghost:: unknown term {Ghost}"),
    ("syntax", "q60.json", set_formula("frontend", "FrontBound", "FetchBubbles / (Slots * Cycles"),
     "q60.json: topdown.formulas.frontend.FrontBound: the formula ends too early"),
    ("variant no model defines", "q60e.json", set_key(["topdown", "class"], "TopDownQ60X"),
     "q60e.json: topdown.class: no description defines the formulas of TopDownQ60X"),
    ("same identification twice", "q60e.json", set_key(["part"], "0xa22"),
     "q60e.json: part: implementer and part already identify Q60B"),
    ("prefetch events the report does not read", "q50.json", set_key(["prefetch"], {"SMS Good Prefetch": "0x607f"}),
     "q50.json: prefetch: expected {} or the events L1D Cache Miss Prefetch, Prefetch Request"),
    ("variant without the cycles the totals read", "q60c.json",
     lambda d: d["topdown"]["events"].__setitem__(
         next(i for i, e in enumerate(d["topdown"]["events"]) if e[1] == "0x0011"), ["Cycles", "0x0012"]),
     "q60c.json: topdown.events: no event counts CPU_CYCLES (0x11), which the report's totals read"),
    ("programmable counters too few for a group", "q60.json", set_key(["counters"], 1),
     "q60.json: counters: expected a whole number of programmable counters, 2 to 64"),
    ("programmable counters beyond a group's most", "q50.json", set_key(["counters"], 65),
     "q50.json: counters: expected a whole number of programmable counters, 2 to 64"),
    ("programmable counters as text", "q60f.json", set_key(["counters"], "12"),
     "q60f.json: counters: expected a whole number of programmable counters, 2 to 64"),
    ("unknown L3 device kind", "q60f.json", set_key(["l3", "device"], "l4c"),
     "q60f.json: l3.device: expected one of l3c, uc"),
    ("miss-ratio row of an unknown event", "common/miss-ratios.json",
     set_key(["rows", 2, "share"], "L2I_CACHE_REFILL / L2I_CACHE_ACCESS"),
     "common/miss-ratios.json: rows[2].share: unknown event L2I_CACHE_ACCESS"),
    ("miss-ratio event recorded under a name already taken", "common/miss-ratios.json",
     lambda d: d["rows"][5]["recorded"].__setitem__(0, "L1ICacheMissCount"),
     "common/miss-ratios.json: rows[5].recorded: L1ICacheMissCount is recorded twice"),
    ("miss-ratio share of more than one miss event", "common/miss-ratios.json",
     set_key(["rows", 0, "share"], "(L1I_CACHE_REFILL + L1D_CACHE_REFILL) / L1I_CACHE"),
     "common/miss-ratios.json: rows[0].share: expected one miss event over one reference event"),
    ("prefetch line over an event no description gives", "common/prefetch-rates.json",
     set_key(["rows", 3, "share"], "{Good} / ({All} + [SMS Late Prefetch])"),
     "common/prefetch-rates.json: rows[3].share: unknown event SMS Late Prefetch"),
    ("prefetch lines without the good prefetches", "common/prefetch-rates.json",
     lambda d: d["sums"].pop("Good"),
     "common/prefetch-rates.json: sums: missing the sum Good"),
    ("access row of an event no model counts", "common/access-rows.json",
     set_key(["rows", 0, "share"], "(L2_Hit - LoadRL2Hit_IntraClustr) / {L2}"),
     "common/access-rows.json: rows[0].share: unknown event LoadRL2Hit_IntraClustr"),
    ("access row over a sum the file does not name", "common/access-rows.json",
     set_key(["rows", 3, "share"], "LoadL3Hit_InterCluster / {L4}"),
     "common/access-rows.json: rows[3].share: unknown sum {L4}"),
    ("access row that multiplies counts", "common/access-rows.json",
     set_key(["rows", 2, "share"], "(LoadL3Hit_IntraCluster * StoreL3Hit_IntraCluster) / {L3}"),
     "common/access-rows.json: rows[2].share: '*' in a sum of counts"),
    ("access row with a fraction", "common/access-rows.json",
     set_key(["rows", 2, "share"], "(LoadL3Hit_IntraCluster + 0.5) / {L3}"),
     "common/access-rows.json: rows[2].share: a whole number below 10^18 is expected"),
    ("access row that is no share", "common/access-rows.json",
     set_key(["rows", 2, "share"], "LoadL3Hit_IntraCluster + StoreL3Hit_IntraCluster"),
     "common/access-rows.json: rows[2].share: expected one '/' between two sums of counts"),
    ("access sum that reads itself", "common/access-rows.json", set_key(["sums", "L2"], "L2_Hit + {L2}"),
     "common/access-rows.json: sums.L2: the sum {L2} reads itself"),
    ("access row of an unknown key", "common/access-rows.json", set_key(["rows", 0, "optinal"], True),
     "common/access-rows.json: rows[0]: unknown key optinal"),
    ("share rows that are not a list", "common/miss-ratios.json", set_key(["rows"], {"L1I": "L1I_CACHE_REFILL / L1I_CACHE"}),
     "common/miss-ratios.json: rows: missing"),
    ("miss-ratio row whose label names no row", "common/miss-ratios.json", set_key(["rows", 1, "label"], "  :"),
     "common/miss-ratios.json: rows[1].label: a label names its row"),
    ("miss-ratio label with a line break", "common/miss-ratios.json",
     set_key(["rows", 0, "label"], "L1I Cache\nMiss:"),
     "common/miss-ratios.json: rows[0].label: a label is printable ASCII text"),
    ("miss-ratio row over an event another row counts", "common/miss-ratios.json",
     lambda d: d["rows"].append({"label": "L1I Refill Rate:", "share": "L1I_CACHE_REFILL / INST_RETIRED",
                                 "recorded": ["L1IRefills", "Instructions"]}),
     "common/miss-ratios.json: rows[9].share: L1I_CACHE_REFILL is counted by rows[0] already"),
    ("access row labelled as another once its blanks are set aside", "common/access-rows.json",
     set_key(["rows", 3, "label"], "L3 Hit Local Cluster :"),
     "common/access-rows.json: rows[3].label: 'L3 Hit Local Cluster :' names the same row as rows[2]"),
    ("access row shown where its events are not counted", "common/access-rows.json",
     lambda d: d["rows"][0].pop("optional"),
     "common/access-rows.json: rows[0].share: Q60B shows the row but does not count L2_Hit"),
    ("optional access row over a total not counted where its hits are", "common/access-rows.json",
     lambda d: d["rows"][2].update(optional=True, share="(LoadL3Hit_IntraCluster + StoreL3Hit_IntraCluster) / {L2}"),
     "common/access-rows.json: rows[2].share: Q60B shows the row but does not count L2_Hit"),
    ("access row flag that is not true or false", "common/access-rows.json", set_key(["rows", 4, "blank_after"], "yes"),
     "common/access-rows.json: rows[4].blank_after: expected true or false, got 'yes'"),
    ("prefetch line labelled as another", "common/prefetch-rates.json", set_key(["rows", 2, "label"], "SMS Good Prefetch"),
     "common/prefetch-rates.json: rows[2].label: 'SMS Good Prefetch' names the same row as rows[1]"),
    ("prefetch line without a share", "common/prefetch-rates.json", lambda d: d["rows"][1].pop("share"),
     "common/prefetch-rates.json: rows[1].share: expected a share"),
    ("megabytes of an unknown term", "common/bandwidth.json",
     set_key(["megabytes", "die"], "count * byte * (1 / 1024) * (1 / 1024)"),
     "common/bandwidth.json: megabytes.die: unknown term byte"),
    ("bandwidth row of an unknown event", "common/bandwidth.json",
     lambda d: d["core_rows"][1].__setitem__("event", "L2_CACHE"),
     "common/bandwidth.json: core_rows[1].event: unknown event L2_CACHE"),
    ("transfer of no bytes", "common/bandwidth.json", set_key(["ddr_bytes"], 0),
     "common/bandwidth.json: ddr_bytes: expected a positive whole number of bytes, got 0"),
    ("shared access table that is not there", "q60c.json", set_key(["access"], "common/access-l3.json"),
     "q60c.json: access: no shared table common/access-l3.json"),
    ("shared access table outside the shared ones", "q60e.json", set_key(["access"], "q60.json"),
     "q60e.json: access: a shared table is a file of models/common/, got 'q60.json'"),
]


def run(models, out):
    return subprocess.run([sys.executable, os.path.join(models, "generate.py"), "ostrum", out] +
                          sorted(glob.glob(os.path.join(models, "*.json"))),
                          capture_output=True, text=True)


def main():
    source = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        models = os.path.join(scratch, "models")
        shutil.copytree(source, models)
        texts = {}
        for path in glob.glob(os.path.join(source, "*.json")) + glob.glob(os.path.join(source, "common", "*.json")):
            with open(path) as f:
                texts[os.path.relpath(path, source)] = f.read()
        out = os.path.join(scratch, "table.cpp")
        done = run(models, out)
        if done.returncode != 0 or not os.path.exists(out):
            print("the descriptions as they are: status %d: %s" % (done.returncode, done.stderr))
            failures += 1
        os.remove(out) if os.path.exists(out) else None
        for name, file, change, expected in CASES:
            d = json.loads(texts[file])
            changed = copy.deepcopy(d)
            change(changed)
            with open(os.path.join(models, file), "w") as f:
                json.dump(changed, f)
            done = run(models, out)
            with open(os.path.join(models, file), "w") as f:
                f.write(texts[file])
            lines = done.stderr.splitlines()
            ok = done.returncode == 1 and len(lines) == 1 and expected in lines[0] and not os.path.exists(out)
            print("%s: %s" % ("ok" if ok else "FAILED", name))
            if not ok:
                print("  status %d, stderr %r, expected a line holding %r" % (done.returncode, done.stderr, expected))
                failures += 1
    print("%d passed, %d failed" % (len(CASES) + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
