#!/usr/bin/env python3
"""-P - at a terminal, as an administrator types it: Brevane asks for the BMC
password on the terminal, what is typed is not shown and reaches the carried
tool, and the terminal echoes again afterwards, also when the run is ended by
a signal at the prompt. A pseudo-terminal stands in for the administrator's:
the script types on its master side and reads there what the screen shows."""

import os
import pty
import resource
import select
import shutil
import signal
import sys
import tempfile
import termios
import time

brevane = os.environ["BREVANE_STANDIN"]
record = os.environ["BREVANE_STANDIN_RECORD"]
machine = os.path.join(os.environ["QUENDAR_FIXTURES"], "machines", "q60-2s")
PROMPT = b"BMC password of admin at 10.1.2.3: "
PASSWORD = b"pa ss\"wo'rd"
# How long to wait for the next output before giving up, so that a fault
# fails the script instead of hanging it; no result depends on it.
PATIENCE = 30

failures = 0


def check(ok, what, detail=""):
    global failures
    if ok:
        print("ok: " + what)
    else:
        failures += 1
        print("FAIL: %s %s" % (what, detail), file=sys.stderr)


def start(work, output_to=None):
    """brevane -P - under a new terminal; its output too, or to a file."""
    pid, master = pty.fork()
    if pid == 0:
        # SIGQUIT would leave a core file behind.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if output_to is not None:
            fd = os.open(output_to, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            os.dup2(fd, 1)
            os.dup2(fd, 2)
        env = dict(os.environ, QUENDAR_SYSROOT=machine, TMPDIR=work)
        args = [brevane, "-H", "10.1.2.3", "-U", "admin", "-P", "-", "-D", "getbios"]
        try:
            os.execve(brevane, args, env)
        finally:
            os._exit(127)
    return pid, master


def screen_until(master, screen, want=None):
    """What the screen shows, read until `want` appears or the program's side
    of the terminal is closed."""
    while want is None or want not in screen:
        ready, _, _ = select.select([master], [], [], PATIENCE)
        if not ready:
            break
        try:
            data = os.read(master, 4096)
        except OSError:  # EIO: every descriptor of the terminal's other side is closed
            break
        if not data:
            break
        screen += data
    return screen


def echoes(master):
    # On Linux the master side reports the terminal's settings.
    return bool(termios.tcgetattr(master)[3] & termios.ECHO)


def finish(pid):
    """Waits for the run to end; one that does not (stuck at a prompt) is killed."""
    for _ in range(PATIENCE * 10):
        done, status = os.waitpid(pid, os.WNOHANG)
        if done != 0:
            return status
        time.sleep(0.1)
    os.kill(pid, signal.SIGKILL)
    return os.waitpid(pid, 0)[1]


def left_in(work):
    return os.listdir(work)


def calls():
    path = os.path.join(record, "calls")
    return open(path).read() if os.path.exists(path) else ""


def typed_password(work, output_to):
    where = "output to a file" if output_to else "output on the terminal"
    shutil.rmtree(record, ignore_errors=True)
    pid, master = start(work, output_to)
    screen = screen_until(master, b"", PROMPT)
    check(PROMPT in screen, "%s: the prompt is on the terminal" % where, repr(screen))
    check(not echoes(master), "%s: the terminal does not echo at the prompt" % where)
    os.write(master, PASSWORD + b"\r")
    screen = screen_until(master, screen)
    status = finish(pid)
    os.close(master)
    check(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, "%s: the run ends with 0" % where, str(status))
    check(PASSWORD not in screen and b"pa ss" not in screen, "%s: the password is not on the screen" % where,
          repr(screen))
    passwords = open(os.path.join(record, "passwords"), "rb").read().splitlines() if os.path.exists(
        os.path.join(record, "passwords")) else []
    check(passwords and all(p == PASSWORD for p in passwords), "%s: the tool gets the typed password" % where,
          repr(passwords))
    if output_to:
        check(b"Setting server BIOS with Corvel ip : 10.1.2.3" in open(output_to, "rb").read(),
              "%s: the run's lines go to the file" % where)
        check(b"Setting server BIOS" not in screen, "%s: only the prompt goes to the terminal" % where, repr(screen))
    check(left_in(work) == [], "%s: nothing is left behind" % where, str(left_in(work)))


def ended_at_the_prompt(work, name, deliver):
    sig = getattr(signal, name)
    shutil.rmtree(record, ignore_errors=True)
    pid, master = start(work)
    screen = screen_until(master, b"", PROMPT)
    check(PROMPT in screen, "%s: the prompt is on the terminal" % name, repr(screen))
    check(not echoes(master), "%s: the terminal does not echo at the prompt" % name)
    os.write(master, b"half")  # part of the password, not yet sent
    deliver(pid, master)
    screen = screen_until(master, screen)
    status = finish(pid)
    check(os.WIFSIGNALED(status) and os.WTERMSIG(status) == sig, "%s at the prompt ends the run by it" % name,
          str(status))
    check(echoes(master), "%s at the prompt leaves the terminal echoing" % name)
    check(b"half" not in screen, "%s: what was typed is not shown" % name, repr(screen))
    check(calls() == "", "%s at the prompt: the tool is never called" % name, calls())
    check(left_in(work) == [], "%s at the prompt leaves nothing behind" % name, str(left_in(work)))
    os.close(master)


def main():
    scratch = tempfile.mkdtemp(prefix="brevane-prompt.")
    work = os.path.join(scratch, "tmp")
    os.mkdir(work)
    try:
        typed_password(work, None)
        typed_password(work, os.path.join(scratch, "out"))
        # ^C typed at the terminal, and signals sent from elsewhere.
        ended_at_the_prompt(work, "SIGINT", lambda pid, master: os.write(master, b"\x03"))
        ended_at_the_prompt(work, "SIGTERM", lambda pid, master: os.kill(pid, signal.SIGTERM))
        ended_at_the_prompt(work, "SIGHUP", lambda pid, master: os.kill(pid, signal.SIGHUP))
        ended_at_the_prompt(work, "SIGQUIT", lambda pid, master: os.write(master, b"\x1c"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % failures, file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


main()
