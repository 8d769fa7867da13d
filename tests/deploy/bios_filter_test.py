#!/usr/bin/env python3
"""The playbooks' reading of BIOS exports (deploy/ansible/filter_plugins/
quendar_bios.py): what tune.yml compares after a change's restart to find
every attribute that changed, and after a roll-back to find what was not
put back. Exports as brevane --export writes them, attributes a BMC's
export could not carry, values with colons, line ends of another system.

    bios_filter_test.py
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("QUENDAR_SOURCE_DIR", os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "deploy", "ansible", "filter_plugins"))
import quendar_bios  # noqa: E402

EXPORT = """# BIOS attributes of web483 (BMC 10.0.0.42), exported 2026-12-14 07:23:33 +0000
# BIOS version: P79 v1.45 (12/06/2017)
# Not exported (the value cannot be written here exactly): AdminPhone, Banner
BootMode : Uefi
BootOrder : Pci:1:0, Hdd:0
PowerProfile : MaxPerf
ProcTurboMode : Enabled
"""


def export(settings, hidden=()):
    lines = ["# exported by a test"]
    if hidden:
        lines.append("# Not exported (the value cannot be written here exactly): " + ", ".join(hidden))
    lines += ["%s : %s" % item for item in settings.items()]
    return quendar_bios.bios_export("\n".join(lines) + "\n")


class ReadsAnExport(unittest.TestCase):
    def test_settings_and_what_was_left_out(self):
        cases = [
            ("as brevane writes it", EXPORT,
             {"BootMode": "Uefi", "BootOrder": "Pci:1:0, Hdd:0", "PowerProfile": "MaxPerf",
              "ProcTurboMode": "Enabled"}, ["AdminPhone", "Banner"]),
            ("CRLF line ends and spaces", "  Smt :  Enabled \r\nNuma:Off\r\n", {"Smt": "Enabled", "Numa": "Off"}, []),
            ("comments and blank lines only", "# nothing\n\n", {}, []),
            ("a line that is no setting is skipped", "<script>\nSmt : On\n", {"Smt": "On"}, []),
            ("nothing at all", None, {}, []),
        ]
        for what, text, settings, hidden in cases:
            with self.subTest(what):
                got = quendar_bios.bios_export(text)
                self.assertEqual(got, {"settings": settings, "not_exported": hidden})


class ComparesTwoExports(unittest.TestCase):
    def test_every_attribute_that_changed(self):
        NE, AB = quendar_bios.NOT_EXPORTED, quendar_bios.ABSENT
        cases = [
            ("nothing changed", export({"A": "1", "B": "2"}), export({"B": "2", "A": "1"}), [], []),
            ("a value changed", export({"A": "1", "B": "2"}), export({"A": "1", "B": "3"}),
             [("B", "2", "3")], []),
            ("an attribute the export before could not carry now has a value",
             export({"A": "1"}, ["Phone"]), export({"A": "1", "Phone": "555"}), [("Phone", NE, "555")], []),
            ("a value the export after cannot carry", export({"A": "1", "Phone": "555"}), export({"A": "1"}, ["Phone"]),
             [("Phone", "555", NE)], []),
            ("an attribute gone", export({"A": "1", "B": "2"}), export({"A": "1"}), [("B", "2", AB)], []),
            ("an attribute new", export({"A": "1"}), export({"A": "1", "C": "x"}), [("C", AB, "x")], []),
            ("left out on both sides: nobody can tell", export({"A": "1"}, ["Phone"]), export({"A": "2"}, ["Phone"]),
             [("A", "1", "2")], ["Phone"]),
            ("in name order", export({"Z": "1", "B": "1", "M": "1"}), export({"Z": "2", "B": "2", "M": "2"}),
             [("B", "1", "2"), ("M", "1", "2"), ("Z", "1", "2")], []),
        ]
        for what, before, after, changed, uncompared in cases:
            with self.subTest(what):
                got = quendar_bios.bios_changes(before, after)
                self.assertEqual([(c["attribute"], c["before"], c["after"]) for c in got["changed"]], changed)
                self.assertEqual(got["not_compared"], uncompared)


if __name__ == "__main__":
    unittest.main()
