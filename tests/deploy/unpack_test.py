#!/usr/bin/env python3
"""The playbooks' unpacker (deploy/ansible/library/quendar_unpack.py) run as
Ansible runs it, on archives a hostile host could send back: each is refused
with one printable line naming the host and what is wrong, and leaves
nothing behind; a good archive is unpacked with the control node's owner and
modes only, an older unpacked directory (or a link) at its name replaced."""
import gzip
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import tarfile
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ANSIBLE = os.path.join(os.environ.get("QUENDAR_SOURCE_DIR", os.path.join(HERE, "..", "..")), "deploy", "ansible")
MODULE = os.path.join(ANSIBLE, "library", "quendar_unpack.py")
sys.path.insert(0, os.path.join(ANSIBLE, "filter_plugins"))
from quendar_text import printable_line  # noqa: E402


def ansible_python():
    """The interpreter Ansible itself runs on: modules import its library."""
    playbook = shutil.which("ansible-playbook")
    if playbook:
        with open(playbook, "rb") as handle:
            first = handle.readline().decode().strip()
        if first.startswith("#!"):
            return first[2:].split()[0]
    return "/usr/bin/python3"


def entry(name, kind=tarfile.REGTYPE, mode=0o644, data=b"", **fields):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.mode = mode
    info.uid = info.gid = 0
    info.uname = info.gname = "root"
    info.size = len(data) if kind == tarfile.REGTYPE else 0
    for key, value in fields.items():
        setattr(info, key, value)
    return info, data


def run_files():
    """What a run of Ostrum sends back, in the order tar lists it."""
    return [entry("./", tarfile.DIRTYPE, 0o700),
            entry("./perf_results", tarfile.DIRTYPE, 0o700),
            entry("./perf_results/perf_info.json", data=b'{"schema_version": 1}\n'),
            entry("./ostrum-output.txt", data=b"Print info is saved to perf_results\n")]


def write_archive(path, entries, compress=True):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for info, data in entries:
            archive.addfile(info, io.BytesIO(data) if info.isreg() else None)
    with open(path, "wb") as handle:
        handle.write(gzip.compress(raw.getvalue()) if compress else raw.getvalue())


def padded(size):
    """An archive whose last member has a pax header of `size` bytes, mostly
    padding: small to send, large to read."""
    def write(path):
        info, data = entry("./perf_results/perf_info.json", data=b"{}")
        info.pax_headers = {"comment": "x" * size}
        write_archive(path, run_files()[:2] + [(info, data)])
    return write


# name, the archive's members (or a builder), limits given, what the refusal says
REFUSED = [
    ("set-uid root shell", run_files() + [entry("./sh", mode=0o4755, data=b"\x7fELF")], {}, "member './sh' is set-uid"),
    ("set-gid file", run_files() + [entry("./g", mode=0o2755, data=b"x")], {}, "member './g' is set-gid"),
    ("character device (the root disk)", run_files() + [entry("./sda", tarfile.CHRTYPE, devmajor=8, devminor=0)], {},
     "member './sda' is a character device"),
    ("block device", run_files() + [entry("./vda", tarfile.BLKTYPE, devmajor=254, devminor=0)], {},
     "member './vda' is a block device"),
    ("FIFO", run_files() + [entry("./pipe", tarfile.FIFOTYPE)], {}, "member './pipe' is a FIFO"),
    ("symbolic link", run_files() + [entry("./shadow", tarfile.SYMTYPE, linkname="/etc/shadow")], {},
     "member './shadow' is a symbolic link to '/etc/shadow'"),
    ("hard link", run_files() + [entry("./hard", tarfile.LNKTYPE, linkname="./ostrum-output.txt")], {},
     "member './hard' is a hard link"),
    ("a name with ..", run_files() + [entry("./perf_results/../../escaped", data=b"x")], {},
     "member './perf_results/../../escaped' leads out of the archive's directory"),
    ("an absolute name", run_files() + [entry("/etc/cron.d/quendar", data=b"x")], {},
     "member '/etc/cron.d/quendar' has an absolute name"),
    ("escape sequences in a name, shown printable", run_files() + [entry("./a\x1b]0;owned\x07\r", data=b"x")], {},
     "member '%s' holds a control character" % printable_line("./a\x1b]0;owned\x07\r")),
    ("a member twice", run_files() + [entry("./ostrum-output.txt", data=b"again")], {},
     "member './ostrum-output.txt' appears twice"),
    ("a file under a file", run_files() + [entry("./ostrum-output.txt/x", data=b"x")], {},
     "lies under the file 'ostrum-output.txt'"),
    ("a bomb: 64 MiB of zeros in a few kilobytes",
     run_files() + [entry("./zeros", data=bytes(64 << 20))], {"max_bytes": 1 << 20},
     "it unpacks to more than 1048576 bytes (quendar_unpack_max_bytes)"),
    ("a bomb of header padding", padded(200 << 10), {"max_bytes": 4096, "max_members": 8},
     "its tar stream runs past"),
    ("a header too large to read into memory", padded(2 << 20), {}, "it holds a header of 2097"),
    ("too many members", run_files() + [entry("./f%d" % i, data=b"x") for i in range(3)], {"max_members": 5},
     "it holds more than 5 members (quendar_unpack_max_members)"),
    ("an archive over the fetch limit", run_files(), {"fetch_max_bytes": 100},
     "over the limit of 100 (quendar_fetch_max_bytes): removed"),
    ("a name the file system refuses, found only while unpacking",
     run_files() + [entry("./perf_results/" + "n" * 300, data=b"x")], {}, "could not be unpacked to"),
    ("not compressed", lambda path: write_archive(path, run_files(), compress=False), {},
     "not a gzip-compressed tar archive"),
    ("cut short", lambda path: (write_archive(path, run_files() + [entry("./big", data=os.urandom(1 << 16))]),
                                os.truncate(path, os.path.getsize(path) // 2)), {},
     "not a gzip-compressed tar archive that reads whole"),
]


class UnpackTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quendar-unpack-test.")
        self.addCleanup(shutil.rmtree, self.dir)
        self.fresh_results()

    def fresh_results(self):
        """A host's results directory of its own for each case."""
        self.results = tempfile.mkdtemp(prefix="h9.", dir=self.dir)
        self.archive = os.path.join(self.results, "ostrum-RUN.tar.gz")
        self.dest = os.path.join(self.results, "ostrum-RUN")

    def unpack(self, **limits):
        args = os.path.join(self.dir, "args.json")
        with open(args, "w") as handle:
            json.dump({"ANSIBLE_MODULE_ARGS": dict(src=self.archive, dest=self.dest, host="h9", **limits)}, handle)
        done = subprocess.run([ansible_python(), MODULE, args], capture_output=True, text=True)
        try:
            return json.loads(done.stdout)
        except ValueError:
            self.fail("the unpacker did not answer in JSON: %s %s" % (done.stdout, done.stderr))

    def make(self, members):
        if callable(members):
            members(self.archive)
        else:
            write_archive(self.archive, members)

    def test_refuses_what_a_host_must_not_send(self):
        for name, members, limits, says in REFUSED:
            with self.subTest(name):
                self.fresh_results()
                self.make(members)
                outcome = self.unpack(**limits)
                msg = outcome.get("msg", "")
                self.assertTrue(outcome.get("failed"), outcome)
                self.assertTrue(msg.startswith("h9: ostrum-RUN.tar.gz refused: "), msg)
                self.assertIn(says, msg)
                self.assertEqual(printable_line(msg), msg.replace("\\", "\\\\"), "one printable line")
                left = set(os.listdir(self.results))
                kept = set() if "fetch limit" in name else {"ostrum-RUN.tar.gz"}
                self.assertEqual(left, kept, "nothing unpacked is left")

    def check_unpacked(self):
        me = os.geteuid(), os.getegid()
        found = {}
        for top, dirs, files in os.walk(self.dest):
            for name in dirs + files:
                path = os.path.join(top, name)
                st = os.lstat(path)
                found[os.path.relpath(path, self.dest)] = stat.S_IMODE(st.st_mode)
                self.assertEqual((st.st_uid, st.st_gid), me, path)
                self.assertTrue(stat.S_ISDIR(st.st_mode) or stat.S_ISREG(st.st_mode), path)
        top = os.lstat(self.dest)
        self.assertEqual((stat.S_IMODE(top.st_mode), top.st_uid), (0o755, me[0]), "the archive's ./ mode is not applied")
        return found

    def test_unpacks_a_good_archive_with_the_control_nodes_owner_and_modes(self):
        members = [entry("./", tarfile.DIRTYPE, 0o777),
                   entry("./perf_results", tarfile.DIRTYPE, 0o3777),
                   entry("./perf_results/perf_info.json", mode=0o666, data=b"{}\n"),
                   entry("./perf_results/run.sh", mode=0o700, data=b"#!/bin/sh\n"),
                   entry("./deep/er/file.txt", mode=0o600, data=b"implied directories\n")]
        want = {"perf_results": 0o755, "perf_results/perf_info.json": 0o644, "perf_results/run.sh": 0o755,
                "deep": 0o755, "deep/er": 0o755, "deep/er/file.txt": 0o644}
        elsewhere = os.path.join(self.dir, "elsewhere")
        os.mkdir(elsewhere)
        before = {
            "nothing there": lambda: None,
            "an older unpacked directory": lambda: (os.mkdir(self.dest, 0o700),
                                                    open(os.path.join(self.dest, "stale.txt"), "w").close()),
            "a link to a directory elsewhere": lambda: os.symlink(elsewhere, self.dest),
        }
        for name, make_before in before.items():
            with self.subTest(name):
                self.fresh_results()
                write_archive(self.archive, members)
                make_before()
                outcome = self.unpack()
                self.assertFalse(outcome.get("failed"), outcome)
                self.assertFalse(os.path.islink(self.dest))
                self.assertEqual(self.check_unpacked(), want)
                with open(os.path.join(self.dest, "deep/er/file.txt")) as handle:
                    self.assertEqual(handle.read(), "implied directories\n")
                self.assertEqual(os.listdir(elsewhere), [], "the link was not followed")
                self.assertEqual(set(os.listdir(self.results)), {"ostrum-RUN.tar.gz", "ostrum-RUN"},
                                 "no staging or older directory left")


if __name__ == "__main__":
    unittest.main()
