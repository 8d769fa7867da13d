#!/usr/bin/env python3
"""How the documents' commands are found and judged: the blocks that hold
them, the commands and their expected status and output, the programs a
command runs, and the links and headings a document leads to."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_blocks  # noqa: E402
import doc_commands  # noqa: E402


def commands_of(text):
    found = []
    for block in doc_blocks.blocks("doc.md", text):
        found += doc_blocks.commands(block)
    return found


class BlocksTest(unittest.TestCase):
    def test_refused_documents(self):
        cases = [
            ("an untagged fence", "Text\n\n```\nostrum -h\n```\n", "doc.md:3: a fenced block without a tag"),
            ("an indented code block", "Text\n\n    ostrum -h\n", "doc.md:3: an indented code block"),
            ("an indented block after a list", "- item\n\nText\n\n    ostrum -h\n", "doc.md:5: an indented code block"),
            ("a fence that never ends", "```sh\nostrum -h\n", "doc.md:1: the fenced block never ends"),
            ("a command in a text block", "```text\n$ ostrum -h\n```\n", "doc.md:2: a command in a block tagged text"),
            ("output before a command", "```console\nsomething\n$ ostrum -h\n```\n",
             "doc.md:2: output before the first command"),
            ("an open quote", "```sh\necho 'never closed\n```\n", "doc.md:2: the command never ends"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with self.assertRaises(doc_blocks.DocumentError) as caught:
                    commands_of(text)
                self.assertIn(message, str(caught.exception))

    def test_accepted_layouts(self):
        cases = [
            ("a list item's continuation", "- item\n  more of it\n\n  and a paragraph\n", []),
            ("a nested list", "1. step\n\n   - detail\n     more\n", []),
            ("a fence inside a list item", "- item:\n  ```sh\n  ostrum -h\n  ```\n", ["ostrum -h"]),
            ("a tagged block that is no command", "```json\n{\"a\": 1}\n```\n", []),
            ("a long fence around a short one", "````text\n```\nx\n```\n````\n", []),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                self.assertEqual([c.text for c in commands_of(text)], expected)


class CommandsTest(unittest.TestCase):
    def test_console_block(self):
        found = commands_of("```console\n"
                            "$ ostrum -m bandwidth \\\n"
                            "> -t 2 | ostrum-decode\n"
                            "L1 Cache BW : 1.00\n"
                            "...\n"
                            "\n"
                            "$ brevane -A X -V Y\n"
                            "ERROR : refused   (status 1)\n"
                            "$ brevane -v\n"
                            "```\n")
        self.assertEqual([(c.line, c.text, c.status, c.output) for c in found], [
            (2, "ostrum -m bandwidth \\\n-t 2 | ostrum-decode", 0, ["L1 Cache BW : 1.00", "..."]),
            (7, "brevane -A X -V Y", 1, ["ERROR : refused"]),
            (9, "brevane -v", 0, []),
        ])

    def test_sh_block(self):
        found = commands_of("```sh\n"
                            "# a comment of its own\n"
                            "ostrum -h                 # every option\n"
                            "for n in 1 2; do\n"
                            "    welbrin -t 1 -k run$n\n"
                            "done\n"
                            "brevane -c a -t b   # one action a run (status 1)\n"
                            "echo '(status 4)'\n"
                            "```\n")
        self.assertEqual([(c.line, c.text, c.status) for c in found], [
            (3, "ostrum -h                 # every option", 0),
            (4, "for n in 1 2; do\n    welbrin -t 1 -k run$n\ndone", 0),
            (7, "brevane -c a -t b   # one action a run (status 1)", 1),
            (8, "echo '(status 4)'", 0),
        ])


class OutputTest(unittest.TestCase):
    def test_shown_lines_against_printed(self):
        printed = [" 2026-12-14 10:18:52 | INFO  : Brevane init...",
                   "L1 Cache  BW :       585937.50   |   439453.12   |1452636.72 MB/s",
                   "L2 Cache  BW :       87890.62    |   65917.97    |217895.51 MB/s",
                   "Print info is saved to /tmp/x/perf_results/2026_first/perf_info.txt"]
        cases = [
            ("every line, blanks collapsed", ["L1 Cache BW : 585937.50 | 439453.12 |1452636.72 MB/s"], None),
            ("part of a line", ["INFO : Brevane init..."], None),
            ("any text for ...", ["L2 Cache BW : 87890.62 | 65917.97 |21789... MB/s",
                                  "Print info is saved to .../perf_results/..._first/perf_info.txt"], None),
            ("lines left out", ["...", "Print info is saved to ..."], None),
            ("a figure that differs", ["L1 Cache BW : 585937.51 | ..."], "L1 Cache BW : 585937.51 | ..."),
            ("lines out of order", ["L2 Cache BW : ...", "L1 Cache BW : ..."], "L1 Cache BW : ..."),
            ("a line printed once, shown twice", ["L2 Cache BW : ...", "L2 Cache BW : ..."], "L2 Cache BW : ..."),
            ("blanks inside a word count", ["L1 CacheBW"], "L1 CacheBW"),
        ]
        for name, shown, missing in cases:
            with self.subTest(name):
                self.assertEqual(doc_blocks.unmatched(shown, printed), missing)


class ProgramsTest(unittest.TestCase):
    def test_programs_of_a_command(self):
        cases = [
            ("ostrum -m bandwidth -t 2 -i 1 | ostrum-decode", ["ostrum", "ostrum-decode"]),
            ("brevane -h ; brevane -v", ["brevane", "brevane"]),
            ("dpkg -i x.deb && man welbrin", ["dpkg", "man"]),
            ("QUENDAR_SYSROOT=$PWD/m QUENDAR_PMU_SIM=<(echo '* * 1') \\\n  ostrum -t 1 >/dev/null 2>&1",
             ["echo", "ostrum"]),
            ("for n in 1 2 3; do\n    welbrin -t 1 -k before\ndone", ["welbrin"]),
            ("bmc=$(mktemp -d); cert=$(grep X: build/host/CMakeCache.txt | cut -d= -f2)", ["mktemp", "grep", "cut"]),
            ("jq '.figures[] | select(.a == \"b\")' x.json", ["jq"]),
            ("ostrum -e sh -c 'make; rm -rf /tmp/x'", ["ostrum"]),
            ("echo 'unbalanced", None),
        ]
        for text, expected in cases:
            with self.subTest(text):
                self.assertEqual(doc_blocks.programs(text), expected)


class LinksTest(unittest.TestCase):
    def test_anchors(self):
        text = ("# Ostrum\n## Data files: `perf_info.json`, `perf_info.csv`\n## Runs side by side: `ostrum-report --compare`\n"
                "### Trusting the BMC's certificate\n## Tests\n## Tests\n```sh\n# not a heading\n```\n")
        self.assertEqual(doc_commands.anchors(text), {
            "ostrum", "data-files-perf_infojson-perf_infocsv", "runs-side-by-side-ostrum-report---compare",
            "trusting-the-bmcs-certificate", "tests", "tests-1"})

    def test_broken_links(self):
        with tempfile.TemporaryDirectory() as top:
            os.mkdir(os.path.join(top, "doc"))
            with open(os.path.join(top, "doc", "guide.md"), "w") as f:
                f.write("# Guide\n## Reading a change\n")
            with open(os.path.join(top, "doc", "page.png"), "w") as f:
                f.write("")
            with open(os.path.join(top, "README.md"), "w") as f:
                f.write("[a](doc/guide.md) [b](doc/guide.md#reading-a-change) ![c](doc/page.png)\n"
                        "[d](https://example.org/x) [e](#here)\n# Here\n"
                        "[f](guide.md) [g](doc/guide.md#reading-the-change) [h](doc/gone.png)\n"
                        "```text\n[i](inside/a/block.md)\n```\n")
            self.assertEqual(doc_commands.broken_links(top, "README.md"), [
                "README.md: the link guide.md leads to no file",
                "README.md: the link doc/guide.md#reading-the-change leads to no heading of doc/guide.md",
                "README.md: the link doc/gone.png leads to no file",
            ])


if __name__ == "__main__":
    unittest.main()
