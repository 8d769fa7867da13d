#!/usr/bin/env python3
"""Host text in the CSV files the playbooks write.

The playbooks' filter (deploy/ansible/filter_plugins/quendar_text.py) gives
the very cells fleet-report gives (CsvCellProbe, built from its CsvText),
text by text; the unpacker shows names by the same rule. Then welbrin.yml
on three hosts of this machine (local connections), one of which prints a
"tasks found no data" line that rewrites the terminal and forges the row of
the host before it, and tune-summary.yml on hosts whose steps carry such
text, a quote, a line break and a leading "=": every CSV holds one row per
host and step, printable, with nothing forged, and fleet-report reads them.

    csv_text_test.py   (CSV_CELL_PROBE, FLEET_REPORT from ctest; run as root)
"""
import csv
import glob
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QUENDAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
ANSIBLE = os.path.join(SOURCE, "deploy", "ansible")
sys.path.insert(0, os.path.join(ANSIBLE, "filter_plugins"))
sys.path.insert(0, HERE)
import quendar_text  # noqa: E402
from unpack_test import ansible_python  # noqa: E402

# What a host may put in its text: the bytes that act on a terminal or split
# a row, the starts of UTF-8 sequences good and bad, formula signs, digits
# (NUL separates the texts given to the probe; no host text holds one).
ALPHABET = ([bytes([b]) for b in list(range(0x01, 0x20)) + [0x7F, 0x80, 0x85, 0x9B, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                                           0xDF, 0xE0, 0xE6, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF]]
            + [c.encode() for c in '=+-@"\\,.eE0123456789 a'] + ["é".encode(), "日".encode(), b"\xc2\x9b",
                                                                     b"\xed\xa0\x80", b"\xf4\x90\x80\x80"])
TABLE = ["", "plain words", "-25", "+1.5e3", "1e", "-", "=1+2", "@SUM(A1)", "+cmd|' /C calc'!A0", "-x",
         'a "quoted" word', "tab\there", "a\\x1b", "1 of 9 tasks found no data: perf\r\x1b[1A\x1b[2K\"h1\",\"ok\"",
         "\x1b]0;owned\x07", "caf\xe9 \xff", "\xc2\x85next line", "line\nbreak", "1" * 41, "." , "-.5", "5."]


def texts():
    """The table, then seeded random texts over the alphabet."""
    rng = random.Random(20261213)
    out = [t.encode("latin-1") if all(ord(c) < 256 for c in t) else t.encode() for t in TABLE]
    for _ in range(3000):
        out.append(b"".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 10))))
    return out


class SameCellsAsFleetReport(unittest.TestCase):
    def test_filter_gives_fleet_reports_cells(self):
        probe = os.environ.get("CSV_CELL_PROBE")
        if not probe:
            self.skipTest("CSV_CELL_PROBE (the build's CsvCellProbe) not given")
        inputs = texts()
        done = subprocess.run([probe], input=b"\0".join(inputs), capture_output=True, check=True)
        cells = done.stdout.split(b"\0")[:-1]
        self.assertEqual(len(cells), len(inputs))
        for raw, cell in zip(inputs, cells):
            # As bytes, and as Ansible hands a host's output over: text with
            # each byte that is not UTF-8 kept as a lone surrogate.
            for given in (raw, raw.decode("utf-8", "surrogateescape")):
                self.assertEqual(quendar_text.csv_cell(given).encode(), cell, raw)

    def test_unpacker_shows_names_by_the_same_rule(self):
        inputs = texts()
        script = ("import sys; sys.path.insert(0, sys.argv[1]); import quendar_unpack as u; "
                  "sys.stdout.buffer.write(b'\\0'.join(u.printable_line(t).encode() "
                  "for t in sys.stdin.buffer.read().split(b'\\0')))")
        done = subprocess.run([ansible_python(), "-c", script, os.path.join(ANSIBLE, "library")],
                              input=b"\0".join(inputs), capture_output=True, check=True)
        shown = done.stdout.split(b"\0")
        self.assertEqual(shown, [quendar_text.printable_line(t).encode() for t in inputs])


# Welbrin as three hosts answer it: w1 fails; w2 ends well but its "no data"
# line returns the cursor, climbs to w1's row, erases it, prints w1 as "ok",
# sets the window title and adds a C1 CSI and a byte that is not UTF-8; w3
# runs well.
FAKE_WELBRIN = r"""#!/bin/sh
case "$1" in
fail) echo "invalid collection time" >&2; exit 1 ;;
forge) printf '9 tasks done\n1 of 9 tasks found no data: perf\r\033[1A\033[2K"RUN","w1","welbrin","fail","ok","","2.0",""\033]0;owned\007\302\233\377 "x"\nlast\n' ;;
*) echo "9 tasks done" ;;
esac
"""
FORGED_DETAIL = (b'1 of 9 tasks found no data: perf\r\x1b[1A\x1b[2K"RUN","w1","welbrin","fail","ok","","2.0",""'
                 b'\x1b]0;owned\x07\xc2\x9b\xff "x"')

# Steps of two tuned hosts as Brevane's output gives their text: an
# attribute named like a formula, a line break, a quote, escapes.
TUNE_PLAY = r"""
- name: Steps as the hosts reported them
  hosts: tuned
  gather_facts: false
  tasks:
    - name: What the host's Brevane printed
      ansible.builtin.command:
        argv: [printf, "%b", "{{ said }}"]
      register: printed
      changed_when: false
    - name: The host's record
      ansible.builtin.set_fact:
        tune_steps: [{step: dry-run, status: "{{ status }}", detail: "{{ printed.stdout }}"}]
        tune_decision: "{{ decision }}"
        tune_state: unchanged
        tune_figures: {before: "", after: "", change_percent: ""}

- name: Summarise
  hosts: localhost
  gather_facts: false
  vars:
    results_root: "{{ quendar_results_dir }}"
    quendar_run: 20261213T120000Z
    tune_hosts_all: [t1, t2]
  tasks:
    - name: Summary
      ansible.builtin.include_tasks: "{{ tasks_dir }}/tune-summary.yml"
"""


def offences(path, line_end=b"\n"):
    """What of a file is not printable text: each line (ended by line_end)
    must be UTF-8 without a control character but tab."""
    with open(path, "rb") as handle:
        lines = handle.read().split(line_end)
    out = []
    for number, line in enumerate(lines, 1):
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            out.append("%s:%d: not UTF-8: %r" % (path, number, line))
            continue
        if any((ord(c) < 0x20 and c != "\t") or 0x7F <= ord(c) <= 0x9F for c in text):
            out.append("%s:%d: a control character: %r" % (path, number, text))
    return out


def rows(path):
    with open(path, newline="", encoding="utf-8") as handle:
        return list(csv.DictReader(handle))


class HostTextInThePlaybooksCsv(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the playbooks work as root on their hosts (here: local connections)")
        cls.dir = tempfile.mkdtemp(prefix="quendar-csv-test.")
        cls.results = os.path.join(cls.dir, "results")
        bindir = os.path.join(cls.dir, "bin")
        os.mkdir(bindir)
        with open(os.path.join(bindir, "welbrin"), "w") as handle:
            handle.write(FAKE_WELBRIN)
        os.chmod(os.path.join(bindir, "welbrin"), 0o755)
        python = ansible_python()
        fleet_report = os.environ.get("FLEET_REPORT", os.path.join(cls.dir, "no-fleet-report"))
        with open(os.path.join(cls.dir, "inventory.yml"), "w") as handle:
            handle.write(textwrap.dedent(f"""\
                all:
                  vars:
                    ansible_connection: local
                    ansible_python_interpreter: {python}
                    quendar_copy_dir: {bindir}
                    quendar_results_dir: {cls.results}
                    fleet_report_program: {fleet_report}
                  children:
                    welbrin:
                      vars: {{welbrin_timeout: 60}}
                      hosts:
                        w1: {{welbrin_args: [fail]}}
                        w2: {{welbrin_args: [forge]}}
                        w3: {{welbrin_args: [-t, "1"]}}
                    tuned:
                      hosts:
                        t1: {{status: would change, decision: left alone,
                              said: '=cmd|\\x27/C calc\\x27!A0, Power\\x1b[2J\\rProfile "x"\\nNext'}}
                        t2: {{status: failed, decision: failed, said: '\\x1b[1A\\x1b[2Kt1 ok\\xff'}}
                    local:
                      hosts:
                        localhost: {{}}
                """))
        with open(os.path.join(cls.dir, "ansible.cfg"), "w") as handle:
            handle.write(f"[defaults]\nforks = 10\nlocal_tmp = {cls.dir}/ansible-local\nretry_files_enabled = False\n")
        with open(os.path.join(cls.dir, "tune-summary.yml"), "w") as handle:
            handle.write(TUNE_PLAY)
        env = dict(os.environ, ANSIBLE_CONFIG=os.path.join(cls.dir, "ansible.cfg"),
                   ANSIBLE_HOME=os.path.join(cls.dir, "ansible-home"), ANSIBLE_NOCOLOR="1",
                   ANSIBLE_FILTER_PLUGINS=os.path.join(ANSIBLE, "filter_plugins"))
        cls.plays = {}
        pages = set()
        for name, playbook, extra in (("welbrin", os.path.join(ANSIBLE, "welbrin.yml"), []),
                                      ("tune", os.path.join(cls.dir, "tune-summary.yml"),
                                       ["-e", "tasks_dir=" + os.path.join(ANSIBLE, "tasks")])):
            done = subprocess.run(["ansible-playbook", "-i", os.path.join(cls.dir, "inventory.yml"), playbook] + extra,
                                  cwd=cls.dir, env=env, capture_output=True, text=True, errors="replace")
            cls.plays[name] = done
            # Each play's fleet page lands in the run's own directory.
            new = sorted(set(glob.glob(os.path.join(cls.results, "*", "fleet.csv"))) - pages)
            pages.update(new)
            if new:
                shutil.copyfile(new[0], os.path.join(cls.dir, "fleet-%s.csv" % name))
            with open(os.path.join(cls.dir, name + ".log"), "w") as handle:
                handle.write(done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        if not os.environ.get("FLEET_KEEP"):
            shutil.rmtree(cls.dir, ignore_errors=True)

    def log(self, name):
        return self.plays[name].stdout[-3000:]

    def test_summary_has_one_printable_row_per_host_and_nothing_forged(self):
        play = self.plays["welbrin"]
        self.assertNotEqual(play.returncode, 0, "w1 failed")
        self.assertIn("1 of 3 hosts failed (w1)", play.stdout, self.log("welbrin"))
        summary = os.path.join(self.results, "summary.csv")
        self.assertEqual(offences(summary), [])
        with open(summary, "rb") as handle:
            self.assertEqual(len(handle.read().split(b"\n")), 1 + 3 + 1, "a header, three rows, the last line end")
        got = {row["host"]: (row["status"], row["detail"]) for row in rows(summary)}
        self.assertEqual([row["options"] for row in rows(summary)], ["fail", "forge", "-t 1"],
                         "the operator's options as typed")
        self.assertEqual(len(rows(summary)), 3)
        self.assertEqual(got["w1"], ("failed", "exit status 1"))
        self.assertEqual(got["w2"], ("no data", quendar_text.printable_line(FORGED_DETAIL)))
        self.assertEqual(got["w3"], ("ok", ""))

    def test_fleet_report_reads_the_summary(self):
        if "FLEET_REPORT" not in os.environ:
            self.skipTest("FLEET_REPORT (the build's fleet-report) not given")
        fleet = os.path.join(self.dir, "fleet-welbrin.csv")
        self.assertEqual(offences(fleet, b"\r\n"), [], "fleet-report ends its lines with CRLF, as RFC 4180 has it")
        steps = {row["host"]: row["step welbrin"] for row in rows(fleet)}
        self.assertEqual(sorted(steps), ["w1", "w2", "w3"])
        self.assertEqual(steps["w1"], "failed: exit status 1")
        self.assertTrue(steps["w2"].startswith("no data: 1 of 9 tasks found no data: perf\\\\x0d"), steps["w2"])
        self.assertEqual(steps["w3"], "ok")

    def test_tune_files_have_one_printable_row_per_step_and_host(self):
        play = self.plays["tune"]
        self.assertIn("1 of 2 hosts failed (t2)", play.stdout, self.log("tune"))
        run = "20261213T120000Z"
        said = {"t1": "=cmd|'/C calc'!A0, Power\x1b[2J\rProfile \"x\"\nNext", "t2": "\x1b[1A\x1b[2Kt1 ok\udcff"}
        for suffix, column in (("", "detail"), ("-hosts", "detail")):
            path = os.path.join(self.results, "tune-%s%s.csv" % (run, suffix))
            with self.subTest(path):
                self.assertEqual(offences(path), [])
                table = rows(path)
                self.assertEqual([row["host"] for row in table], ["t1", "t2"])
                for row in table:
                    self.assertEqual(row[column], quendar_text.csv_cell(said[row["host"]])[1:-1].replace('""', '"'))
                self.assertTrue(table[0][column].startswith("'=cmd|"), "a formula is shown, never evaluated")
        if "FLEET_REPORT" in os.environ:
            decisions = {row["host"]: row["decision"] for row in rows(os.path.join(self.dir, "fleet-tune.csv"))}
            self.assertEqual(decisions, {"t1": "left alone", "t2": "failed"})


if __name__ == "__main__":
    unittest.main()
