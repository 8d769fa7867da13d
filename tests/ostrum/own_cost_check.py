#!/usr/bin/env python3
"""Runs Ostrum once and holds the own cost its data files record against what
the kernel says the process used.

  own_cost_check.py RUNDIR PROGRAM ARGS...

PROGRAM runs in RUNDIR (the environment as given) and is reaped here with
wait4, so its own CPU time (getrusage of the ended process) is known. Then
every period of perf_info.json and every line of perf_info_periods.jsonl
holds "own_cost" with its five figures, none negative, the counters read
being those the period's reports list (every event on every CPU of its list,
per thread for a measured process), the periods' CPU time together within
what the process used; "own_cost_summary" agrees with the periods. Prints one
line per problem and exits 1 when there is any; never judges a duration.
"""

import glob
import json
import math
import os
import sys

PERIOD_KEYS = ["cpu_user_s", "cpu_system_s", "cpu_percent_of_one_cpu", "counters_read", "read_s"]
SUMMARY_KEYS = ["periods", "cpu_percent_of_one_cpu_mean", "cpu_percent_of_one_cpu_max",
                "counters_read_per_period", "read_s_per_period_mean"]
# JSON numbers are written with full double precision; a sum of differences
# of the same clock may still round in its last places.
SLACK = 1e-6


def run(rundir, argv):
    with open(os.path.join(rundir, "stdout"), "wb") as out, open(os.path.join(rundir, "stderr"), "wb") as err:
        pid = os.fork()
        if pid == 0:
            os.chdir(rundir)
            os.dup2(out.fileno(), 1)
            os.dup2(err.fileno(), 2)
            try:
                os.execvp(argv[0], argv)
            finally:
                os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def cpu_count(text):
    """CPUs of a report's CPU list ("0-3,8"); "-1" is one counter on any CPU."""
    if text.strip() == "-1":
        return 1
    count = 0
    for part in text.split(","):
        first, _, last = part.partition("-")
        count += int(last or first) - int(first) + 1
    return count


def expected_counters(period, threads):
    return sum(len(report["events"]) * cpu_count(report["cpu_list"]) * threads for report in period["reports"])


def check(rundir, used, threads, problems):
    found = glob.glob(os.path.join(rundir, "perf_results", "*", "perf_info.json"))
    if len(found) != 1:
        problems.append("no perf_info.json in %s" % rundir)
        return
    doc = json.load(open(found[0]))
    lines = [json.loads(line) for line in open(os.path.join(os.path.dirname(found[0]), "perf_info_periods.jsonl"))]
    periods = doc["periods"]
    if not periods:
        problems.append("no periods recorded")
    if [p.get("own_cost") for p in lines] != [p.get("own_cost") for p in periods]:
        problems.append("the periods file and the document disagree on the own cost")
    if doc["average"] is not None and "own_cost" in doc["average"]:
        problems.append("the average has an own cost; it is no period")
    total = 0.0
    for period in periods:
        cost = period.get("own_cost")
        where = "period %s" % period.get("period")
        if not isinstance(cost, dict) or sorted(cost) != sorted(PERIOD_KEYS):
            problems.append("%s: own_cost is %r, expected the keys %s" % (where, cost, PERIOD_KEYS))
            continue
        for key in PERIOD_KEYS:
            value = cost[key]
            if not isinstance(value, (int, float)) or isinstance(value, bool) or value < 0 or math.isnan(value):
                problems.append("%s: %s is %r" % (where, key, value))
        if not isinstance(cost["counters_read"], int):
            problems.append("%s: counters_read %r is not a whole number" % (where, cost["counters_read"]))
        counted = expected_counters(period, threads)
        if cost["counters_read"] != counted:
            problems.append("%s: %s counters read, the reports list %d" % (where, cost["counters_read"], counted))
        total += cost["cpu_user_s"] + cost["cpu_system_s"]
    if total > used + SLACK:
        problems.append("the periods' own CPU time %.6f s exceeds the %.6f s the process used" % (total, used))

    summary = doc.get("own_cost_summary")
    if not isinstance(summary, dict) or sorted(summary) != sorted(SUMMARY_KEYS):
        problems.append("own_cost_summary is %r, expected the keys %s" % (summary, SUMMARY_KEYS))
        return
    costs = [p["own_cost"] for p in periods if isinstance(p.get("own_cost"), dict)]
    if summary["periods"] != len(periods) or not costs:
        problems.append("own_cost_summary counts %r periods, the document holds %d" % (summary["periods"],
                                                                                     len(periods)))
        return
    percents = [c["cpu_percent_of_one_cpu"] for c in costs]
    wanted = {
        "cpu_percent_of_one_cpu_mean": sum(percents) / len(percents),
        "cpu_percent_of_one_cpu_max": max(percents),
        "counters_read_per_period": round(sum(c["counters_read"] for c in costs) / len(costs)),
        "read_s_per_period_mean": sum(c["read_s"] for c in costs) / len(costs),
    }
    for key, value in wanted.items():
        if not math.isclose(summary[key], value, rel_tol=1e-9, abs_tol=1e-12):
            problems.append("own_cost_summary %s is %r, the periods give %r" % (key, summary[key], value))


def main():
    threads = 1
    args = sys.argv[1:]
    if args and args[0].startswith("--threads="):
        threads = int(args[0].split("=", 1)[1])
        args = args[1:]
    rundir, argv = args[0], args[1:]
    status, used = run(rundir, argv)
    problems = []
    if status != 0:
        problems.append("status %d: %s" % (status, open(os.path.join(rundir, "stderr")).read()[:400]))
    else:
        check(rundir, used, threads, problems)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
