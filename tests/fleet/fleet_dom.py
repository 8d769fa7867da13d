"""Checks fleet.html as Chromium built it (--dump-dom): the hosts' rows, the
outlier mark, the drift, and nothing that runs or loads from elsewhere.

    fleet_dom.py DOM.html OUTLIER_HOST [EXPECT.json]

EXPECT.json, when given, is {"decisions": {host: decision}, "drift":
{host: [attribute...]}, "drift_end": {host: {attribute: value at the
run's end}}, "reasons": {host: reason-prefix}, "intervals": {host:
interval}, "changes": {host: {attribute: asked or not}}, "steps": {host:
{step: status-prefix}}, "outliers": {host: [figure...]}} checked against
the page (the outliers: at least those figures of the host marked, in any
phase).
"""
import json
import sys
from html.parser import HTMLParser


class Dom(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags = set()
        self.rows = []  # (table class, host, [(attrs, text)])
        self.table = None
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        if tag == "table":
            self.table = a.get("class", "") + ("/" + a["data-phase"] if "data-phase" in a else "")
        elif tag == "tr" and "data-host" in a:
            self.row = (self.table, a["data-host"], [])
            self.rows.append(self.row)
        elif tag == "td" and self.row is not None:
            self.cell = [a, ""]
            self.row[2].append(self.cell)
        for name, value in attrs:
            assert not name.startswith("on"), f"an event handler: {name}"
            if name in ("src", "href"):
                raise AssertionError(f"{tag} loads {value}")

    def handle_endtag(self, tag):
        if tag == "tr":
            self.row = None
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def main():
    dom = Dom()
    dom.feed(open(sys.argv[1], encoding="utf-8").read())
    outlier_host = sys.argv[2]
    assert not dom.tags & {"script", "object", "iframe", "embed", "img", "link"}, dom.tags
    hosts = {host for table, host, _ in dom.rows if table == "hosts"}
    assert outlier_host in hosts, hosts
    marked = [
        (table, host, cell[0].get("data-figure"))
        for table, host, cells in dom.rows
        for cell in cells
        if "outlier" in cell[0].get("class", "").split()
    ]
    assert any(host == outlier_host and figure == "IPC" for _, host, figure in marked), marked
    if len(sys.argv) > 3:
        expect = json.load(open(sys.argv[3]))
        decisions = {host: cells[0][1] for table, host, cells in dom.rows if table == "hosts"}
        for host, decision in expect.get("decisions", {}).items():
            assert decisions.get(host) == decision, (host, decisions.get(host), decision)
        drift = {}
        for table, host, cells in dom.rows:
            if table == "drift" and cells and "attribute" in cells[0][0].get("class", ""):
                drift.setdefault(host, []).append(cells[0][1])
        for host, attributes in expect.get("drift", {}).items():
            assert sorted(drift.get(host, [])) == sorted(attributes), (host, drift.get(host), attributes)
        ends = {}
        for table, host, cells in dom.rows:
            if table == "drift" and cells and "attribute" in cells[0][0].get("class", ""):
                end = [cell[1] for cell in cells if "end" in cell[0].get("class", "").split()]
                ends.setdefault(host, {})[cells[0][1]] = end[0] if end else None
        for host, values in expect.get("drift_end", {}).items():
            for attribute, value in values.items():
                got = ends.get(host, {}).get(attribute)
                assert got == value, (host, attribute, got, value)
        by_class = {}
        for table, host, cells in dom.rows:
            if table == "hosts":
                by_class[host] = {cls: cell[1] for cell in cells for cls in cell[0].get("class", "").split()}
        for host, prefix in expect.get("reasons", {}).items():
            got = by_class.get(host, {}).get("reason", "")
            assert got.startswith(prefix), (host, got, prefix)
        for host, interval in expect.get("intervals", {}).items():
            got = by_class.get(host, {}).get("interval", "")
            assert got == interval, (host, got, interval)
        changes = {}
        for table, host, cells in dom.rows:
            if table == "changes":
                changes.setdefault(host, {})[cells[0][1]] = cells[-1][1]
        for host, kinds in expect.get("changes", {}).items():
            assert changes.get(host) == kinds, (host, changes.get(host), kinds)
        steps = {}
        for table, host, cells in dom.rows:
            if table == "steps":
                steps[host] = {cell[0].get("data-step"): cell[1] for cell in cells}
        for host, wanted in expect.get("steps", {}).items():
            for step, prefix in wanted.items():
                got = steps.get(host, {}).get(step, "")
                assert got.startswith(prefix), (host, step, got, prefix)
        for host, figures in expect.get("outliers", {}).items():
            got = {f for _, h, f in marked if h == host}
            assert set(figures) <= got, (host, sorted(got), figures)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        print(f"page DOM: {error}", file=sys.stderr)
        sys.exit(1)
