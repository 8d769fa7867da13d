#!/usr/bin/env python3
"""Runs Ostrum once per case file of tests/ostrum/cases/ and compares its
decoded report with the lines the case expects.

A case file (<report>-<what>.case) holds, in this order:

    # comments and blank lines are skipped before the expected lines
    machine: q60-2s                 the fixture machine (tests/fixtures/machines/)
    args: -m topdown -t 1 -i 1 -c 0-3
    status: 0                       the exit status the run must end with
    report: Top-down Analysis Summary
                                    the text of the line each report starts on
    reports: 2                      how many reports the output holds
    rates:                          the simulated PMU, one rule a line:
    FetchBubbles 2200000000         an event of the machine's top-down model,
                                    by the name its description gives it
    4 0x6055 3000000 cpu=0-3        or a raw rule, for events no description
    * * 0                           names (uncore devices, other reports)
    expected:                       to the end of the file, verbatim: the lines
    ...                             of every report, from its first line on

A named event may carry the rule's suffixes (cpu=, pid=, running=). The
machine's model is the description in models/ whose implementer and part
are the machine's first CPU's in /proc/cpuinfo; a model that reports like
another ({"class": ...} alone) names the events of the one that gives that
class in full. An expected value written "~N" is a count that must be
within a millionth of N (a partial last tick loses a few counts).

Run over every case, the runner also fails for a model whose description
has a top-down report and no top-down case on a machine of that model.

Needs OSTRUM, OSTRUM_DECODE and QUENDAR_FIXTURES; QUENDAR_EMULATOR, when set,
runs the target programs of a cross build. Arguments: case files to run
(default: every case). Ends non-zero when any case fails.
"""

import difflib
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.join(HERE, "..", "..", "models")
CASES = os.path.join(HERE, "cases")
KEYS = ("machine", "args", "status", "report", "reports")
NEAR = re.compile(r"^(.*?)~(\d+)$")


class CaseError(Exception):
    pass


def read_case(path):
    case = {"rates": [], "expected": []}
    section = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        if section == "expected":
            case["expected"].append(line)
            continue
        text = line.strip()
        if not text or text.startswith("#"):
            continue
        key, colon, value = text.partition(":")
        if colon and key in KEYS:
            case[key] = value.strip()
            section = None
        elif colon and key in ("rates", "expected") and not value.strip():
            section = key
        elif section == "rates":
            case["rates"].append(text)
        else:
            raise CaseError(f"line {number}: '{text}' is no key of a case")
    while case["expected"] and not case["expected"][-1]:
        case["expected"].pop()
    for key in ("machine", "args", "report", "reports"):
        if key not in case:
            raise CaseError(f"no '{key}:' line")
    if not re.fullmatch(r"\d+", case["reports"]) or not re.fullmatch(r"\d+", case.get("status", "0")):
        raise CaseError("'reports:' and 'status:' are numbers")
    if int(case["reports"]) > 0 and not case["expected"]:
        raise CaseError("reports expected and no 'expected:' lines")
    return case


def load_models():
    models = []
    for path in sorted(glob.glob(os.path.join(MODELS, "*.json"))):
        with open(path, encoding="utf-8") as f:
            models.append(json.load(f))
    return models


def cpu_ids(machine_root):
    ids = {}
    with open(os.path.join(machine_root, "proc", "cpuinfo"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.partition(":")
            key = key.strip()
            if key in ("CPU implementer", "CPU part") and key not in ids:
                ids[key] = value.strip().lower()
    return ids.get("CPU implementer"), ids.get("CPU part")


def model_events(models, machine_root):
    """The name of the machine's model and its top-down events, name to code."""
    implementer, part = cpu_ids(machine_root)
    model = next((m for m in models
                  if m.get("implementer", "").lower() == implementer
                  and m.get("part", "").lower() == part), None)
    if model is None:
        return "no described model", {}
    topdown = model.get("topdown") or {}
    if topdown and "events" not in topdown:
        topdown = next((m["topdown"] for m in models
                        if isinstance(m.get("topdown"), dict)
                        and m["topdown"].get("class") == topdown.get("class")
                        and "events" in m["topdown"]), {})
    return model["name"], dict(topdown.get("events", []))


def machine_model(models, env, case):
    root = os.path.join(env["QUENDAR_FIXTURES"], "machines", case["machine"])
    if not os.path.isdir(root):
        raise CaseError(f"no machine {case['machine']}")
    return root, model_events(models, root)


def sim_rules(rates, model, events):
    rules = []
    for rate in rates:
        words = rate.split()
        if re.fullmatch(r"\d+|\*", words[0]):
            rules.append(rate)
        elif words[0] in events:
            rules.append(" ".join(["4", events[words[0]]] + words[1:]))
        else:
            raise CaseError(f"event {words[0]} is not one of model {model}")
    return "\n".join(rules) + "\n"


def near(got, want):
    return re.fullmatch(r"\d+", got) is not None and abs(int(got) - int(want)) <= int(want) / 1000000


def compare(got, expected):
    """The report as read, with each "~N" line shown as expected when near."""
    shown = []
    for i, line in enumerate(got):
        want = expected[i] if i < len(expected) else None
        m = NEAR.match(want) if want is not None else None
        if m and line.startswith(m.group(1)) and near(line[len(m.group(1)):], m.group(2)):
            line = want
        shown.append(line)
    return shown


def run_case(path, models, env):
    case = read_case(path)
    root, (model, events) = machine_model(models, env, case)
    rules = sim_rules(case["rates"], model, events)
    emulator = shlex.split(env.get("QUENDAR_EMULATOR", ""))
    scratch = tempfile.mkdtemp(prefix="ostrum-case-")
    try:
        sim = os.path.join(scratch, "pmu-sim.txt")
        with open(sim, "w", encoding="utf-8") as f:
            f.write(rules)
        run_env = dict(env, QUENDAR_SYSROOT=root, QUENDAR_PMU_SIM=sim)
        with open(os.path.join(scratch, "stdout"), "wb") as out:
            run = subprocess.run(emulator + [env["OSTRUM"]] + shlex.split(case["args"]),
                                 cwd=scratch, env=run_env, stdout=out,
                                 stderr=subprocess.PIPE, timeout=240)
        decoded = subprocess.run(emulator + [env["OSTRUM_DECODE"], os.path.join(scratch, "stdout")],
                                 stdout=subprocess.PIPE, check=True).stdout
    except (OSError, subprocess.SubprocessError) as e:
        raise CaseError(f"ostrum or ostrum-decode did not run through: {e}") from e
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    faults = []
    want_status = int(case.get("status", "0"))
    if run.returncode != want_status:
        faults.append(f"status {run.returncode}, expected {want_status}: "
                      + run.stderr.decode(errors="replace").strip())
    lines = decoded.decode(errors="replace").split("\n")
    starts = [i for i, line in enumerate(lines) if case["report"] in line]
    if len(starts) != int(case["reports"]):
        faults.append(f"{len(starts)} reports '{case['report']}', expected {case['reports']}")
    expected = case["expected"]
    for n, start in enumerate(starts, 1):
        got = compare(lines[start:start + len(expected)], expected)
        if got != expected:
            diff = difflib.unified_diff(expected, got, "expected", f"report {n}", lineterm="")
            faults.append(f"report {n} differs:\n" + "\n".join(diff))
    return faults


def untested_models(models, env, paths):
    """Every model with a top-down report has a case of it: the count of those
    that have none, each named."""
    covered = set()
    for path in paths:
        try:
            case = read_case(path)
            if "Top-down" in case["report"]:
                covered.add(machine_model(models, env, case)[1][0])
        except CaseError:
            pass
    missing = [m["name"] for m in models if m.get("topdown") and m["name"] not in covered]
    for name in missing:
        print(f"FAIL: model {name} has a top-down report and no case in cases/", file=sys.stderr)
    return len(missing)


def main():
    env = dict(os.environ)
    for name in ("OSTRUM", "OSTRUM_DECODE", "QUENDAR_FIXTURES"):
        if not env.get(name):
            sys.exit(f"{name} is not set")
    paths = sys.argv[1:] or sorted(glob.glob(os.path.join(CASES, "*.case")))
    models = load_models()
    failed = 0
    for path in paths:
        name = os.path.basename(path)
        try:
            faults = run_case(path, models, env)
        except CaseError as e:
            faults = [str(e)]
        if faults:
            failed += 1
            for fault in faults:
                print(f"FAIL: {name}: {fault}", file=sys.stderr)
        else:
            print(f"ok: {name}", flush=True)
    passed = len(paths) - failed
    if not sys.argv[1:]:
        failed += untested_models(models, env, paths)
    print(f"cases: {passed} passed, {failed} failed")
    return 1 if failed or not paths else 0


if __name__ == "__main__":
    sys.exit(main())
