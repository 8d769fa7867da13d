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

import re

# strtod's whole decimal form: such a cell is a number, never a formula.
_PLAIN_NUMBER = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
_SEQUENCE_LENGTH = {0xC: 2, 0xD: 2, 0xE: 3, 0xF: 4}


def _as_bytes(value):
    """The bytes a host sent. Ansible keeps a byte that was not UTF-8 as a
    lone surrogate U+DC80..U+DCFF; it becomes that byte again."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    text = "" if value is None else str(value)
    out = bytearray()
    for char in text:
        code = ord(char)
        if 0xDC80 <= code <= 0xDCFF:
            out.append(code - 0xDC00)
        else:
            out.extend(str.encode(char, "utf-8", "surrogatepass"))
    return bytes(out)


def printable_line(value):
    data = _as_bytes(value)
    out = []
    at = 0
    while at < len(data):
        # A sequence is taken whole or not at all: overlong forms,
        # surrogates, values past U+10FFFF and cut sequences do not decode.
        length = _SEQUENCE_LENGTH.get(data[at] >> 4, 1)
        try:
            char = data[at:at + length].decode("utf-8")
        except UnicodeDecodeError:
            out.append("\\x%02x" % data[at])
            at += 1
            continue
        code = ord(char)
        if char == "\\":
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02x" % code)
        elif 0x80 <= code <= 0x9F:
            out.append("\\u%04x" % code)
        else:
            out.append(char)
        at += length
    return "".join(out)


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
