#!/usr/bin/env python3
"""Writes the simulated-PMU rule files the report comparison runs over.

usage: rates.py <dir>

Each file gives every core event code of the families the processor models
use (0x00xx, 0x10xx, 0x1fxx, 0x20xx, 0x2axx, 0x50xx, 0x60xx, 0x70xx) and the
uncore event configs a rate drawn from a seeded generator, so the same files
come out on every run. The sets differ in how many rates are zero (divisions
by zero and 0/0 in the formulas), in magnitudes (differences that go below
zero) and in multiplexing (running shares below 1).
"""
import os
import random
import sys

FAMILIES = [0x0000, 0x1000, 0x1F00, 0x2000, 0x2A00, 0x5000, 0x6000, 0x7000]

# name: (seed, share of zero rates, largest power of ten, multiplexed share)
SETS = {
    "dense": (1, 0.0, 9, 0.0),
    "wide": (2, 0.0, 10, 0.0),
    "some-zero": (3, 0.3, 9, 0.0),
    "mostly-zero": (4, 0.7, 8, 0.0),
    "multiplexed": (5, 0.1, 9, 0.5),
    "small": (6, 0.2, 3, 0.0),
}


def rule_lines(seed, zeros, power, multiplexed):
    rng = random.Random(seed)
    lines = []

    def rate():
        if rng.random() < zeros:
            return "0"
        return str(rng.randint(1, 999) * 10 ** rng.randint(0, power))

    def running():
        if rng.random() < multiplexed:
            return " running=%.2f" % rng.choice([0.25, 0.5, 0.75])
        return ""

    for family in FAMILIES:
        for low in range(0x100):
            lines.append("4 0x%04x %s%s" % (family + low, rate(), running()))
    for config in range(0x10):
        lines.append("* 0x%02x %s" % (config, rate()))
    lines.append("* * 0")
    return lines


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, params in SETS.items():
        with open(os.path.join(out, name + ".sim"), "w") as f:
            f.write("\n".join(rule_lines(*params)) + "\n")
    with open(os.path.join(out, "zero.sim"), "w") as f:
        f.write("* * 0\n")


if __name__ == "__main__":
    main()
