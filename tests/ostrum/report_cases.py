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
    stdout: This OS is not support  (any number) a text a line of the decoded
                                    output holds, these lines in this order
    stderr: Cannot open perf fd!    (any number) the same, of standard error
    target: sleep 60                a process started for the run (by argv) and
                                    ended after it; {target} in the arguments
                                    and the rates stands for its id
    rates:                          the simulated PMU, one rule a line:
    FetchBubbles 2200000000         an event by the name a description gives it
                                    (names may hold blanks): the machine's
                                    model's top-down, access or prefetch
                                    events, or an architectural event of
                                    models/common/core-events.json
    vexa_sccl1_l3c0/l3c_flux 16384000
                                    an uncore event: device/event of the
                                    machine's /sys/bus/event_source/devices
    * * 0                           or a raw rule (type, code; '*' for any)
    expected:                       to the end of the file, verbatim: the lines
    ...                             of every report, from its first line on

A named event may carry the rule's suffixes (cpu=, pid=, running=). The
machine's model is the description in models/ whose implementer and part
are the machine's first CPU's in /proc/cpuinfo; a model that reports like
another ({"class": ...} alone) names the events of the one that gives that
class in full. A number written "~N" in an expected line is a count that
must be within 0.001 % of N (a partial last tick loses a count or so per
CPU); "#*" stands for a run of '#' of any length (a title centred around a
process id);
blanks at the ends of lines are not compared.

Whatever the case, the reports reach the terminal encoded; a run that ends 0 must have saved what it printed: its
last line names perf_results/<run>/perf_info.txt in the run's directory,
and that file holds the reports before it (the output may start with
warnings printed before the file exists); when it printed reports,
perf_info.json and perf_info.csv beside it hold every figure printed and the running shares the rules give
(data_files_check.py). A run that ends otherwise leaves no perf_results
behind.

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
CORE_EVENTS = os.path.join(MODELS, "common", "core-events.json")
KEYS = ("machine", "args", "status", "report", "reports", "target")
LISTS = ("stdout", "stderr")
# In an expected line: "~N" a count near N, "#*" a run of '#' of any length.
PLACES = re.compile(r"~(\d+)|(#\*)")


class CaseError(Exception):
    pass


def read_case(path):
    case = {"rates": [], "expected": [], "stdout": [], "stderr": []}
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
        elif colon and key in LISTS:
            case[key].append(value.strip())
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
            model = json.load(f)
        if isinstance(model.get("access"), str):
            # A table several models share (models/common/).
            with open(os.path.join(MODELS, model["access"]), encoding="utf-8") as f:
                model["access"] = json.load(f)
        models.append(model)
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


def core_events():
    with open(CORE_EVENTS, encoding="utf-8") as f:
        return json.load(f)["events"]


def model_events(models, machine_root):
    """The name of the machine's model and every event a description names
    on it, name to code: the architectural events, then the model's access,
    prefetch and top-down events. A name given two codes is refused."""
    implementer, part = cpu_ids(machine_root)
    model = next((m for m in models
                  if m.get("implementer", "").lower() == implementer
                  and m.get("part", "").lower() == part), None)
    if model is None:
        model = next(m for m in models if "implementer" not in m)
    topdown = model.get("topdown") or {}
    if topdown and "events" not in topdown:
        topdown = next((m["topdown"] for m in models
                        if isinstance(m.get("topdown"), dict)
                        and m["topdown"].get("class") == topdown.get("class")
                        and "events" in m["topdown"]), {})
    events = {}
    for table in (core_events().items(), model.get("access", {}).items(), model.get("prefetch", {}).items(),
                  topdown.get("events", [])):
        for name, code in table:
            if events.setdefault(name, code) != code and int(events[name], 16) != int(code, 16):
                raise CaseError(f"model {model['name']}: event {name} has the codes {events[name]} and {code}")
    return model["name"], events


def uncore_event(root, name):
    """The raw rule words "type code" of device/event on the machine."""
    device, _, event = name.partition("/")
    where = os.path.join(root, "sys", "bus", "event_source", "devices", device)
    try:
        with open(os.path.join(where, "type"), encoding="utf-8") as f:
            pmu_type = f.read().strip()
        with open(os.path.join(where, "events", event), encoding="utf-8") as f:
            config = f.read().strip()
    except OSError:
        raise CaseError(f"the machine has no uncore event {name}") from None
    if not config.startswith("config="):
        raise CaseError(f"uncore event {name} is '{config}', not config=<code>")
    return [pmu_type, config[len("config="):]]


def machine_model(models, env, case):
    root = os.path.join(env["QUENDAR_FIXTURES"], "machines", case["machine"])
    if not os.path.isdir(root):
        raise CaseError(f"no machine {case['machine']}")
    return root, model_events(models, root)


def sim_rules(rates, root, model, events):
    rules = []
    for rate in rates:
        words = rate.split()
        named = next((n for n in sorted(events, key=len, reverse=True) if rate.startswith(n + " ")), None)
        if named is not None:
            words = [named] + rate[len(named):].split()
        if re.fullmatch(r"\d+|\*", words[0]):
            rules.append(rate)
        elif "/" in words[0]:
            rules.append(" ".join(uncore_event(root, words[0]) + words[1:]))
        elif words[0] in events:
            rules.append(" ".join(["4", events[words[0]]] + words[1:]))
        else:
            raise CaseError(f"event {words[0]} is not one of model {model}")
    return "\n".join(rules) + "\n"


def near(got, want):
    return abs(int(got) - int(want)) <= int(want) / 100000


def matches(line, want):
    """Whether a line read is the expected one, its "~N" numbers near N."""
    line, want = line.rstrip(), want.rstrip()
    if "~" not in want and "#*" not in want:
        return line == want
    pattern, counts, at = "", [], 0
    for place in PLACES.finditer(want):
        pattern += re.escape(want[at:place.start()])
        if place.group(1) is not None:
            pattern += r"(\d+)"
            counts.append(place.group(1))
        else:
            pattern += "#+"
        at = place.end()
    m = re.fullmatch(pattern + re.escape(want[at:]), line)
    return m is not None and all(near(got, want) for got, want in zip(m.groups(), counts))


def compare(got, expected):
    """The report as read, with each line that matches shown as expected."""
    return [expected[i] if i < len(expected) and matches(line, expected[i]) else line
            for i, line in enumerate(got)]


def in_order(texts, lines, where):
    """The faults of texts that the lines do not hold in this order."""
    at = 0
    for text in texts:
        found = next((i for i in range(at, len(lines)) if text in lines[i]), None)
        if found is None:
            return [f"{where} holds no line with '{text}'" + (" after the ones before it" if at else "")]
        at = found + 1
    return []


def encoded(raw, case):
    """What reaches the terminal is encoded: no report line stands in plain."""
    if int(case["reports"]) > 0 and case["report"].encode() in raw:
        return [f"'{case['report']}' stands in plain in the output"]
    return []


def periods(text):
    """The decoded lines from the first period's header on (all of them when
    no period printed a header)."""
    lines = text.split(b"\n")
    first = next((i for i, line in enumerate(lines) if line.endswith(b" 0 Times")), 0)
    return lines[first:]


def saved(scratch, raw, decoded, status, decode):
    """The faults of what the run left: the results file of a run that ended
    0 holds the periods it printed; a run that did not leaves none. Returns
    the faults, the results directory and its perf_info.txt decoded."""
    results = os.path.join(scratch, "perf_results")
    if status != 0:
        return (["a run that failed left perf_results behind"] if os.path.exists(results) else []), None, None
    lines = raw.split(b"\n")
    while lines and not lines[-1]:
        lines.pop()
    last = lines[-1].decode(errors="replace") if lines else ""
    m = re.fullmatch("Print info is saved to (" + re.escape(results) + r"/[^/]+/)perf_info\.txt", last)
    if not m:
        return [f"the last line does not name the results file: '{last}'"], None, None
    shown = periods(decoded)
    while shown and not shown[-1].strip():
        shown.pop()
    text = decode(os.path.join(m.group(1), "perf_info.txt"))
    kept = periods(text)
    if kept != shown[:-1] + [b""] or len(kept) < 2:
        return ["perf_info.txt does not hold the periods the run printed"], None, None
    return [], m.group(1), text


def data_files(scratch, results, decoded, kept):
    """The faults of the run's perf_info.json and perf_info.csv: each holds
    every figure printed, on the terminal and in perf_info.txt, and every
    counter's running share is what the simulated PMU's rules give."""
    for name, text in (("decoded", decoded), ("saved", kept)):
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(text)
    check = subprocess.run([sys.executable, os.path.join(HERE, "data_files_check.py"), "run",
                            os.path.join(scratch, "decoded"), os.path.join(scratch, "saved"),
                            os.path.join(results, "perf_info.json"), os.path.join(results, "perf_info.csv"),
                            "--rules", os.path.join(scratch, "pmu-sim.txt")],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if check.returncode == 0:
        return []
    return ["the data files: " + line for line in check.stdout.strip().split("\n")[:5]]


def run_case(path, models, env):
    case = read_case(path)
    root, (model, events) = machine_model(models, env, case)
    target = subprocess.Popen(shlex.split(case["target"])) if "target" in case else None
    scratch = tempfile.mkdtemp(prefix="ostrum-case-")
    try:
        if target is not None:
            def placed(text):
                return text.replace("{target}", str(target.pid))
            case = {key: [placed(line) for line in value] if isinstance(value, list) else placed(value)
                    for key, value in case.items()}
        return run_started(case, root, model, events, env, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if target is not None:
            target.kill()
            target.wait()


def run_started(case, root, model, events, env, scratch):
    rules = sim_rules(case["rates"], root, model, events)
    emulator = shlex.split(env.get("QUENDAR_EMULATOR", ""))
    try:
        sim = os.path.join(scratch, "pmu-sim.txt")
        with open(sim, "w", encoding="utf-8") as f:
            f.write(rules)
        run_env = dict(env, QUENDAR_SYSROOT=root, QUENDAR_PMU_SIM=sim)
        with open(os.path.join(scratch, "stdout"), "wb") as out:
            run = subprocess.run(emulator + [env["OSTRUM"]] + shlex.split(case["args"]),
                                 cwd=scratch, env=run_env, stdout=out,
                                 stderr=subprocess.PIPE, timeout=240)
        def decode(path):
            return subprocess.run(emulator + [env["OSTRUM_DECODE"], path],
                                  stdout=subprocess.PIPE, check=True).stdout
        decoded = decode(os.path.join(scratch, "stdout"))
        with open(os.path.join(scratch, "stdout"), "rb") as f:
            raw = f.read()
        faults, results, kept = saved(scratch, raw, decoded, run.returncode, decode)
        faults = encoded(raw, case) + faults
        if results is not None and int(case["reports"]) > 0:
            faults += data_files(scratch, results, decoded, kept)
    except (OSError, subprocess.SubprocessError) as e:
        raise CaseError(f"ostrum or ostrum-decode did not run through: {e}") from e
    want_status = int(case.get("status", "0"))
    errors = run.stderr.decode(errors="replace")
    if run.returncode != want_status:
        faults.append(f"status {run.returncode}, expected {want_status}: " + errors.strip())
    lines = decoded.decode(errors="replace").split("\n")
    faults += in_order(case["stdout"], lines, "the output")
    faults += in_order(case["stderr"], errors.split("\n"), "standard error")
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
