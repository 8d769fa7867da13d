#!/usr/bin/env python3
"""Reads Ostrum's data files back and holds them against what Ostrum printed.

Used by data_files_e2e.sh and report_cases.py. Each command prints one line
per problem and exits 1 when there is any:

  figures DECODED JSON CSV
      every figure of every period and of the average, as read from the
      decoded report text, equals the JSON value and the CSV value, and the
      data files hold no figure the text does not show
  shares JSON NOTES CONFIG[@CPU]=FRACTION...
      every counter's running share equals the simulator's running=
      fraction for its event code (on that CPU; 1 for codes not named); NOTES (decoded
      terminal output or results file) holds the multiplexing line after
      exactly the periods whose lowest share is below 1
  run DECODED SAVED JSON CSV CONFIG[@CPU]=FRACTION...
  run DECODED SAVED JSON CSV --rules FILE
      figures and shares of one run, against its decoded terminal output
      and its decoded results file; the shares as given, or as the core
      event rules of the simulated PMU's file give them
  interrupted JSON CSV DECODED
      the document of a stopped run is whole, not complete, and holds the
      periods the terminal showed, with their mean, minimum and maximum

  figures and interrupted also hold, beside the printed figures: each die
  cell that is a die's part of the TOTAL with the die's own ratio (JSON and
  CSV agree), every MB/s figure with its 1048576 bytes, the top-down flags
  (JSON and CSV agree), and the periods' mean, minimum and maximum of every
  figure as computed here from the periods' values
  page DOM JSON
      the page Chromium rendered holds every figure in its table of means,
      minimums and maximums, each top-down line once in its tree (the
      flagged ones marked), a heat map of the dies of each report that has
      die columns, and charts over time with as many points as periods;
      each report the JSON says counted nothing (not_counted) has, right
      under its heading and in place of its table, its reason and the
      devices it looked for, and no other report has such a note
"""

import csv
import json
import os
import re
import sys

HEADER = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.[ \d]{3} {8}(\d+) Times$")
TITLE = re.compile(r"^#* ?(\S.*?) \(pid: -?\d+ cpu: [^)]*\) ?#*$")
NOTE = re.compile(r"^Counters multiplexed in period (\d+): lowest running share (\d+\.\d\d)% \((.*)\); "
                  r"the figures are scaled estimates$")

problems = []


def problem(text):
    problems.append(text)


def row_name(label):
    return " ".join(label.split()).rstrip(":").rstrip()


def blocks(lines):
    """(period number or "average", lines of its report) in order."""
    current = None
    body = []
    expect_time = False
    for line in lines:
        header = HEADER.match(line)
        if header or "Total Average" in line or line.startswith("Print info is saved to") or NOTE.match(line):
            if current is not None:
                yield current, body
            current, body = None, []
            if header:
                current = int(header.group(1))
            elif "Total Average" in line:
                current = "average"
                expect_time = True
            continue
        if expect_time:
            expect_time = False
            continue
        if current is not None:
            body.append(line)
    if current is not None:
        yield current, body


def columns(body):
    """The report lines, the two columns of a side-by-side layout one after the other."""
    two = any(len(line) > 105 and line[102:105] == " | " for line in body)
    if not two:
        return body
    return [line[:102] for line in body] + [line[105:] for line in body]


def printed_figures(body):
    """(report, row, column) -> [cell text, ...] in print order."""
    figures = {}
    report = None
    topdown = False
    dies = 0

    def add(row, column, text):
        figures.setdefault((report, row, column), []).append(text)

    for raw in columns(body):
        line = raw.rstrip()
        title = TITLE.match(line)
        if title:
            report = title.group(1).strip()
            topdown = report == "Top-down Analysis Summary"
            continue
        if topdown:
            if line and set(line) == {"#"}:
                topdown = False
            elif line.strip():
                label, value = line[:48].strip(), line[48:].strip()
                if label and value:
                    add(row_name(label), "value", value)
            continue
        if line.startswith(" ") and "Die0" in line:
            dies = line.count("Die")
            continue
        if not line or line[0] in " #-" or "|" not in line:
            continue
        colon = line.find(":")
        if colon < 0 or colon > line.find("|"):
            continue
        row = row_name(line[:colon + 1])
        cells = [cell.strip() for cell in line[colon + 1:].split("|")]
        for die in range(dies):
            add(row, "die%d" % die, cells[die])
        total = cells[dies]
        if total.endswith(" MB/s"):
            total = total[:-len(" MB/s")]
        add(row, "total", total)
        if len(cells) > dies + 1 and cells[dies + 1]:
            add(row, "count", cells[dies + 1])
    return figures


def json_figures(period):
    figures = {}
    for report in period["reports"]:
        for figure in report["figures"]:
            column = figure["column"]
            if column == "die":
                column = "die%d" % figure["die"]
            figures.setdefault((report["report"], figure["row"], column), []).append(figure)
    return figures


SIDE_COLUMN = re.compile(r"^(die\d+_ratio|flag_.+)$")
SUMMARY_PERIODS = ("mean", "min", "max")


def csv_figures(rows, period):
    figures = {}
    for row in rows:
        if row["period"] == str(period) and not SIDE_COLUMN.match(row["column"]):
            figures.setdefault((row["report"], row["row"], row["column"]), []).append(row)
    return figures


def unknown(text):
    return text == "/" or "nan" in text or "inf" in text


def check_cell(where, text, entry, row):
    shown = text[:-1] if text.endswith("%") else text
    unit = entry["unit"]
    if text.endswith("%") != (unit == "%"):
        problem("%s: printed %r but the unit is %r" % (where, text, unit))
    if row["unit"] != unit:
        problem("%s: CSV unit %r, JSON unit %r" % (where, row["unit"], unit))
    if unknown(text):
        if entry["value"] is not None or entry.get("text") != text or not entry.get("reason"):
            problem("%s: printed %r, JSON %r" % (where, text, entry))
        if row["value"] != "":
            problem("%s: printed %r, CSV value %r" % (where, text, row["value"]))
        return
    number = float(shown)
    if entry["value"] is None or float(entry["value"]) != number:
        problem("%s: printed %r, JSON value %r" % (where, text, entry["value"]))
    if shown.isdigit() and not isinstance(entry["value"], int):
        problem("%s: the count %r is not a JSON integer: %r" % (where, text, entry["value"]))
    if row["value"] != shown:
        problem("%s: printed %r, CSV value %r" % (where, text, row["value"]))


def check_side_figures(number, period, rows):
    """The die's own ratios, the bytes of MB/s and the top-down flags of one
    period: in the JSON beside the printed figures, and the CSV's side rows
    the same."""
    side = {}
    for row in rows:
        if row["period"] == str(number) and SIDE_COLUMN.match(row["column"]):
            side.setdefault((row["report"], row["row"], row["column"]), []).append(row)
    want = {}
    for report in period["reports"]:
        for figure in report["figures"]:
            where = "period %s %s/%s/%s" % (number, report["report"], figure["row"], figure["column"])
            if (figure["unit"] == "MB/s") != (figure.get("unit_bytes") == 1048576):
                problem("%s: unit %r with unit_bytes %r" % (where, figure["unit"], figure.get("unit_bytes")))
            if "die_ratio" in figure:
                if figure["column"] != "die" or figure["die_share_of_total"] != figure["value"]:
                    problem("%s: die_share_of_total %r, value %r" %
                            (where, figure.get("die_share_of_total"), figure["value"]))
                ratio = figure["die_ratio"]
                text = "" if ratio is None else ("%.2f" % ratio)
                if ratio is None and not (figure.get("die_ratio_text") and figure.get("die_ratio_reason")):
                    problem("%s: a die ratio without a value, text or reason: %r" % (where, figure))
                want.setdefault((report["report"], figure["row"], "die%d_ratio" % figure["die"]), []).append(text)
            elif report["part"] in ("cache-miss", "access", "prefetch") and figure["column"] == "die":
                problem("%s: a die cell of the %s report without the die's own ratio" % (where, report["part"]))
            for flag in figure.get("flags", []):
                if not flag.get("reason"):
                    problem("%s: flag %r without a reason" % (where, flag))
                want.setdefault((report["report"], figure["row"], "flag_" + flag["flag"]), []).append(
                    flag["percent"])
    got = {key: [row["value"] for row in found] for key, found in side.items()}
    # A flag's number is written as computed (a float), a die ratio as printed.
    got = {key: [float(v) if key[2].startswith("flag_") else v for v in values] for key, values in got.items()}
    if got != want:
        problem("period %s: CSV side rows %r, the JSON gives %r" % (number, got, want))


def check_summary(document, rows):
    """periods_summary and the CSV's mean, min and max rows hold the mean,
    minimum and maximum of every figure over the periods, as computed here."""
    periods = document["periods"]
    summary = document.get("periods_summary")
    if document.get("average_kind") != "running" or not document.get("average_rule"):
        problem("the average does not say what kind of value it is: %r" % document.get("average_kind"))
    if not periods:
        return
    if summary is None or summary["periods"] != len(periods):
        problem("periods_summary %r for %d periods" % (summary and summary["periods"], len(periods)))
        return
    values = {}
    for period in periods:
        for report in period["reports"]:
            for figure in report["figures"]:
                key = (report["report"], figure["row"], figure["column"], figure.get("die"))
                values.setdefault(key, [])
                if figure["value"] is not None:
                    values[key].append(figure["value"])
    seen = set()
    in_csv = {}
    for row in rows:
        if row["period"] in SUMMARY_PERIODS:
            in_csv.setdefault((row["period"], row["report"], row["row"], row["column"]), []).append(row["value"])
    for report in summary["reports"]:
        for figure in report["figures"]:
            key = (report["report"], figure["row"], figure["column"], figure.get("die"))
            seen.add(key)
            where = "periods_summary %s" % "/".join(str(k) for k in key)
            got = values.get(key)
            if got is None:
                problem("%s: no such figure in the periods" % where)
                continue
            if figure["periods_with_value"] != len(got):
                problem("%s: %r periods with a value, the periods give %d" %
                        (where, figure["periods_with_value"], len(got)))
            expect = (sum(got) / len(got), min(got), max(got)) if got else (None, None, None)
            shown = (figure["mean"], figure["min"], figure["max"])
            if got and (abs(shown[0] - expect[0]) > 1e-9 * max(1.0, abs(expect[0])) or shown[1:] != expect[1:]):
                problem("%s: mean/min/max %r, the periods give %r" % (where, shown, expect))
            if not got and shown != expect:
                problem("%s: mean/min/max %r of no value" % (where, shown))
            column = "die%d" % figure["die"] if figure["column"] == "die" else figure["column"]
            for which, value in zip(SUMMARY_PERIODS, shown):
                texts = in_csv.get((which, report["report"], figure["row"], column), [])
                if len(texts) != 1 or (value is None) != (texts[0] == "") or \
                        (value is not None and abs(float(texts[0]) - value) > 1e-9 * max(1.0, abs(value))):
                    problem("%s: CSV %s %r, JSON %r" % (where, which, texts, value))
    if seen != set(values):
        problem("periods_summary lacks %r" % sorted(set(values) - seen, key=str))


def check_periods_file(json_path, document):
    """The periods appended one a line as they ended are the document's."""
    name = document.get("periods_file")
    if not isinstance(name, str) or "/" in name:
        problem("periods_file %r" % (name,))
        return
    with open(os.path.join(os.path.dirname(json_path), name)) as f:
        text = f.read()
    if text and not text.endswith("\n"):
        problem("the periods file ends inside a line")
    appended = [json.loads(line) for line in text.split("\n") if line]
    if appended != document["periods"]:
        problem("periods file %r, document %r" % ([p.get("period") for p in appended],
                                                   [p.get("period") for p in document["periods"]]))


def cmd_figures(decoded, json_path, csv_path):
    lines = open(decoded, encoding="utf-8", errors="replace").read().split("\n")
    document = json.load(open(json_path))
    check_periods_file(json_path, document)
    with open(csv_path, newline="") as f:
        reader = csv.DictReader(f)
        if reader.fieldnames != ["period", "start", "report", "row", "column", "value", "unit"]:
            problem("CSV header %r" % reader.fieldnames)
        rows = list(reader)
    periods = {p["period"]: p for p in document["periods"]}
    seen = 0
    for number, body in blocks(lines):
        period = document["average"] if number == "average" else periods.get(number)
        if period is None:
            problem("period %s printed but not in the JSON" % number)
            continue
        seen += 1
        printed = printed_figures(body)
        in_json = json_figures(period)
        in_csv = csv_figures(rows, number)
        if not printed:
            problem("period %s: no figure read from the text" % number)
        for key in sorted(set(printed) | set(in_json) | set(in_csv), key=str):
            texts, entries, csv_rows = printed.get(key, []), in_json.get(key, []), in_csv.get(key, [])
            where = "period %s %s" % (number, "/".join(key))
            if not (len(texts) == len(entries) == len(csv_rows)):
                problem("%s: %d printed, %d in the JSON, %d in the CSV" %
                        (where, len(texts), len(entries), len(csv_rows)))
                continue
            for text, entry, row in zip(texts, entries, csv_rows):
                check_cell(where, text, entry, row)
        check_side_figures(number, period, rows)
    if seen != len(document["periods"]) + (1 if document["average"] is not None else 0):
        problem("%d blocks printed, the JSON holds %d periods and %s average" %
                (seen, len(document["periods"]), "an" if document["average"] else "no"))
    if not document["complete"] or document["average"] is None:
        problem("a finished run's document is not complete")
    if document["schema_version"] != 2:
        problem("schema_version %r" % document["schema_version"])
    check_summary(document, rows)
    return seen


def cmd_shares(json_path, notes_path, *expected):
    # CONFIG=FRACTION for every CPU, CONFIG@CPU=FRACTION for one.
    fractions = {}
    for item in expected:
        event, fraction = item.split("=")
        code, _, cpu = event.partition("@")
        fractions[(int(code, 16), int(cpu) if cpu else None)] = float(fraction)

    def want(config, cpu=None):
        return fractions.get((config, cpu), fractions.get((config, None), 1.0))

    document = json.load(open(json_path))
    # A grouped run: an event runs as its group's leader does; an event
    # several groups count runs for the mean of their leaders' shares.
    leaders = {}
    for counted in document.get("counting_groups", []):
        for group in counted["groups"]:
            for name in [group["leader"]] + group["members"]:
                leaders.setdefault((counted["part"], name), []).append(group["leader"])
    plain_want = want

    def grouped_want(report, event, cpu=None):
        names = leaders.get((report["part"], event["name"]))
        if not names:
            return plain_want(event["config"], cpu)
        configs = {e["name"]: e["config"] for e in report["events"]}
        return sum(plain_want(configs[name], cpu) for name in names) / len(names)

    lowest = {}
    for period in document["periods"]:
        low = 1.0
        for report in period["reports"]:
            for event in report["events"]:
                config = event["config"]
                want = lambda config, cpu=None, report=report, event=event: grouped_want(report, event, cpu)
                where = "period %d %s %s" % (period["period"], report["report"], event["name"])
                if event["time_enabled_ns"] == 0:
                    problem("%s: never enabled" % where)
                    continue
                share = event["running_share"]
                if event["time_running_ns"] / event["time_enabled_ns"] != share:
                    problem("%s: share %r is not running/enabled" % (where, share))
                per_cpu = event.get("per_cpu")
                if per_cpu:
                    for cpu, enabled, running in zip(per_cpu["cpu"], per_cpu["time_enabled_ns"],
                                                     per_cpu["time_running_ns"]):
                        if enabled and abs(running / enabled - want(config, cpu)) > 1e-6:
                            problem("%s CPU %d: share %r, expected %r" %
                                    (where, cpu, running / enabled, want(config, cpu)))
                        low = min(low, want(config, cpu))
                elif abs(share - want(config)) > 1e-6:
                    problem("%s: running share %r, the simulator runs it %r" % (where, share, want(config)))
                else:
                    low = min(low, want(config))
        if abs(period["lowest_running_share"] - low) > 1e-6 or period["multiplexed"] != (low < 1):
            problem("period %d: lowest share %r multiplexed %r, expected %r" %
                    (period["period"], period["lowest_running_share"], period["multiplexed"], low))
        lowest[period["period"]] = low
    notes = {}
    for line in open(notes_path, encoding="utf-8", errors="replace").read().split("\n"):
        note = NOTE.match(line)
        if note:
            notes.setdefault(int(note.group(1)), []).append(note.group(2))
        elif "multiplexed" in line:
            problem("a line about multiplexing that is not the note: %r" % line)
    for number, low in lowest.items():
        want = ["%.2f" % (low * 100)] if low < 1 else []
        if notes.get(number, []) != want:
            problem("period %d: multiplexing lines %r, expected %r" % (number, notes.get(number, []), want))
    for number in notes:
        if number not in lowest:
            problem("a multiplexing line for period %d, which the JSON does not hold" % number)


def cpu_list(text):
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus += range(int(first), int(last or first) + 1)
    return cpus


def shares_of_rules(text):
    """CONFIG[@CPU]=FRACTION of every core event rule of a simulated PMU's
    file (type 4 or '*', a code), the first rule that covers a CPU deciding
    it, as the simulator does."""
    shares = {}
    for line in text.split("\n"):
        words = line.split("#", 1)[0].split()
        if len(words) < 3 or words[0] not in ("4", "*"):
            continue
        options = dict(w.split("=", 1) for w in words[3:] if "=" in w)
        fraction = options.get("running", "1")
        if words[1] == "*":
            if fraction != "1":
                problem("cannot tell the shares of a running= rule for every code: %r" % line)
            continue
        code = int(words[1], 16) if words[1].lower().startswith("0x") else int(words[1])
        if (code, None) in shares:
            continue
        # cpu=-1: a process followed on any CPU, which has no per-CPU shares.
        for cpu in cpu_list(options["cpu"]) if options.get("cpu", "-1") != "-1" else [None]:
            shares.setdefault((code, cpu), fraction)
    return ["0x%x%s=%s" % (code, "" if cpu is None else "@%d" % cpu, fraction)
            for (code, cpu), fraction in shares.items()]


def cmd_run(decoded, saved, json_path, csv_path, *expected):
    if expected[:1] == ("--rules",):
        with open(expected[1], encoding="utf-8") as f:
            expected = shares_of_rules(f.read())
    for text in (decoded, saved):
        before = len(problems)
        cmd_figures(text, json_path, csv_path)
        cmd_shares(json_path, text, *expected)
        problems[before:] = ["%s: %s" % (text, p) for p in problems[before:]]


def cmd_interrupted(json_path, csv_path, decoded):
    document = json.load(open(json_path))
    check_periods_file(json_path, document)
    if document.get("written_at") != "stop":
        problem("a stopped run's document was written at %r" % document.get("written_at"))
    printed = [int(m.group(1)) for m in map(HEADER.match, open(decoded).read().split("\n")) if m]
    if document["complete"] or document["average"] is not None:
        problem("a stopped run's document claims to be complete")
    if [p["period"] for p in document["periods"]] != printed or document["periods_done"] != len(printed):
        problem("periods in the JSON %r, printed %r" % ([p["period"] for p in document["periods"]], printed))
    if len(printed) < 2:
        problem("fewer than two periods before the signal: %r" % printed)
    with open(csv_path, newline="") as f:
        rows = list(csv.DictReader(f))
    periods = sorted({int(row["period"]) for row in rows if row["period"] not in SUMMARY_PERIODS})
    if periods != printed:
        problem("periods in the CSV %r, printed %r" % (periods, printed))
    # No average block was printed; the mean, minimum and maximum of the
    # periods printed are in the data files all the same.
    if not document.get("periods_summary") or not any(row["period"] == "mean" for row in rows):
        problem("a stopped run's data files hold no mean, minimum and maximum of its periods")
    check_summary(document, rows)


class Dom:
    """What a page shows: its charts, table rows of figures, tree nodes,
    heat maps and flags."""

    def __init__(self, text):
        from html.parser import HTMLParser

        self.charts = []
        self.summary_rows = 0
        self.flags = set()
        self.nodes = []  # (report, row, level, flagged)
        self.heat_rows = {}  # report -> rows
        # Each note of a report that counted nothing: its report and part,
        # what the page showed just before it, its reason and its devices.
        self.not_counted = []
        dom = self

        class Parser(HTMLParser):
            section = None
            tree = None
            heat = None
            heading = None  # the text of the last h3
            in_heading = False  # inside it
            last_tag = None  # the last element opened, for what stands before a note
            note = None
            closed_note = None  # the note just closed, until the next element
            text = None  # the list the text being read goes to

            def handle_data(self, data):
                if Parser.in_heading:
                    Parser.heading += data
                if Parser.text is not None:
                    Parser.text.append(data)

            def handle_endtag(self, tag):
                if tag == "h3":
                    Parser.in_heading = False
                elif tag in ("p", "code") and Parser.text is not None:
                    Parser.text = None
                elif tag == "div" and Parser.note is not None:
                    Parser.note["reason"] = "".join(Parser.note["reason"])
                    Parser.note["devices"] = ["".join(d) for d in Parser.note["devices"]]
                    Parser.note["table_after"] = False
                    dom.not_counted.append(Parser.note)
                    Parser.note = None
                    Parser.closed_note = dom.not_counted[-1]

            def handle_starttag(self, tag, attrs):
                a = dict(attrs)
                classes = (a.get("class") or "").split()
                previous, Parser.last_tag = Parser.last_tag, tag
                if Parser.closed_note is not None:
                    # What follows the note: another heading, never a table.
                    Parser.closed_note["table_after"] = tag == "table"
                    Parser.closed_note = None
                if tag == "h3":
                    Parser.heading, Parser.in_heading = "", True
                elif tag == "div" and "not-counted" in classes:
                    Parser.note = {"report": a.get("data-report"), "part": a.get("data-part"), "reason": [],
                                   "devices": [], "after": (previous, Parser.heading)}
                elif Parser.note is not None and tag == "p" and "reason" in classes:
                    Parser.text = Parser.note["reason"]
                elif Parser.note is not None and tag == "code":
                    Parser.note["devices"].append([])
                    Parser.text = Parser.note["devices"][-1]
                if tag == "section" and "report" in classes:
                    Parser.section = a.get("data-report")
                elif tag == "section" and "tree" in classes:
                    Parser.tree = a.get("data-report")
                elif tag == "figure" and "chart" in classes:
                    dom.charts.append({"report": Parser.section, "title": a.get("data-title"),
                                       "points": int(a.get("data-points")), "kind": classes, "circles": 0})
                elif tag == "circle" and "point" in classes and dom.charts:
                    dom.charts[-1]["circles"] += 1
                elif tag == "tr" and "summary" in classes:
                    dom.summary_rows += 1
                elif tag == "tr" and "flag" in classes:
                    dom.flags.add((a.get("data-row"), a.get("data-flag")))
                elif tag == "li" and "node" in classes:
                    dom.nodes.append((Parser.tree, a.get("data-row"), int(a.get("data-level")), "flagged" in classes))
                elif tag == "table" and "heatmap" in classes:
                    Parser.heat = a.get("data-report")
                    dom.heat_rows.setdefault(Parser.heat, [])
                elif tag == "tr" and "heat" in classes:
                    dom.heat_rows[Parser.heat].append(a.get("data-row"))

        Parser().feed(text)


def cmd_page(dom_path, json_path):
    document = json.load(open(json_path))
    periods = document["periods"]
    page = Dom(open(dom_path, encoding="utf-8").read())
    figures_of = {}  # (report, row, column, die) of every figure, in order
    flags = set()
    for period in periods:
        for report in period["reports"]:
            for figure in report["figures"]:
                figures_of.setdefault((report["report"], report["part"], figure["row"], figure["column"],
                                       figure.get("die")), (report["report"], figure))
                for flag in figure.get("flags", []):
                    flags.add((figure["row"], flag["flag"]))
    if periods and not page.summary_rows:
        problem("the page shows no mean, minimum and maximum of the periods")
    summary = document.get("periods_summary") or {"reports": []}
    figures = sum(len(report["figures"]) for report in summary["reports"])
    if page.summary_rows != figures:
        problem("the page's mean/min/max table has %d rows, the JSON %d figures" % (page.summary_rows, figures))
    if page.flags != flags:
        problem("the page flags %r, the JSON %r" % (sorted(page.flags), sorted(flags)))
    # The tree: every top-down line in percent once, at its level (the data
    # files' level 0 is the tree's first level), the flagged ones marked.
    lines = [(name, f["row"], f["level"] + 1, any(f["row"] == row for row, _ in flags))
             for name, f in figures_of.values()
             if f["column"] == "value" and "level" in f and (f["level"] > 0 or f["unit"] == "%")]
    if page.nodes != lines:
        problem("the tree's lines %r, the JSON's %r" % (page.nodes[:5], lines[:5]))
    # A heat map per report with die columns, a row per row with die cells.
    heat = {}
    for name, f in figures_of.values():
        if f["column"] == "die" and f["row"] not in heat.setdefault(name, []):
            heat[name].append(f["row"])
    if page.heat_rows != heat:
        problem("heat maps %r, die rows of the JSON %r" % (page.heat_rows, heat))
    # A report that counted nothing: its reason and devices under its own
    # heading, where its table of figures would stand.
    not_counted = []
    for period in periods[:1]:
        for report in period["reports"]:
            if "not_counted" in report:
                why = report["not_counted"]
                not_counted.append({"report": report["report"], "part": report["part"],
                                    "reason": "Not counted: " + why["reason"],
                                    "devices": why["devices_looked_for"],
                                    "after": ("small", "%s (%s)" % (report["report"], report["part"])),
                                    "table_after": False})
    if page.not_counted != not_counted:
        problem("the page's notes of reports that counted nothing %r, the JSON's %r" % (page.not_counted, not_counted))
    # Charts: with more than one period, lines over time with a point per
    # period; of one period, bars.
    if not page.charts:
        problem("no chart")
    for chart in page.charts:
        if len(periods) > 1 and ("line" not in chart["kind"] or chart["points"] != len(periods)):
            problem("%s: %r of %d points, %d periods" % (chart["title"], chart["kind"], chart["points"], len(periods)))
        if len(periods) == 1 and "bars" not in chart["kind"]:
            problem("%s: a run of one period has %r, not bars" % (chart["title"], chart["kind"]))


def main():
    commands = {"figures": cmd_figures, "shares": cmd_shares, "run": cmd_run, "interrupted": cmd_interrupted,
                "page": cmd_page}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    commands[sys.argv[1]](*sys.argv[2:])
    for text in problems:
        print("FAIL:", text)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
