#!/usr/bin/env python3
"""Asks a running Prometheus what a dashboard and a rules file would show.

    promql_check.py --url http://127.0.0.1:PORT dashboard FILE
        Every query of the Grafana dashboard FILE, with its variables set as
        Grafana sets them (each value a variable's own query offers, in the
        order the variables are listed, so a later one sees the earlier
        ones), must return data for at least one choice of the variables.

    promql_check.py --url URL rules [--record NAME...]
        Every rule Prometheus loaded must be healthy, and every recording
        rule's query must return data; so must each recorded NAME.

    promql_check.py --url URL alerts STATE:ALERT:LABEL=VALUE[,LABEL=VALUE]...
        Each alert must stand in that state (pending or firing) with those
        labels; and no alert of the rules may stand for any other series.

    promql_check.py --url URL wait EXPR [SECONDS]
        Waits until EXPR returns data (default 60 s).

One line per check, "ok:" or "FAIL:"; the status is 1 when a check failed.
"""

import argparse
import json
import re
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

# Grafana's own variables, as a panel of an hour's range would see them.
BUILTINS = {
    "__interval": "15s",
    "__rate_interval": "1m",
    "__range": "1h",
    "__range_s": "3600",
}


class Checks:
    def __init__(self):
        self.failed = 0

    def ok(self, text):
        print("ok: " + text)

    def fail(self, text):
        print("FAIL: " + text)
        self.failed += 1


def api(url, path, params=None):
    query = urllib.parse.urlencode(params or {}, doseq=True)
    full = url.rstrip("/") + path + ("?" + query if query else "")
    try:
        with urllib.request.urlopen(full, timeout=20) as answer:
            body = json.load(answer)
    except urllib.error.HTTPError as error:
        detail = error.read().decode("utf-8", "replace")[:300]
        raise RuntimeError("%s: HTTP %d: %s" % (path, error.code, detail)) from None
    if body.get("status") != "success":
        raise RuntimeError("%s: %s" % (path, body.get("error", body)))
    return body["data"]


def instant(url, expr):
    data = api(url, "/api/v1/query", {"query": expr})
    if data["resultType"] in ("vector", "matrix"):
        return data["result"]
    return [data["result"]]


# --- dashboards


def panels_of(dashboard):
    """Every panel, also those inside rows (collapsed rows keep theirs)."""
    for panel in dashboard.get("panels", []):
        yield panel
        for inner in panel.get("panels", []):
            yield inner


def queries_of(dashboard):
    for panel in panels_of(dashboard):
        for target in panel.get("targets", []):
            if target.get("expr"):
                yield panel.get("title", "?"), target.get("refId", "?"), target["expr"]


def substitute(text, values):
    def one(match):
        name = match.group(1) or match.group(2) or match.group(3)
        if name in values:
            return values[name]
        if name in BUILTINS:
            return BUILTINS[name]
        raise KeyError(name)

    return re.sub(r"\$\{(\w+)\}|\[\[(\w+)\]\]|\$(\w+)", one, text)


def variable_values(url, query):
    """What a variable's query offers: label_values(label) or
    label_values(selector, label)."""
    match = re.fullmatch(r"\s*label_values\(\s*(?:(.+?)\s*,\s*)?(\w+)\s*\)\s*", query)
    if not match:
        raise ValueError("variable query %r: only label_values(...) is understood here" % query)
    selector, label = match.group(1), match.group(2)
    if selector is None:
        return sorted(api(url, "/api/v1/label/%s/values" % label))
    series = api(url, "/api/v1/series", {"match[]": selector, "start": time.time() - 3600})
    return sorted({s[label] for s in series if label in s})


def variable_choices(url, dashboard):
    """Every choice of the query variables, in their order."""
    variables = [v for v in dashboard.get("templating", {}).get("list", []) if v.get("type") == "query"]

    def extend(index, chosen):
        if index == len(variables):
            yield dict(chosen)
            return
        variable = variables[index]
        query = variable.get("query")
        if isinstance(query, dict):
            query = query.get("query", "")
        values = variable_values(url, substitute(query, chosen))
        for value in values:
            chosen[variable["name"]] = value
            yield from extend(index + 1, chosen)
        del chosen[variable["name"]]

    return list(extend(0, {}))


def check_dashboard(url, path, checks):
    with open(path, encoding="utf-8") as handle:
        dashboard = json.load(handle)
    fixed = {}
    for variable in dashboard.get("templating", {}).get("list", []):
        if variable.get("type") == "datasource":
            fixed[variable["name"]] = "prometheus"
    choices = variable_choices(url, dashboard)
    if not choices:
        checks.fail("%s: its variables offer no value at all" % path)
        return
    checks.ok("%s: %d choices of its variables (%s)" % (path, len(choices),
              "; ".join(",".join("%s=%s" % kv for kv in sorted(c.items())) for c in choices)))
    count = 0
    for title, ref, expr in queries_of(dashboard):
        count += 1
        found = None
        errors = []
        for choice in choices:
            try:
                text = substitute(expr, dict(fixed, **choice))
            except KeyError as error:
                errors.append("unknown variable $%s" % error.args[0])
                break
            try:
                if instant(url, text):
                    found = choice
                    break
            except RuntimeError as error:
                errors.append(str(error))
                break
        where = "panel %r query %s" % (title, ref)
        if found is not None:
            checks.ok("%s returns data (%s)" % (where, ",".join("%s=%s" % kv for kv in sorted(found.items()))))
        else:
            checks.fail("%s returns no data for any choice: %s%s" % (where, expr, (": " + errors[0]) if errors else ""))
    if count == 0:
        checks.fail("%s holds no query" % path)


# --- rules and alerts


def loaded_rules(url):
    for group in api(url, "/api/v1/rules")["groups"]:
        for rule in group["rules"]:
            yield group["name"], rule


def check_rules(url, records, checks):
    count = 0
    for group, rule in loaded_rules(url):
        count += 1
        name = rule["name"]
        labels = rule.get("labels") or {}
        shown = "%s/%s%s" % (group, name, json.dumps(labels, sort_keys=True) if labels else "")
        if rule.get("health") != "ok":
            checks.fail("%s: health %s: %s" % (shown, rule.get("health"), rule.get("lastError", "")))
            continue
        if rule["type"] == "recording":
            if instant(url, rule["query"]):
                checks.ok("%s: its query returns data" % shown)
            else:
                checks.fail("%s: its query returns no data: %s" % (shown, rule["query"]))
        else:
            checks.ok("%s: healthy" % shown)
    if count == 0:
        checks.fail("Prometheus loaded no rule")
    for record in records:
        if instant(url, record):
            checks.ok("%s is recorded" % record)
        else:
            checks.fail("%s is not recorded" % record)


def parse_expectation(text):
    state, _, rest = text.partition(":")
    alert, _, labels = rest.partition(":")
    wanted = dict(pair.split("=", 1) for pair in labels.split(",") if pair)
    if state not in ("pending", "firing") or not alert:
        raise ValueError("expected STATE:ALERT:LABEL=VALUE,..., STATE pending or firing: %r" % text)
    return state, alert, wanted


def check_alerts(url, expectations, checks):
    standing = api(url, "/api/v1/alerts")["alerts"]
    matched = set()
    for state, alert, wanted in expectations:
        hits = [i for i, a in enumerate(standing)
                if a["labels"].get("alertname") == alert
                and all(a["labels"].get(k) == v for k, v in wanted.items())]
        shown = "%s %s" % (alert, ",".join("%s=%s" % kv for kv in sorted(wanted.items())))
        if not hits:
            checks.fail("%s is not %s: standing are %s" % (shown, state, json.dumps([a["labels"] for a in standing])))
            continue
        matched.update(hits)
        states = {standing[i]["state"] for i in hits}
        if states == {state}:
            checks.ok("%s is %s" % (shown, state))
        else:
            checks.fail("%s is %s, not %s" % (shown, ",".join(sorted(states)), state))
    ours = {alert for _, alert, _ in expectations}
    for i, a in enumerate(standing):
        if i not in matched and a["labels"].get("alertname") in ours:
            checks.fail("an alert no fixture host should raise: %s" % json.dumps(a["labels"], sort_keys=True))


def wait_for(url, expr, seconds, checks):
    deadline = time.monotonic() + seconds
    while True:
        try:
            if instant(url, expr):
                checks.ok("%s returns data" % expr)
                return
        except (RuntimeError, urllib.error.URLError):
            pass
        if time.monotonic() > deadline:
            checks.fail("%s returned no data within %d s" % (expr, seconds))
            return
        time.sleep(0.5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--url", required=True)
    sub = parser.add_subparsers(dest="what", required=True)
    dashboard = sub.add_parser("dashboard")
    dashboard.add_argument("file")
    rules = sub.add_parser("rules")
    rules.add_argument("--record", action="append", default=[])
    alerts = sub.add_parser("alerts")
    alerts.add_argument("expected", nargs="+")
    wait = sub.add_parser("wait")
    wait.add_argument("expr")
    wait.add_argument("seconds", nargs="?", type=int, default=60)
    args = parser.parse_args()

    checks = Checks()
    try:
        if args.what == "dashboard":
            check_dashboard(args.url, args.file, checks)
        elif args.what == "rules":
            check_rules(args.url, args.record, checks)
        elif args.what == "alerts":
            check_alerts(args.url, [parse_expectation(e) for e in args.expected], checks)
        else:
            wait_for(args.url, args.expr, args.seconds, checks)
    except (RuntimeError, ValueError, OSError, urllib.error.URLError) as error:
        checks.fail(str(error))
    sys.exit(1 if checks.failed else 0)


if __name__ == "__main__":
    main()
