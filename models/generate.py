#!/usr/bin/env python3
"""Turns the processor model descriptions (models/*.json) into C++ tables.

usage: generate.py identification|ostrum|core-events|miss-ratios|prefetch-rates|bandwidth|access-rows <output>
                   <description>...
       generate.py readme <doc/ostrum.md> [--check] <description>...

identification: the table the support library identifies processors by
(implementer, part, name), for every tool. ostrum: everything Ostrum
branches on per model. core-events: a header of the architectural events
every model counts (common/core-events.json), one constant each.
miss-ratios: the rows of the cache and TLB miss-ratio report
(common/miss-ratios.json), each a share of a miss over a reference event.
prefetch-rates: the lines of the prefetch report
(common/prefetch-rates.json), each a share of sums of events. bandwidth: the
bytes each counted access moves and the megabytes formulas
(common/bandwidth.json). access-rows: the
rows of the access-locality report (common/access-rows.json), each a share
of sums of the models' access events. readme:
the event tables of Ostrum's guide (doc/ostrum.md), "What the reports
count", between its generated-table markers; with --check, only says
whether they are current.
Every description is checked whichever output is asked for; a description
that does not hold together stops the build with one line naming the file,
the entry and what is wrong.

The format is in models/README.md.
"""
import collections
import json
import os
import sys

L3_DEVICES = {"l3c", "uc"}
# The events the prefetch report reads, by the names its rows give them.
PREFETCH_EVENTS = ["L1D Cache Miss Prefetch", "Prefetch Request", "SMS Good Prefetch",
                   "MOP Good Prefetch", "SMS Bad Prefetch", "MOP Bad Prefetch"]
HERE = os.path.dirname(os.path.abspath(__file__))
CORE_EVENTS = os.path.join(HERE, "common", "core-events.json")
MISS_RATIOS = os.path.join(HERE, "common", "miss-ratios.json")
PREFETCH_RATES = os.path.join(HERE, "common", "prefetch-rates.json")
BANDWIDTH = os.path.join(HERE, "common", "bandwidth.json")
ACCESS_ROWS = os.path.join(HERE, "common", "access-rows.json")


class DescriptionError(Exception):
    pass


def fail(path, node, what):
    # The file as the source tree names it.
    shown = os.path.join(os.path.basename(os.path.dirname(os.path.abspath(path))), os.path.basename(path))
    raise DescriptionError("%s: %s: %s" % (shown, node, what))


def load_json(path):
    """A description file's document, or one line saying why it is not one."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        fail(path, "file", "not a JSON document: %s" % e)


def hex_number(path, node, text):
    if not isinstance(text, str) or not text.startswith("0x"):
        fail(path, node, "expected a hexadecimal number such as \"0x6b\", got %r" % (text,))
    try:
        return int(text, 16)
    except ValueError:
        fail(path, node, "expected a hexadecimal number such as \"0x6b\", got %r" % (text,))


def c_string(text):
    return json.dumps(text)


def load(path):
    d = load_json(path)
    for key in ("name", "l3", "prefetch", "access", "topdown"):
        if key not in d:
            fail(path, key, "missing")
    model = {"path": path, "name": d["name"]}
    if ("implementer" in d) != ("part" in d):
        fail(path, "implementer" if "part" in d else "part", "implementer and part go together")
    model["identified"] = "implementer" in d
    if model["identified"]:
        model["implementer"] = hex_number(path, "implementer", d["implementer"])
        model["part"] = hex_number(path, "part", d["part"])
    l3 = d["l3"]
    if l3.get("device") not in L3_DEVICES:
        fail(path, "l3.device", "expected one of %s" % ", ".join(sorted(L3_DEVICES)))
    if not isinstance(l3.get("event"), str) or not l3["event"]:
        fail(path, "l3.event", "missing")
    model["l3"] = l3
    model["prefetch"] = [(name, hex_number(path, "prefetch." + name, code)) for name, code in d["prefetch"].items()]
    if model["prefetch"] and sorted(d["prefetch"]) != sorted(PREFETCH_EVENTS):
        fail(path, "prefetch", "expected {} or the events %s" % ", ".join(PREFETCH_EVENTS))
    access, access_path = d["access"], path
    if isinstance(access, str):
        # A table several models share, named by its path under models/.
        access_path = os.path.join(os.path.dirname(os.path.abspath(path)), access)
        if os.path.dirname(os.path.normpath(access)) != "common":
            fail(path, "access", "a shared table is a file of models/common/, got %r" % access)
        try:
            with open(access_path) as f:
                access = json.load(f, object_pairs_hook=collections.OrderedDict)
        except (OSError, ValueError) as e:
            fail(path, "access", "no shared table %s: %s" % (d["access"], e))
    if not isinstance(access, dict):
        fail(path, "access", "expected a table of events or the path of a shared one")
    model["access"] = [(name, hex_number(access_path, "access." + name, code)) for name, code in access.items()]
    model["topdown"] = load_topdown(path, d["topdown"])
    # The programmable counters of the core PMU: the most events a group can
    # hold (--grouped); a model without it cannot count grouped.
    model["counters"] = 0
    if "counters" in d:
        counters = d["counters"]
        if not isinstance(counters, int) or isinstance(counters, bool) or not 2 <= counters <= MAX_COUNTERS:
            fail(path, "counters", "expected a whole number of programmable counters, 2 to %d" % MAX_COUNTERS)
        model["counters"] = counters
    return model


# The most events a counter group holds (CounterSet::kMaxGroupEvents).
MAX_COUNTERS = 64

GROUPS = ("frontend", "badspeculation", "retiring", "backend")


def scan(path, node, text, enclosed):
    """The operands and operators of a formula as the evaluator
    (TopDownFormula) reads them, in order: ("name", x, at), ("number", x, at),
    (c, x, at) for a name enclosed by c (a key of `enclosed`, which names
    what the enclosure must hold, for the message) and ("operator", c, at).
    Matches the parentheses; fails on a character out of place, an empty or
    unclosed enclosure and a formula that ends too early. A generator, so
    that the caller's own checks fail at the place they fail."""
    closing = {"{": "}", "[": "]"}
    depth = 0
    expect_operand = True
    i = 0
    while i < len(text):
        c = text[i]
        if c == " ":
            i += 1
            continue
        if not expect_operand:
            if c == ")":
                depth -= 1
                if depth < 0:
                    fail(path, node, "unbalanced ')' at %d" % i)
            else:
                yield ("operator", c, i)
                expect_operand = True
            i += 1
            continue
        if c == "(":
            depth += 1
            i += 1
            continue
        if c in enclosed:
            close = text.find(closing[c], i + 1)
            if close <= i + 1:
                fail(path, node, "%s is expected at %d" % (enclosed[c], i))
            yield (c, text[i + 1:close], i)
            i = close + 1
        elif c.isdigit() or c == ".":
            j = i
            while j < len(text) and (text[j].isdigit() or text[j] == "."):
                j += 1
            yield ("number", text[i:j], i)
            i = j
        elif c.isalpha() or c == "_":
            j = i
            while j < len(text) and (text[j].isalnum() or text[j] == "_"):
                j += 1
            yield ("name", text[i:j], i)
            i = j
        else:
            fail(path, node, "unexpected %r at %d" % (c, i))
        expect_operand = False
    if expect_operand or depth != 0:
        fail(path, node, "the formula ends too early")


def tokens(path, node, text):
    """The terms of a formula: ("name", x), ("metric", x), ("number", x);
    fails on text the evaluator (TopDownFormula) would not parse."""
    out = []
    for kind, value, at in scan(path, node, text, {"{": "a metric name in braces"}):
        if kind == "operator":
            if value not in "+-*/":
                fail(path, node, "an operator is expected at %d" % at)
            continue
        if kind == "number":
            try:
                float(value)
            except ValueError:
                fail(path, node, "bad number %r" % value)
        out.append(("metric" if kind == "{" else kind, value))
    return out


def sum_formula(path, node, text, names, sums=None, seen=()):
    """The names a sum of counts reads (a report's Whole formula, as
    TopDownFormula parses it): names and [names with blanks] of the set
    names, {sums} of the report's own, + - and parentheses; fails on anything
    else, on an unknown name and on a sum that reads itself."""
    if not isinstance(text, str) or not text.strip():
        fail(path, node, "expected a sum of counts such as \"A + B - C\"")
    sums = sums or {}
    read = []
    for kind, value, at in scan(path, node, text, {"{": "a name in braces", "[": "a name in brackets"}):
        if kind == "operator":
            if value in "*/":
                fail(path, node, "%r in a sum of counts, at %d" % (value, at))
            if value not in "+-":
                fail(path, node, "an operator is expected at %d" % at)
        elif kind == "number":
            if not value.isdigit() or len(value) > 18:
                fail(path, node, "a whole number below 10^18 is expected at %d" % at)
        elif kind == "{":
            if value not in sums:
                fail(path, node, "unknown sum {%s}" % value)
            if value in seen:
                fail(path, node, "the sum {%s} reads itself" % value)
            read += sum_formula(path, node, sums[value], names, sums, seen + (value,))
        elif value not in names:
            fail(path, node, "unknown event %s" % value)
        else:
            read.append(value)
    return read


def share_formula(path, node, text, names, sums=None):
    """The names each side of a share "hits / of" reads (FormulaRatio)."""
    if not isinstance(text, str):
        fail(path, node, "expected a share such as \"A / (A + B)\"")
    depth, at = 0, []
    for k, c in enumerate(text):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "/" and depth == 0:
            at.append(k)
    if len(at) != 1:
        fail(path, node, "expected one '/' between two sums of counts, as \"hits / of\"")
    return (sum_formula(path, node, text[:at[0]], names, sums),
            sum_formula(path, node, text[at[0] + 1:], names, sums))


def real_formula(path, node, text, names):
    """Checks a report's formula of real numbers over names (TopDownFormula)."""
    if not isinstance(text, str):
        fail(path, node, "expected a formula")
    for kind, term in tokens(path, node, text):
        if kind == "metric":
            fail(path, node, "no {metric} in this formula")
        if kind == "name" and term not in names:
            fail(path, node, "unknown term %s" % term)
    return text


def load_topdown(path, t):
    if t == "":
        return None
    if not isinstance(t, dict) or not isinstance(t.get("class"), str):
        fail(path, "topdown", "expected \"\" or an object with a class")
    if set(t) == {"class"}:
        return {"class": t["class"], "defined": False}
    for key in ("constants", "events", "formulas", "trees"):
        if key not in t:
            fail(path, "topdown." + key, "missing")
    events = []
    for entry in t["events"]:
        node = "topdown.events"
        if not (isinstance(entry, list) and len(entry) == 2 and isinstance(entry[0], str)):
            fail(path, node, "expected [name, code], got %r" % (entry,))
        if any(entry[0] == e[0] for e in events):
            fail(path, node, "event %s listed twice" % entry[0])
        events.append((entry[0], hex_number(path, node + "." + entry[0], entry[1])))
    names = {e[0] for e in events}
    constants = []
    for name, value in t["constants"].items():
        if name in names:
            fail(path, "topdown.constants." + name, "also the name of an event")
        if not isinstance(value, (int, float)):
            fail(path, "topdown.constants." + name, "expected a number")
        constants.append((name, float(value)))
    known = names | {c[0] for c in constants}
    if list(t["formulas"]) != list(GROUPS) or list(t["trees"]) != list(GROUPS):
        fail(path, "topdown", "formulas and trees hold the groups %s, in this order" % ", ".join(GROUPS))
    written = set()
    groups = []
    for group in GROUPS:
        steps = []
        for entry in t["formulas"][group]:
            if isinstance(entry, list):
                if len(entry) != 2 or not all(isinstance(x, str) for x in entry):
                    fail(path, "topdown.formulas." + group, "expected [metric, formula], got %r" % (entry,))
                key, text = entry
                step = {"kind": "Formula", "key": key, "expression": text, "shares": [], "keys": []}
                writes = [key]
            elif isinstance(entry, dict) and "split" in entry:
                key = "split of " + entry["split"]
                zero = entry.get("zero_sum")
                if zero not in ("nan", "zero"):
                    fail(path, "topdown.formulas.%s.%s" % (group, key), "zero_sum is \"nan\" or \"zero\"")
                for share in entry.get("shares", []):
                    if share[1] not in names:
                        fail(path, "topdown.formulas.%s.%s" % (group, key), "unknown term %s" % share[1])
                step = {"kind": "Split" if zero == "nan" else "SplitGuarded", "key": "", "expression": entry["split"],
                        "shares": entry["shares"], "keys": []}
                writes = [share[0] for share in entry["shares"]]
            elif isinstance(entry, dict) and "rescale" in entry:
                key = "rescale to " + entry["rescale"]
                for member in entry.get("keys", []):
                    if member not in written:
                        fail(path, "topdown.formulas.%s.%s" % (group, key), "unknown term {%s}" % member)
                step = {"kind": "Rescale", "key": "", "expression": entry["rescale"], "shares": [],
                        "keys": entry["keys"]}
                writes = []
            else:
                fail(path, "topdown.formulas." + group, "expected a formula, a split or a rescale, got %r" % (entry,))
            node = "topdown.formulas.%s.%s" % (group, key)
            for kind, term in tokens(path, node, step["expression"]):
                if kind == "name" and term not in known:
                    fail(path, node, "unknown term %s" % term)
                if kind == "metric" and term not in written:
                    fail(path, node, "unknown term {%s}" % term)
            if not steps and step["kind"] != "Formula":
                fail(path, node, "a group starts with the formula of its bound")
            written.update(writes)
            steps.append(step)
        groups.append(steps)
    trees = []
    for group in GROUPS:
        rows = []
        for row in t["trees"][group]:
            node = "topdown.trees." + group
            if not (isinstance(row, list) and len(row) == 3 and isinstance(row[0], int)):
                fail(path, node, "expected [level, label, metric], got %r" % (row,))
            if row[2] not in written:
                fail(path, node + "." + row[1], "unknown term {%s}" % row[2])
            rows.append(row)
        trees.append(rows)
    return {"class": t["class"], "defined": True, "events": events, "constants": constants,
            "groups": groups, "trees": trees}


def check_all(models):
    fallback = [m for m in models if not m["identified"]]
    if len(fallback) != 1:
        raise DescriptionError("models: exactly one description without implementer and part "
                               "(the traits of any other processor) is needed, found %d" % len(fallback))
    seen = {}
    for m in models:
        if m["name"] in seen:
            fail(m["path"], "name", "%s is also named in %s" % (m["name"], seen[m["name"]]))
        seen[m["name"]] = m["path"]
    ids = {}
    for m in models:
        if m["identified"]:
            key = (m["implementer"], m["part"])
            if key in ids:
                fail(m["path"], "part", "implementer and part already identify %s" % ids[key])
            ids[key] = m["name"]
    defined = {}
    for m in models:
        t = m["topdown"]
        if t and t["defined"]:
            if t["class"] in defined:
                fail(m["path"], "topdown.class", "%s is already described in %s" % (t["class"], defined[t["class"]]))
            defined[t["class"]] = m["path"]
    for m in models:
        t = m["topdown"]
        if t and t["class"] not in defined:
            fail(m["path"], "topdown.class", "no description defines the formulas of %s" % t["class"])


def identification_table(models):
    lines = ["// Generated by models/generate.py from models/*.json: edit those.",
             '#include "ProcessorModels.h"', "",
             "const ProcessorModelId kProcessorModelIds[] = {"]
    for m in models:
        if m["identified"]:
            lines.append("    {0x%x, 0x%x, %s}," % (m["implementer"], m["part"], c_string(m["name"])))
    lines += ["};", "",
              "const size_t kProcessorModelIdCount = sizeof(kProcessorModelIds) / sizeof(kProcessorModelIds[0]);",
              ""]
    return "\n".join(lines)


def has_own_class(topdown):
    """Whether Ostrum has a collector class of the variant's name; any other
    variant is reported by TopDownDescribed from its description alone."""
    return os.path.exists(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Ostrum",
                                       topdown["class"] + ".h"))


def ostrum_entry(m):
    name = c_string(m["name"] if m["identified"] else "")
    event = "[]() -> std::string { return OBFUSCATED(%s); }" % c_string(m["l3"]["event"])
    access = ", ".join("{%s, 0x%04x}" % (c_string(n), c) for n, c in m["access"])
    prefetch = ", ".join("{%s, 0x%04x}" % (c_string(n), c) for n, c in m["prefetch"])
    if m["topdown"] and has_own_class(m["topdown"]):
        maker = ("[](int pid, std::string cpu, ParamMap params) -> Ostrum* "
                 "{ return new %s(pid, std::move(cpu), std::move(params)); }" % m["topdown"]["class"])
    elif m["topdown"]:
        maker = ("[](int pid, std::string cpu, ParamMap params) -> Ostrum* "
                 "{ return new TopDownDescribed(pid, std::move(cpu), std::move(params), TopDownDescriptionOf(%s)); }"
                 % c_string(m["topdown"]["class"]))
    else:
        maker = "nullptr"
    return ("    {%s, %s, %s,\n     {%s},\n     {%s},\n     %s,\n     %d}" %
            (name, c_string(m["l3"]["device"]), event, prefetch, access, maker, m["counters"]))


def topdown_entry(t):
    def rows(items):
        return "{" + ", ".join(items) + "}"
    steps = []
    for group in t["groups"]:
        steps.append(rows("\n         {TopDownStep::%s, %s, %s, %s, %s}" % (
            s["kind"], c_string(s["key"]), c_string(s["expression"]),
            rows("{%s, %s}" % (c_string(k), c_string(e)) for k, e in s["shares"]),
            rows(c_string(k) for k in s["keys"])) for s in group))
    trees = [rows("\n         {%d, %s, %s}" % (r[0], c_string(r[1]), c_string(r[2])) for r in tree)
             for tree in t["trees"]]
    return "    {%s,\n     %s,\n     %s,\n     %s,\n     %s}" % (
        c_string(t["class"]),
        rows("{%s, 0x%04x}" % (c_string(n), c) for n, c in t["events"]),
        rows("{%s, %r}" % (c_string(n), v) for n, v in t["constants"]),
        rows(steps), rows(trees))


def ostrum_table(models):
    headers = sorted({m["topdown"]["class"] if has_own_class(m["topdown"]) else "TopDownDescribed"
                      for m in models if m["topdown"]})
    lines = ["// Generated by models/generate.py from models/*.json: edit those.",
             '#include "OstrumModel.h"', "", "#include <utility>", "",
             '#include "TopDownDescription.h"',
             '#include "obfuscator.h"']
    lines += ['#include "%s.h"' % h for h in headers]
    lines += ["", "const std::vector<OstrumModel> kOstrumModels = {"]
    lines += [ostrum_entry(m) + "," for m in models if m["identified"]]
    lines += ["};", "", "const OstrumModel kOstrumOtherModel ="]
    lines += [ostrum_entry(m) + ";" for m in models if not m["identified"]]
    lines += ["", "const std::vector<TopDownDescription> kTopDownDescriptions = {"]
    lines += [topdown_entry(m["topdown"]) + "," for m in models if m["topdown"] and m["topdown"]["defined"]]
    lines += ["};", ""]
    return "\n".join(lines)


def load_core_events(path=CORE_EVENTS):
    d = load_json(path)
    events = []
    for name, code in d.get("events", {}).items():
        if not name.isidentifier():
            fail(path, "events." + name, "an event name is a C++ identifier")
        events.append((name, hex_number(path, "events." + name, code)))
    if not events:
        fail(path, "events", "missing")
    return events


def check_totals(models, core):
    """Every variant counts what the report's totals read."""
    for m in models:
        t = m["topdown"]
        if t and t["defined"]:
            codes = {code for _, code in t["events"]}
            for name in ("INST_RETIRED", "CPU_CYCLES"):
                if core.get(name) not in codes:
                    fail(m["path"], "topdown.events", "no event counts %s (0x%02x), which the report's totals read"
                         % (name, core.get(name, 0)))


def core_events_header(events):
    lines = ["// Generated by models/generate.py from models/common/core-events.json: edit that.",
             "#ifndef OSTRUM_CORE_EVENTS_H", "#define OSTRUM_CORE_EVENTS_H", "",
             "// The architectural events every model counts, by their Arm names.",
             "namespace CoreEvent {"]
    lines += ["constexpr int %s = 0x%02x;" % (name, code) for name, code in events]
    lines += ["}  // namespace CoreEvent", "", "#endif", ""]
    return "\n".join(lines)


def rows_of(path, d):
    """The rows of a report's description: a list under "rows"."""
    rows = d.get("rows") if isinstance(d, dict) else None
    if not isinstance(rows, list) or not rows:
        fail(path, "rows", "missing: expected {\"rows\": [{\"label\": ..., \"share\": \"hits / of\"}, ...]}")
    return rows


def row_name(label):
    """The name the data files give a row (ReportFigures::RowName): the label
    without its padding and its ':', inner runs of spaces made one."""
    return " ".join(word for word in label.split(" ") if word).rstrip(": ")


def row_label(path, node, row, seen, end=""):
    """A row's label, printed with `end` after it: printable text that names
    a row of its own in the data files (seen: the names taken so far)."""
    label = row["label"]
    if any(not " " <= c <= "~" for c in label):
        fail(path, node + ".label", "a label is printable ASCII text, got %r" % label)
    name = row_name(label + end)
    if not name:
        fail(path, node + ".label", "a label names its row, got %r" % label)
    if name in seen:
        fail(path, node + ".label", "%r names the same row as %s (%s); every row needs a label of its own"
             % (label, seen[name], name))
    seen[name] = node
    return label


def flag(path, node, row, key):
    """A row's true-or-false key, false when absent."""
    value = row.get(key, False)
    if not isinstance(value, bool):
        fail(path, node + "." + key, "expected true or false, got %r" % (value,))
    return value


def load_miss_ratios(core, path=MISS_RATIOS):
    """The rows of the cache and TLB miss-ratio report: label, the share
    ("miss event / reference event", architectural events), the names the
    data files record for the two, and whether a blank line follows."""
    d = load_json(path)
    rows, recorded, labels, counted = [], set(), {}, {}
    for k, row in enumerate(rows_of(path, d)):
        node = "rows[%d]" % k
        if not isinstance(row, dict) or not isinstance(row.get("label"), str) or not row["label"]:
            fail(path, node, "a row is {\"label\": ..., \"share\": \"miss / references\", \"recorded\": [name, name]}")
        for key in row:
            if key not in ("label", "share", "recorded", "blank_after"):
                fail(path, node, "unknown key %s" % key)
        label = row_label(path, node, row, labels)
        hits, of = share_formula(path, node + ".share", row.get("share"), core)
        # One miss event held at one reference event: the counters pair them.
        if len(hits) != 1 or len(of) != 1 or row["share"].replace(" ", "") != "%s/%s" % (hits[0], of[0]):
            fail(path, node + ".share", "expected one miss event over one reference event, as \"A / B\"")
        for event in (hits[0], of[0]):
            if event in counted:
                fail(path, node + ".share", "%s is counted by %s already; each row counts two events of its own, "
                     "its misses held at its references" % (event, counted[event]))
            counted[event] = node
        names = row.get("recorded")
        if not (isinstance(names, list) and len(names) == 2 and all(isinstance(x, str) for x in names)):
            fail(path, node + ".recorded", "expected [recorded name of the misses, of the references]")
        pair = []
        for name, event in zip(names, (hits[0], of[0])):
            if not name.isidentifier():
                fail(path, node + ".recorded", "a recorded name is a C++ identifier, got %r" % name)
            if name in recorded:
                fail(path, node + ".recorded", "%s is recorded twice" % name)
            recorded.add(name)
            pair.append((name, core[event], event))
        rows.append((label, row["share"], pair[0], pair[1], flag(path, node, row, "blank_after")))
    return rows


def miss_ratios_header(rows):
    lines = ["// Generated by models/generate.py from models/common/miss-ratios.json: edit that.",
             "#ifndef OSTRUM_MISS_RATIOS_H", "#define OSTRUM_MISS_RATIOS_H", "",
             "// One counted event: the name the data files record, its raw code and its",
             "// architectural name (the name the row's share reads).",
             "struct MissRatioEvent {", "    const char* name;", "    int code;", "    const char* event;", "};", "",
             "// A report row: its label, its share (the misses over the references), the",
             "// two events, and whether a blank line follows it.",
             "struct MissRatioRow {", "    const char* label;", "    const char* share;", "    MissRatioEvent miss;",
             "    MissRatioEvent references;", "    bool blankAfter;", "};", "",
             "constexpr MissRatioRow kMissRatioRows[] = {"]
    for label, share, miss, ref, blank in rows:
        lines.append("    {%s, %s, {%s, 0x%02x, %s}, {%s, 0x%02x, %s}, %s}," % (
            c_string(label), c_string(share), c_string(miss[0]), miss[1], c_string(miss[2]), c_string(ref[0]),
            ref[1], c_string(ref[2]), "true" if blank else "false"))
    lines += ["};", "", "#endif", ""]
    return "\n".join(lines)


def load_prefetch_rates(path=PREFETCH_RATES):
    """The lines of the prefetch report: label and share ("hits / of", sums
    of the events by the names the model descriptions give them), and the
    named sums, among them Good and Bad, the counts that tell whether
    prefetching is on at all."""
    d = load_json(path)
    rows_of(path, d)
    sums = named_sums(path, d, PREFETCH_EVENTS)
    for name in ("Good", "Bad"):
        if name not in sums:
            fail(path, "sums", "missing the sum %s" % name)
    rows, labels = [], {}
    for k, row in enumerate(d["rows"]):
        node = "rows[%d]" % k
        if not isinstance(row, dict) or not isinstance(row.get("label"), str) or not row["label"]:
            fail(path, node, "a row is {\"label\": ..., \"share\": \"hits / of\"}")
        for key in row:
            if key not in ("label", "share"):
                fail(path, node, "unknown key %s" % key)
        # The report prints a line's label followed by " :".
        label = row_label(path, node, row, labels, " :")
        share_formula(path, node + ".share", row.get("share"), PREFETCH_EVENTS, sums)
        rows.append((label, row["share"]))
    return sums, rows


def prefetch_rates_header(rates):
    sums, rows = rates
    lines = ["// Generated by models/generate.py from models/common/prefetch-rates.json: edit that.",
             "#ifndef OSTRUM_PREFETCH_RATES_H", "#define OSTRUM_PREFETCH_RATES_H", "",
             "// A line of the prefetch report: its label and its share, a sum of the",
             "// events' counts over a sum of counts (hits / of).",
             "struct PrefetchRate {", "    const char* label;", "    const char* share;", "};", "",
             "constexpr PrefetchRate kPrefetchRates[] = {"]
    for label, share in rows:
        lines.append("    {%s, %s}," % (c_string(label), c_string(share)))
    lines += ["};", "", "// The sums a share names in braces: name and formula.",
              "struct PrefetchSum {", "    const char* name;", "    const char* formula;", "};", "",
              "constexpr PrefetchSum kPrefetchSums[] = {"]
    for name, text in sums.items():
        lines.append("    {%s, %s}," % (c_string(name), c_string(text)))
    lines += ["};", "", "// The events the shares read, by the names the model descriptions give them.",
              "constexpr const char* kPrefetchEvents[] = {"]
    for name in PREFETCH_EVENTS:
        lines.append("    %s," % c_string(name))
    lines += ["};", "", "#endif", ""]
    return "\n".join(lines)


def named_sums(path, d, names):
    """A report's named sums ({name} in its shares): name to formula text."""
    sums = d.get("sums", {})
    if not isinstance(sums, dict):
        fail(path, "sums", "expected {\"name\": \"A + B\", ...}")
    for name, text in sums.items():
        sum_formula(path, "sums." + name, text, names, sums, (name,))
    return sums


def access_events(models):
    """Every access-locality event a model names, in first-named order."""
    names = []
    for m in models:
        for name, _ in m["access"]:
            if name not in names:
                names.append(name)
    return names


def load_access_rows(models, path=ACCESS_ROWS):
    """The rows of the access-locality report: label, the share ("hits / of"
    over the models' access events and the file's named sums), whether the
    row is shown only on the models that count every event its hits read,
    and whether a blank line follows."""
    d = load_json(path)
    rows_of(path, d)
    names = access_events(models)
    sums = named_sums(path, d, names)
    rows, labels = [], {}
    for k, row in enumerate(d["rows"]):
        node = "rows[%d]" % k
        if not isinstance(row, dict) or not isinstance(row.get("label"), str) or not row["label"]:
            fail(path, node, "a row is {\"label\": ..., \"share\": \"hits / of\"}")
        for key in row:
            if key not in ("label", "share", "optional", "blank_after"):
                fail(path, node, "unknown key %s" % key)
        label = row_label(path, node, row, labels)
        hits, of = share_formula(path, node + ".share", row.get("share"), names, sums)
        optional = flag(path, node, row, "optional")
        for m in models:
            counted = {name for name, _ in m["access"]}
            # A model without access events has no access report; an optional
            # row is shown only where its hits are counted.
            if not counted or (optional and not all(name in counted for name in hits)):
                continue
            for name in hits + of:
                if name not in counted:
                    fail(path, node + ".share", "%s shows the row but does not count %s; a row reads only events "
                         "every model that shows it counts (an optional row is shown where its hits are counted)"
                         % (m["name"], name))
        rows.append((label, row["share"], optional, flag(path, node, row, "blank_after")))
    return names, sums, rows


def access_rows_header(access):
    names, sums, rows = access
    lines = ["// Generated by models/generate.py from models/common/access-rows.json: edit that.",
             "#ifndef OSTRUM_ACCESS_ROWS_H", "#define OSTRUM_ACCESS_ROWS_H", "",
             "// A row of the access-locality report: its label, its share (hits / of,",
             "// sums of counts), whether it is shown only on the models that count every",
             "// event its hits read, and whether a blank line follows it.",
             "struct AccessRow {", "    const char* label;", "    const char* share;", "    bool optional;",
             "    bool blankAfter;", "};", "",
             "constexpr AccessRow kAccessRows[] = {"]
    for label, share, optional, blank in rows:
        lines.append("    {%s, %s, %s, %s}," % (c_string(label), c_string(share), "true" if optional else "false",
                                             "true" if blank else "false"))
    lines += ["};", "", "// The sums a share names in braces: name and formula.",
              "struct AccessSum {", "    const char* name;", "    const char* formula;", "};", "",
              "constexpr AccessSum kAccessSums[] = {"]
    for name, text in sums.items():
        lines.append("    {%s, %s}," % (c_string(name), c_string(text)))
    lines += ["};", "", "// Every access event a model description names.",
              "constexpr const char* kAccessEvents[] = {"]
    for name in names:
        lines.append("    %s," % c_string(name))
    lines += ["};", "", "#endif", ""]
    return "\n".join(lines)


def positive_int(path, node, value):
    if not isinstance(value, int) or isinstance(value, bool) or value <= 0:
        fail(path, node, "expected a positive whole number of bytes, got %r" % (value,))
    return value


def load_bandwidth(core, path=BANDWIDTH):
    """The bytes each counted access moves: the core rows of the bandwidth
    report (group, architectural event, bytes, label), an L3 transfer and a
    DDR transfer."""
    d = load_json(path)
    rows = []
    for k, row in enumerate(d.get("core_rows", [])):
        node = "core_rows[%d]" % k
        if not isinstance(row, dict) or not all(isinstance(row.get(x), str) and row[x] for x in ("group", "event", "label")):
            fail(path, node, "a row is {\"group\": ..., \"event\": ..., \"bytes\": ..., \"label\": ...}")
        if row["event"] not in core:
            fail(path, node + ".event", "unknown event %s" % row["event"])
        rows.append((row["group"], row["event"], core[row["event"]], positive_int(path, node + ".bytes", row.get("bytes")),
                     row["label"]))
    if not rows:
        fail(path, "core_rows", "missing")
    megabytes = d.get("megabytes")
    if not isinstance(megabytes, dict) or sorted(megabytes) != ["die", "total"]:
        fail(path, "megabytes", "expected {\"die\": formula, \"total\": formula} over count and bytes")
    for key in ("die", "total"):
        real_formula(path, "megabytes." + key, megabytes[key], ("count", "bytes"))
    return (rows, positive_int(path, "l3_bytes", d.get("l3_bytes")), positive_int(path, "ddr_bytes", d.get("ddr_bytes")),
            megabytes)


def bandwidth_header(bandwidth):
    rows, l3, ddr, megabytes = bandwidth
    lines = ["// Generated by models/generate.py from models/common/bandwidth.json: edit that.",
             "#ifndef OSTRUM_BANDWIDTH_ROWS_H", "#define OSTRUM_BANDWIDTH_ROWS_H", "",
             "// A core row of the bandwidth report: its group, the event counted (name",
             "// and raw code), the bytes one event moves, and the row's label.",
             "struct CoreBandwidthRow {", "    const char* group;", "    const char* name;", "    int config;",
             "    int bytes;", "    const char* label;", "};", "",
             "constexpr CoreBandwidthRow kCoreBandwidthRows[] = {"]
    for group, name, code, size, label in rows:
        lines.append("    {%s, %s, 0x%02x, %d, %s}," % (c_string(group), c_string(name), code, size, c_string(label)))
    lines += ["};", "",
              "// The bytes one L3 transfer and one DDR transfer move.",
              "constexpr double kL3BytesPerEvent = %d;" % l3,
              "constexpr double kDDRBytesPerEvent = %d;" % ddr, "",
              "// The megabytes a count of events of a size moves (formulas over count and",
              "// bytes): in a die's cell, and in the TOTAL column of the core rows.",
              "constexpr const char* kDieMegabytes = %s;" % c_string(megabytes["die"]),
              "constexpr const char* kTotalMegabytes = %s;" % c_string(megabytes["total"]), "", "#endif", ""]
    return "\n".join(lines)


def column_groups(models, key):
    """The models that count events of the kind key, grouped by identical
    tables, in the order of their names: [(labels, {event: code})]."""
    groups = []
    for m in sorted((m for m in models if m["identified"] and m[key]), key=lambda m: m["name"]):
        table = dict(m[key])
        for labels, codes in groups:
            if codes == table:
                labels.append(m["name"])
                break
        else:
            groups.append(([m["name"]], table))
    return groups


def events_by_model(models, key):
    groups = column_groups(models, key)
    names = []
    for _, codes in groups:
        names += [n for n in codes if n not in names]
    lines = ["| Event | %s |" % " | ".join(", ".join(labels) for labels, _ in groups),
             "|---|" + "---|" * len(groups)]
    for name in names:
        cells = ["0x%04x" % codes[name] if name in codes else "not counted" for _, codes in groups]
        lines.append("| %s | %s |" % (name, " | ".join(cells)))
    return lines


def l3_rows(models):
    kinds = []
    for m in sorted(models, key=lambda m: (not m["identified"], m["name"])):
        kind = (m["l3"]["device"], m["l3"]["event"])
        label = m["name"] if m["identified"] else "any other model"
        for k, labels in kinds:
            if k == kind:
                labels.append(label)
                break
        else:
            kinds.append((kind, [label]))
    lines = ["| Row | Devices (per SCCL `s`) | Event file | Bytes per count |", "|---|---|---|---|"]
    for (device, event), labels in kinds:
        lines.append("| L3 Cache BW, %s | `vexa_sccl<s>_%s*` | `%s` | 64 |" % (", ".join(labels), device, event))
    return lines


def readme_tables(models, core_events):
    core = ["| Event | Code |", "|---|---|"] + ["| %s | 0x%02x |" % e for e in core_events]
    return {"core-events": core, "l3": l3_rows(models),
            "access": events_by_model(models, "access"), "prefetch": events_by_model(models, "prefetch")}


README_START = "<!-- generated by models/generate.py readme: "
README_END = "<!-- end of generated table -->"


def update_readme(path, models, core_events, check):
    """Rewrites every generated table of the document; with check, says which
    differ instead. 0: current (or rewritten), 1: a table is not current."""
    tables = readme_tables(models, core_events)
    with open(path) as f:
        current = f.read()
    lines = current.split("\n")
    out = []
    found = set()
    i = 0
    while i < len(lines):
        out.append(lines[i])
        if lines[i].startswith(README_START):
            name = lines[i][len(README_START):].rstrip(" ->")
            if name not in tables:
                raise DescriptionError("%s: line %d: no generated table named %r" % (path, i + 1, name))
            end = i + 1
            while end < len(lines) and lines[end] != README_END:
                end += 1
            if end == len(lines):
                raise DescriptionError("%s: line %d: the table %s has no end marker" % (path, i + 1, name))
            out += tables[name]
            found.add(name)
            i = end
            continue
        i += 1
    missing = sorted(set(tables) - found)
    if missing:
        raise DescriptionError("%s: no place for the generated tables %s" % (path, ", ".join(missing)))
    text = "\n".join(out)
    if text == current:
        return 0
    if check:
        print("%s: the event tables are not those of models/; run models/generate.py readme %s models/*.json"
              % (path, path), file=sys.stderr)
        return 1
    write_if_changed(path, text)
    return 0


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv):
    kinds = ("identification", "ostrum", "core-events", "miss-ratios", "prefetch-rates", "bandwidth", "access-rows",
             "readme")
    if len(argv) < 4 or argv[1] not in kinds:
        print("usage: generate.py identification|ostrum|core-events|miss-ratios|prefetch-rates|bandwidth|access-rows"
              " <output> <description>...\n"
              "       generate.py readme <doc/ostrum.md> [--check] <description>...", file=sys.stderr)
        return 2
    check = argv[1] == "readme" and argv[3] == "--check"
    paths = argv[4:] if check else argv[3:]
    try:
        models = [load(p) for p in sorted(paths)]
        check_all(models)
        core_events = load_core_events()
        check_totals(models, dict(core_events))
        miss_ratios = load_miss_ratios(dict(core_events))
        prefetch_rates = load_prefetch_rates()
        bandwidth = load_bandwidth(dict(core_events))
        access_rows = load_access_rows(models)
        if argv[1] == "readme":
            return update_readme(argv[2], models, core_events, check)
    except DescriptionError as e:
        print(e, file=sys.stderr)
        return 1
    if argv[1] == "identification":
        text = identification_table(models)
    elif argv[1] == "ostrum":
        text = ostrum_table(models)
    elif argv[1] == "bandwidth":
        text = bandwidth_header(bandwidth)
    elif argv[1] == "access-rows":
        text = access_rows_header(access_rows)
    elif argv[1] == "prefetch-rates":
        text = prefetch_rates_header(prefetch_rates)
    elif argv[1] == "miss-ratios":
        text = miss_ratios_header(miss_ratios)
    else:
        text = core_events_header(core_events)
    write_if_changed(argv[2], text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
