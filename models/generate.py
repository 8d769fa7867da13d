#!/usr/bin/env python3
"""Turns the processor model descriptions (models/*.json) into C++ tables.

usage: generate.py identification|ostrum <output .cpp> <description>...

identification: the table the support library identifies processors by
(implementer, part, name), for every tool. ostrum: everything Ostrum
branches on per model. Every description is checked whichever table is
asked for; a description that does not hold together stops the build with
one line naming the file, the entry and what is wrong.

The format is in models/README.md.
"""
import json
import os
import sys

MODES = {"prefetch"}
L3_DEVICES = {"l3c", "uc"}


class DescriptionError(Exception):
    pass


def fail(path, node, what):
    # The file as the source tree names it.
    shown = os.path.join(os.path.basename(os.path.dirname(os.path.abspath(path))), os.path.basename(path))
    raise DescriptionError("%s: %s: %s" % (shown, node, what))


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
    try:
        with open(path) as f:
            d = json.load(f)
    except (OSError, ValueError) as e:
        fail(path, "file", "not a JSON document: %s" % e)
    for key in ("name", "l3", "modes", "access", "topdown"):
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
    for mode in d["modes"]:
        if mode not in MODES:
            fail(path, "modes", "unknown mode %r" % mode)
    model["modes"] = d["modes"]
    model["access"] = [(name, hex_number(path, "access." + name, code)) for name, code in d["access"].items()]
    model["topdown"] = load_topdown(path, d["topdown"])
    return model


GROUPS = ("frontend", "badspeculation", "retiring", "backend")


def tokens(path, node, text):
    """The terms of a formula: ("name", x), ("metric", x), ("number", x);
    fails on text the evaluator (TopDownFormula) would not parse."""
    out = []
    depth = 0
    expect_operand = True
    i = 0
    while i < len(text):
        c = text[i]
        if c == " ":
            i += 1
            continue
        if expect_operand:
            if c == "(":
                depth += 1
                i += 1
                continue
            if c == "{":
                close = text.find("}", i + 1)
                if close <= i + 1:
                    fail(path, node, "a metric name in braces is expected at %d" % i)
                out.append(("metric", text[i + 1:close]))
                i = close + 1
            elif c.isdigit() or c == ".":
                j = i
                while j < len(text) and (text[j].isdigit() or text[j] == "."):
                    j += 1
                try:
                    float(text[i:j])
                except ValueError:
                    fail(path, node, "bad number %r" % text[i:j])
                out.append(("number", text[i:j]))
                i = j
            elif c.isalpha() or c == "_":
                j = i
                while j < len(text) and (text[j].isalnum() or text[j] == "_"):
                    j += 1
                out.append(("name", text[i:j]))
                i = j
            else:
                fail(path, node, "unexpected %r at %d" % (c, i))
            expect_operand = False
        else:
            if c == ")":
                depth -= 1
                if depth < 0:
                    fail(path, node, "unbalanced ')' at %d" % i)
                i += 1
                continue
            if c not in "+-*/":
                fail(path, node, "an operator is expected at %d" % i)
            expect_operand = True
            i += 1
    if expect_operand or depth != 0:
        fail(path, node, "the formula ends too early")
    return out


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
    if m["topdown"] and has_own_class(m["topdown"]):
        maker = ("[](int pid, std::string cpu, ParamMap params) -> Ostrum* "
                 "{ return new %s(pid, std::move(cpu), std::move(params)); }" % m["topdown"]["class"])
    elif m["topdown"]:
        maker = ("[](int pid, std::string cpu, ParamMap params) -> Ostrum* "
                 "{ return new TopDownDescribed(pid, std::move(cpu), std::move(params), TopDownDescriptionOf(%s)); }"
                 % c_string(m["topdown"]["class"]))
    else:
        maker = "nullptr"
    return ("    {%s, %s, %s,\n     %s,\n     {%s},\n     %s}" %
            (name, c_string(m["l3"]["device"]), event, "true" if "prefetch" in m["modes"] else "false",
             access, maker))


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
    if len(argv) < 4 or argv[1] not in ("identification", "ostrum"):
        print("usage: generate.py identification|ostrum <output .cpp> <description>...", file=sys.stderr)
        return 2
    try:
        models = [load(p) for p in sorted(argv[3:])]
        check_all(models)
    except DescriptionError as e:
        print(e, file=sys.stderr)
        return 1
    text = identification_table(models) if argv[1] == "identification" else ostrum_table(models)
    write_if_changed(argv[2], text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
