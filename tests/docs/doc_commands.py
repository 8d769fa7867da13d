#!/usr/bin/env python3
"""Runs every command README.md and doc/*.md show (doc_blocks.py says how a
document marks them) and checks its status and the output shown, so that
the documents cannot drift from the programs.

    doc_commands.py SOURCE BUILD [DOCUMENT...] [--show]

Where a command runs:
- each document in a scratch directory of its own that looks like the top
  of the source tree (the tree's directories linked, README.md and doc/
  copied, build/host the build tree), its commands in order, each in a
  shell of its own that starts with the variables and the directory the
  one before left;
- with the built programs first on PATH (brevane is a build that carries
  the tool reading the described machine's firmware, with the shipped
  scenarios); Ostrum and Brevane run as on a Quendar server: unless a
  command names others, QUENDAR_SYSROOT names the described two-socket Q60
  and QUENDAR_PMU_SIM its demonstration PMU. Welbrin runs for real on this
  machine;
- the BMC the documents call 10.0.0.42 is the Redfish simulator, started
  afresh for each block that names it (as the mockup arrives: four settings
  someone else staged), the password `secret` on standard input and in
  BMC_PASSWORD; process 4242 is a process this test starts. In what a
  command prints, the simulator's address and key pin, the process, the
  shipped scenarios and brevane's pins file read as the documents write
  them (10.0.0.42, /etc/Brevane/conf, /etc/quendar/bmc-pins).

A command that cannot run here is listed in NOT_RUN with the reason; the
test fails for a command that neither runs as shown nor is listed, and for
a listed command no document shows any more. Every relative link of the
documents must lead to a file, and to a heading of it for a #part.

--show prints what each command printed, for writing a document.
"""

import base64
import glob
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_blocks  # noqa: E402

FLEET = "drives a fleet over ssh (deploy_fleet and deploy_tune run the playbooks on hosts in network namespaces)"
BUILD = "configures and builds a preset (the tree this test runs against is built already)"

# (document, command, why it is not run here).
NOT_RUN = [
    ("doc/fleet.md", "scripts/build-packages.sh",
     "builds the release programs of both presets and their packages (deploy_packages builds them)"),
    ("doc/fleet.md", "dpkg -i build/packages/quendar-welbrin_*_amd64.deb && man welbrin",
     "installs a package on this machine (deploy_packages installs it in its test)"),
    ("doc/fleet.md", "cd deploy/ansible", "the start of a session with a fleet of one's own, below"),
    ("doc/fleet.md", "cp inventory.example.yml inventory.yml        # your hosts and BMCs",
     "writes the inventory of one's own fleet"),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml install.yml", FLEET),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml -f 50 welbrin.yml -e "
     "'{\"welbrin_args\": [\"-t\", \"30\", \"-k\", \"loadtest\"]}'", FLEET),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml -f 50 ostrum.yml -e "
     "'{\"ostrum_args\": [\"-m\", \"topdown\", \"-t\", \"6\", \"-i\", \"5\"]}'", FLEET),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml --ask-vault-pass brevane.yml", FLEET),
    ("doc/fleet.md", "column -s, -t < results/summary.csv", "reads the results of a playbook run"),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml --ask-vault-pass tune.yml -e tune_serial=4 \\\n"
     "  -e tune_file=balanced.cfg -e tune_direction=up -e tune_min_change=3 \\\n"
     "  -e '{\"tune_figure\": {\"report\": \"Top-down Analysis Summary\", \"row\": \"Instructions Per Cycle\", "
     "\"column\": \"value\"}}'", FLEET),
    ("doc/fleet.md", "column -s, -t < results/tune-<run>-hosts.csv", "reads the results of a tune.yml run"),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml --ask-vault-pass drift.yml -e drift_baseline_file=balanced.cfg",
     FLEET),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml --ask-vault-pass drift.yml -e drift_baseline_host=web01",
     FLEET),
    ("doc/fleet.md", "ansible-playbook -i inventory.yml --ask-vault-pass tune.yml -e tune_file=balanced.cfg \\\n"
     "  -e fleet_baseline_file=golden.cfg", FLEET),
    ("doc/fleet.md", "chromium results/index.html", "opens a browser on the results of a playbook run"),
    ("doc/fleet.md", "fleet-report --run 20261213T120000Z --baseline golden.cfg results   # again, by hand",
     "reads the results of a tune.yml run (fleet_report_e2e and deploy_tune run fleet-report)"),
    ("doc/code-layout.md", "cmake --preset aarch64 && cmake --build --preset aarch64 -j2 && ctest --preset aarch64",
     BUILD),
    ("doc/code-layout.md", "cmake --preset host && cmake --build --preset host -j2 --target ostrum ostrum-decode && "
     "ctest --preset host -R '^ostrum_'", BUILD),
    ("doc/code-layout.md", "bench/model-reports/compare-reports.sh capture ../before/build/host /tmp/before   "
     "# the build before the change", "needs a build of the tree before a change, and runs 384 runs of Ostrum"),
    ("doc/code-layout.md", "bench/model-reports/compare-reports.sh capture build/host /tmp/after",
     "384 runs of Ostrum, for a change to check"),
    ("doc/code-layout.md", "bench/model-reports/compare-reports.sh compare /tmp/before /tmp/after",
     "compares the two captures above"),
    ("doc/code-layout.md", "ctest --test-dir build/host -R 'brevane|Brevane'", "runs tests of the suite, which CI runs"),
    ("doc/code-layout.md", "bench/brevane-capture/capture.sh build/host /tmp/before   # on the old build",
     "runs every case of Brevane's end-to-end tests, for a change to check"),
    ("doc/code-layout.md", "bench/brevane-capture/capture.sh build/host /tmp/after    # on the new one",
     "runs every case of Brevane's end-to-end tests, for a change to check"),
    ("doc/code-layout.md", "diff -r -x .script.out /tmp/before /tmp/after", "compares the two captures above"),
    ("doc/code-layout.md", "python3 tests/docs/doc_commands.py . build/host doc/ostrum.md --show", "this test itself"),
    ("doc/brevane.md", "brevane -A CustomPowerPolicy -V Performance --reboot=local",
     "restarts the machine it runs on (systemctl reboot)"),
    ("doc/brevane.md", "brevane -H 10.0.0.42 -U admin -P - --bmc-deadline=120 -D getbios",
     "shows a BMC that stalls past the deadline; the simulator answers at once (brevane_hostilebmc_e2e "
     "runs one that stalls)"),
    ("doc/watching.md", "ansible-playbook -i inventory.yml watch.yml -e "
     "watch_targets_file=/etc/prometheus/quendar-targets.json", FLEET),
    ("doc/watching.md", "cp deploy/prometheus/quendar-rules.yml /etc/prometheus/",
     "writes the monitoring host's Prometheus configuration (prometheus_fleet runs the rules)"),
    ("doc/watching.md", "systemctl enable --now quendar-ostrum-watch.service quendar-brevane-report.timer",
     "starts services under systemd, which is not PID 1 here (deploy_units checks the units)"),
    ("README.md", "bash scripts/main-job.sh",
     "installs packages and builds the release executables and the packages (the main job runs it)"),
    ("README.md", "bash scripts/test-all.sh",
     "installs packages, builds every preset and runs every test, this one included (CI runs it)"),
]

# The programs a command may run here; any other command is listed above.
RUNNABLE = {
    "ostrum", "ostrum-decode", "ostrum-report", "welbrin", "welbrin-report", "fleet-report", "brevane",
    "build/host/Ostrum/ostrum", "build/host/Ostrum/ostrum-decode", "build/host/tests/brevane/brevane-test",
    "tests/brevane/bmcsim/start-bmcsim.sh", "tests/brevane/bmcsim/stop-bmcsim.sh",
    "cat", "cut", "echo", "export", "grep", "jq", "ls", "man", "mkdir", "mktemp", "printf", "unset",
}

# What the documents name and what stands for it here.
BMC_ADDRESS = "10.0.0.42"
BMC_PIN = "sha256//wam2fI2dgWaOlbzo7myAZ3U71/z8Ipgk8Cerol/AtnY="
BMC_PASSWORD = "secret"
SCENARIO_DIR = "/etc/Brevane/conf"
PINS_FILE = "/etc/quendar/bmc-pins"

PROCESS = "4242"
# The programs on PATH: name, the variable that may name the built file, its
# place in the build tree.
PROGRAMS = [
    ("ostrum", "OSTRUM", "Ostrum/ostrum"),
    ("ostrum-decode", "OSTRUM_DECODE", "Ostrum/ostrum-decode"),
    ("ostrum-report", "OSTRUM_REPORT", "Ostrum/ostrum-report"),
    ("welbrin", "WELBRIN", "Welbrin/welbrin"),
    ("welbrin-report", "WELBRIN_REPORT", "Welbrin/welbrin-report"),
    ("fleet-report", "FLEET_REPORT", "deploy/fleet-report/fleet-report"),
    ("brevane", "BREVANE", "tests/docs/brevane-docs"),
]

COMMAND_TIMEOUT = 120
# Variables a shell keeps for itself: never carried from one command to the next.
SHELL_OWN = ("BASH*|EUID|UID|PPID|SHELLOPTS|PWD|OLDPWD|SHLVL|_|PIPESTATUS|FUNCNAME|GROUPS|RANDOM|SRANDOM|SECONDS|"
             "LINENO|HISTCMD|EPOCHREALTIME|EPOCHSECONDS|DIRSTACK|COMP_WORDBREAKS|HOSTNAME|HOSTTYPE|MACHTYPE|"
             "OSTYPE|OPTIND|OPTERR|IFS|PS1|PS2|PS4|__doc_*")


def documents(source):
    return ["README.md"] + sorted(os.path.relpath(path, source) for path in glob.glob(os.path.join(source, "doc", "*.md")))


def slug(heading):
    """The anchor a heading gets: lower case, punctuation but '-' and '_'
    dropped, blanks as '-'."""
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    found = {}
    names = set()
    in_fence = False
    for line in text.split("\n"):
        if doc_blocks.FENCE.match(line):
            in_fence = not in_fence
            continue
        heading = re.match(r"^#{1,6} +(.*?) *#*$", line)
        if heading and not in_fence:
            name = slug(heading.group(1))
            count = found.get(name, 0)
            found[name] = count + 1
            names.add(name if count == 0 else "%s-%d" % (name, count))
    return names


def broken_links(source, document):
    """Relative links of the document that lead nowhere."""
    path = os.path.join(source, document)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text_outside = re.sub(r"(?ms)^ *(```|~~~).*?^ *\1", "", text)
    problems = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text_outside):
        if re.match(r"^[a-z]+:", target):
            continue
        file_part, _, part = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(linked):
            problems.append("%s: the link %s leads to no file" % (document, target))
            continue
        if part and linked.endswith(".md"):
            with open(linked, encoding="utf-8") as f:
                if part not in anchors(f.read()):
                    problems.append("%s: the link %s leads to no heading of %s" % (document, target,
                                                                                  os.path.relpath(linked, source)))
    return problems


def cache_entry(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("doc_commands.py: %s/CMakeCache.txt has no %s" % (build, name))


def key_pin(cert):
    der = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                         capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, check=True,
                         capture_output=True).stdout
    return "sha256//" + base64.b64encode(hashlib.sha256(der).digest()).decode()


class Place:
    """Where the commands run: the programs, the scratch tree, the BMC."""

    def __init__(self, source, build, scratch):
        self.source = source
        self.build = build
        self.scratch = scratch
        self.bin = os.path.join(scratch, "bin")
        os.mkdir(self.bin)
        machines = os.path.join(source, "tests", "fixtures")
        server = {"QUENDAR_SYSROOT": os.path.join(machines, "machines", "q60-2s"),
                  "QUENDAR_PMU_SIM": os.path.join(machines, "pmu", "q60-2s-demo.sim")}
        self.shown_as = [(os.path.join(source, "Brevane", "conf"), SCENARIO_DIR)]
        for name, variable, default in PROGRAMS:
            program = os.environ.get(variable) or os.path.join(build, default)
            if name == "brevane":
                self.shown_as.append((os.path.join(os.path.dirname(program), "bmc-pins"), PINS_FILE))
            if not os.access(program, os.X_OK):
                raise SystemExit("doc_commands.py: %s is not built (%s)" % (name, program))
            # Ostrum and Brevane run as on a Quendar server: the described
            # Q60 and its PMU, unless the command names others.
            defaults = "".join('export %s="${%s-%s}"\n' % (key, key, re.sub(r'([\\"$`])', r"\\\1", value))
                               for key, value in sorted(server.items()))
            wrapper = os.path.join(self.bin, name)
            with open(wrapper, "w") as f:
                f.write("#!/bin/bash\n%sexec -a %s %s \"$@\"\n"
                        % (defaults if name in ("ostrum", "brevane") else "", name, shell_word(program)))
            os.chmod(wrapper, 0o755)
        self.cert = os.environ.get("BMC_CERT") or cache_entry(build, "PELLORA_TEST_BMC_CERT")
        self.key = os.environ.get("BMC_KEY") or cache_entry(build, "PELLORA_TEST_BMC_KEY")
        self.bmcsim = os.environ.get("BMC_SIM") or os.path.join(source, "tests", "brevane", "bmcsim")
        self.pin = key_pin(self.cert)
        # The process the documents call 4242.
        self.process = subprocess.Popen(["sleep", "3600"], start_new_session=True)
        self.password = os.path.join(scratch, "password")
        with open(self.password, "w") as f:
            f.write(BMC_PASSWORD + "\n")
        self.tmp = os.path.join(scratch, "tmp")
        os.mkdir(self.tmp, 0o700)

    def tree(self, document):
        """A fresh directory that looks like the top of the source tree."""
        top = tempfile.mkdtemp(prefix=document.replace("/", "_") + ".", dir=self.scratch)
        for name in os.listdir(self.source):
            if name.startswith(".") or name in ("build", "doc", "README.md"):
                continue
            os.symlink(os.path.join(self.source, name), os.path.join(top, name))
        shutil.copytree(os.path.join(self.source, "doc"), os.path.join(top, "doc"))
        shutil.copy(os.path.join(self.source, "README.md"), top)
        os.mkdir(os.path.join(top, "build"))
        os.symlink(self.build, os.path.join(top, "build", "host"))
        return top

    def environment(self):
        env = dict(os.environ)
        for name in ("OSTRUM", "OSTRUM_DECODE", "OSTRUM_REPORT", "WELBRIN", "WELBRIN_REPORT", "FLEET_REPORT",
                     "BREVANE", "BMC_CERT", "BMC_KEY", "BMC_SIM", "BREVANE_BMC_PASSWORD"):
            env.pop(name, None)
        env.pop("QUENDAR_SYSROOT", None)
        env.pop("QUENDAR_PMU_SIM", None)
        env.update({
            "PATH": self.bin + ":" + env.get("PATH", "/usr/bin:/bin"),
            "BMC_PASSWORD": BMC_PASSWORD,
            "TMPDIR": self.tmp,
            "MANPAGER": "cat",
            "PAGER": "cat",
            "LC_ALL": "C.UTF-8",
        })
        return env

    def start_bmc(self, where):
        port = subprocess.run([os.path.join(self.bmcsim, "start-bmcsim.sh"), where, "--cert", self.cert,
                               "--key", self.key], check=True, capture_output=True, text=True).stdout.strip()
        return "127.0.0.1:" + port

    def stop_bmc(self, where):
        subprocess.run([os.path.join(self.bmcsim, "stop-bmcsim.sh"), where], capture_output=True)

    def end(self):
        self.process.kill()
        self.process.wait()


class Session:
    """One document's commands, each in a shell of its own that takes over
    the variables and the directory the one before left."""

    def __init__(self, place, top):
        self.place = place
        self.top = top
        self.state = os.path.join(top, ".doc-state")
        self.groups = []
        with open(self.state, "w") as f:
            f.write("cd %s\n" % shell_word(top))

    def run(self, text):
        script = ("source %s\nset -o pipefail\n%s\n__doc_status=$?\n"
                  "{ for __doc_v in $(compgen -v); do case $__doc_v in %s) ;; *) declare -p \"$__doc_v\" ;; esac; "
                  "done; printf 'cd %%q\\n' \"$PWD\"; } >%s 2>/dev/null\nexit $__doc_status\n"
                  % (shell_word(self.state), text, SHELL_OWN, shell_word(self.state)))
        with open(self.place.password) as stdin, tempfile.TemporaryFile() as out:
            process = subprocess.Popen(["bash", "-c", script], stdin=stdin, stdout=out, stderr=subprocess.STDOUT,
                                       cwd=self.top, env=self.place.environment(), start_new_session=True)
            self.groups.append(process.pid)
            try:
                status = process.wait(timeout=COMMAND_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                status = None
            out.seek(0)
            printed = out.read().decode("utf-8", "replace")
        return status, printed

    def end(self):
        # What a command left running (a command Ostrum measured, a simulator
        # a document started) ends with the document: each command ran in a
        # session of its own, so what is left of it still has its id.
        sessions = set(self.groups)
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) in sessions:
                try:
                    os.kill(int(entry), signal.SIGKILL)
                except ProcessLookupError:
                    pass


def shell_word(text):
    return "'" + text.replace("'", "'\\''") + "'"


def parse(source, document):
    """The document's blocks with their commands, or the line that breaks
    the rule."""
    with open(os.path.join(source, document), encoding="utf-8") as f:
        text = f.read()
    try:
        return [(block, doc_blocks.commands(block)) for block in doc_blocks.blocks(document, text)], None
    except doc_blocks.DocumentError as error:
        return [], str(error)


def runs_welbrin(block_commands):
    return any("welbrin" in (doc_blocks.programs(command.text) or [])
               for _, commands in block_commands for command in commands)


def run_document(place, document, block_commands, not_run, listed, show):
    """Runs the document's commands; the number run and the problems found."""
    problems = []
    top = place.tree(document)
    session = Session(place, top)
    ran = 0
    try:
        for block, commands in block_commands:
            if not commands:
                continue
            bmc = None
            bmc_dir = os.path.join(top, ".bmc-%d" % block.line)
            for command in commands:
                reason = not_run.get((document, command.text))
                if reason is not None:
                    listed.add((document, command.text))
                    if show:
                        print("--- %s:%d: not run: %s\n    (%s)" % (document, command.line, command.text, reason))
                    continue
                runs = doc_blocks.programs(command.text)
                if runs is None or not set(runs) <= RUNNABLE:
                    problems.append("%s:%d: %s\n    neither runs here (it runs %s) nor is listed in NOT_RUN"
                                    % (document, command.line, command.text,
                                       ", ".join(sorted(set(runs or ["what the shell cannot split"]) - RUNNABLE))))
                    continue
                text = command.text
                if BMC_ADDRESS in text and bmc is None:
                    bmc = place.start_bmc(bmc_dir)
                if bmc is not None:
                    text = text.replace(BMC_ADDRESS, bmc)
                text = text.replace(BMC_PIN, place.pin)
                text = re.sub(r"\b%s\b" % PROCESS, str(place.process.pid), text)
                started = time.monotonic()
                status, printed = session.run(text)
                ran += 1
                if bmc is not None:
                    printed = printed.replace(bmc, BMC_ADDRESS)
                printed = printed.replace(place.pin, BMC_PIN)
                for here, there in place.shown_as:
                    printed = printed.replace(here, there)
                printed = re.sub(r"\b%d\b" % place.process.pid, PROCESS, printed)
                if show:
                    print("--- %s:%d: %s\n    status %s, %.1f s" % (document, command.line, command.text, status,
                                                                 time.monotonic() - started))
                    print(printed, end="" if printed.endswith("\n") or not printed else "\n")
                if status is None:
                    problems.append("%s:%d: %s\n    did not end within %d s" % (document, command.line,
                                                                               command.text, COMMAND_TIMEOUT))
                    continue
                missing = doc_blocks.unmatched(command.output, printed.split("\n"))
                if status != command.status or missing is not None:
                    why = ("ended with status %d, the document says %d" % (status, command.status)
                           if status != command.status else "printed no line that reads: %s" % missing.strip())
                    shown = printed.split("\n")
                    tail = "\n".join("    | " + line for line in shown[:60])
                    more = "\n    | ... (%d lines more)" % (len(shown) - 60) if len(shown) > 60 else ""
                    problems.append("%s:%d: %s\n    %s; it printed:\n%s%s" % (document, command.line, command.text,
                                                                          why, tail, more))
            if bmc is not None:
                place.stop_bmc(bmc_dir)
    finally:
        session.end()
    return ran, problems


def main(argv):
    show = "--show" in argv
    args = [arg for arg in argv[1:] if arg != "--show"]
    if len(args) < 2:
        print("usage: doc_commands.py SOURCE BUILD [DOCUMENT...] [--show]", file=sys.stderr)
        return 2
    source, build = os.path.abspath(args[0]), os.path.abspath(args[1])
    chosen = args[2:] or documents(source)
    not_run = {(document, command): reason for document, command, reason in NOT_RUN}
    listed = set()
    problems = []
    parsed = {}
    for document in chosen:
        problems += broken_links(source, document)
        parsed[document], refused = parse(source, document)
        if refused:
            problems.append(refused)
    # Two lanes at once: the documents that run Welbrin one after the other
    # (each run installs its tools in the same place under /tmp), the others
    # beside them. --show keeps one lane, so that what it prints stays in
    # order.
    lanes = [[d for d in chosen if runs_welbrin(parsed[d])], [d for d in chosen if not runs_welbrin(parsed[d])]]
    if show:
        lanes = [chosen]
    results = {}

    def run_lane(lane):
        for document in lane:
            results[document] = run_document(place, document, parsed[document], not_run, listed, show)

    scratch = tempfile.mkdtemp(prefix="doc-commands-")
    started = time.monotonic()
    place = None
    try:
        place = Place(source, build, scratch)
        workers = [threading.Thread(target=run_lane, args=(lane,)) for lane in lanes if lane]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
    finally:
        if place is not None:
            place.end()
        subprocess.run(["rm", "-rf", scratch])
    ran = sum(results[document][0] for document in results)
    for document in chosen:
        problems += results.get(document, (0, []))[1]
    if not args[2:]:
        for document, command in sorted(set(not_run) - listed):
            problems.append("%s: NOT_RUN lists a command the document no longer shows: %s" % (document, command))
    for problem in problems:
        print("FAIL: " + problem, file=sys.stderr)
    print("%d commands run, %d listed as not run here, in %.0f s" % (ran, len(listed),
                                                                   time.monotonic() - started))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
