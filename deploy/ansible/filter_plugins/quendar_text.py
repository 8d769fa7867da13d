# Host text on its way into what the playbooks write: the CSV files of the
# results directory and the messages of a run. A host's output, a BMC's
# answer or an attribute's name may hold carriage returns, escape sequences
# or bytes that are not UTF-8; shown raw they rewrite a terminal (erase the
# row before, print a forged one, set the window title) or split a CSV row.
#
#   quendar_printable_line  the suite's printable-text rule for one line
#                           (PrintableLine of include/PrintableText.h): C0
#                           controls (tab, CR and LF included) and DEL as
#                           \xNN, the C1 controls as \uNNNN, each byte that
#                           is not part of valid UTF-8 as \xNN, a backslash
#                           doubled; every other character kept
#   quendar_csv_cell        that line as one RFC 4180 cell, always quoted,
#                           with a leading ' when a spreadsheet would take
#                           it for a formula (= + - @ first), as fleet-report
#                           writes its cells (deploy/fleet-report/CsvText.cpp);
#                           quendar_csv_cell(false) leaves out that guard,
#                           for the operator's own words (a tool's options
#                           start with -), never for a host's text
#   quendar_csv_row         a list of fields as one such row (no line end)

import os
import re
import sys

# The rule itself is shared with the unpacker, as a module utility.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "module_utils"))
from quendar_printable import printable_line  # noqa: E402

# strtod's whole decimal form: such a cell is a number, never a formula.
_PLAIN_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def _plain_number(text):
    return 0 < len(text) <= 40 and _PLAIN_NUMBER.fullmatch(text) is not None


def csv_cell(value, formula_guard=True):
    text = printable_line(value)
    formula = text[:1] in ("=", "+", "-", "@") and not _plain_number(text)
    guard = "'" if formula and formula_guard else ""
    return '"' + guard + text.replace('"', '""') + '"'


def csv_row(fields):
    return ",".join(csv_cell(field) for field in fields)


class FilterModule:
    def filters(self):
        return {
            "quendar_printable_line": printable_line,
            "quendar_csv_cell": csv_cell,
            "quendar_csv_row": csv_row,
        }
