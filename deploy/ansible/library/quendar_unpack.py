#!/usr/bin/python3
# The one way an archive a managed host sent back is unpacked on the control
# node. Whatever is in it came from the host, so it is listed and checked
# whole before anything is written, and only regular files and directories
# are ever made: never a host's owners, set-uid bits, devices, FIFOs or links,
# never a name outside the destination, never more than the limits.
#
#   - name: Unpack the run
#     quendar_unpack:
#       src: results/h1/ostrum-RUN.tar.gz
#       dest: results/h1/ostrum-RUN
#       host: h1
#     delegate_to: localhost
#
# Run by hand (or by the tests) as: python3 quendar_unpack.py ARGS.json, the
# file holding {"ANSIBLE_MODULE_ARGS": {...}}.

DOCUMENTATION = r"""
module: quendar_unpack
short_description: Checks and unpacks a gzip-compressed tar archive a host sent back
description:
  - Opens I(src) without following a link, refuses it when it is not a regular
    file or is larger than I(fetch_max_bytes) (such a file is removed), then
    lists it whole and refuses it, naming the host and the member, when a
    member is anything but a regular file or a directory, is a set-uid,
    set-gid or sticky file, has an absolute name, a C(..) component, a
    control character, invalid UTF-8, a name longer than 4096 bytes or
    deeper than 64 directories, appears twice, or when the archive holds
    more than I(max_members) members or more than I(max_bytes) bytes of
    files. The decompressed stream itself is bounded, so padding or headers
    cannot make it work without end.
  - Unpacks into a new private directory beside I(dest) (a random name, mode
    0700), each file made with O_CREAT|O_EXCL|O_NOFOLLOW relative to its
    directory's descriptor, owned by the user running it, mode 0644 (0755
    when the archive gave it an execute bit); directories 0755, the
    archive's own C(./) mode never applied. Only when all is unpacked is the
    directory renamed to I(dest), an older one of that name (or a link
    there) replaced without being followed.
  - On refusal nothing is left of the unpacking.
options:
  src: {description: the archive on the control node, type: path, required: true}
  dest: {description: the directory to unpack it to, type: path, required: true}
  host: {description: the host it came from, named in a refusal, type: str, default: ""}
  max_members: {description: most members, type: int, default: 10000}
  max_bytes: {description: most bytes of files unpacked, type: int, default: 4294967296}
  fetch_max_bytes: {description: largest archive file, type: int, default: 1073741824}
  keep_existing: {description: leave a directory already at I(dest) as it is (unpacked before from the same content), type: bool, default: false}
"""

import errno
import gzip
import io
import os
import secrets
import stat
import tarfile
import zlib

from ansible.module_utils.basic import AnsibleModule

try:
    from ansible.module_utils.quendar_printable import as_bytes, printable_line
except ImportError:  # run by hand (python3 quendar_unpack.py ARGS.json), outside Ansible
    import sys
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "module_utils"))
    from quendar_printable import as_bytes, printable_line

# Names no run of the tools comes near; deeper or longer ones are work for
# nothing (each level a directory to open).
MAX_NAME_BYTES = 4096
MAX_DEPTH = 64
# A pax or GNU long-name header is read into memory whole.
MAX_HEADER_BYTES = 1 << 20
# What the tar stream may hold besides the files' bytes, per member allowed:
# its header, a long name, the padding to the next block.
STREAM_BYTES_PER_MEMBER = 8192
CHUNK = 1 << 16

REGULAR_TYPES = (tarfile.REGTYPE, tarfile.AREGTYPE, tarfile.CONTTYPE)
HEADER_TYPES = (tarfile.XHDTYPE, tarfile.XGLTYPE, tarfile.SOLARIS_XHDTYPE, tarfile.GNUTYPE_LONGNAME,
                tarfile.GNUTYPE_LONGLINK)
KINDS = {tarfile.SYMTYPE: "a symbolic link", tarfile.LNKTYPE: "a hard link", tarfile.CHRTYPE: "a character device",
         tarfile.BLKTYPE: "a block device", tarfile.FIFOTYPE: "a FIFO", tarfile.GNUTYPE_SPARSE: "a sparse file"}
OPEN_DIR = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC


class Refused(Exception):
    """Why the archive is not unpacked, one printable line."""


class Bounded:
    """A reader that refuses to read past `limit` bytes of `source`."""

    def __init__(self, source, limit, refusal):
        self.source = source
        self.limit = limit
        self.refusal = refusal
        self.count = 0

    def read(self, size=-1):
        if size is None or size < 0:
            size = CHUNK
        data = self.source.read(min(size, self.limit - self.count + 1))
        self.count += len(data)
        if self.count > self.limit:
            raise Refused(self.refusal)
        return data


class HeaderBound(tarfile.TarInfo):
    """Refuses a pax or long-name header too large to read into memory."""

    def _proc_member(self, archive):
        if self.type in HEADER_TYPES and self.size > MAX_HEADER_BYTES:
            raise Refused("it holds a header of %d bytes" % self.size)
        return super()._proc_member(archive)


class Listing:
    """The checks every member passes, in the order the archive gives them."""

    def __init__(self, max_members, max_bytes):
        self.max_members = max_members
        self.max_bytes = max_bytes
        self.members = 0
        self.bytes = 0
        self.kinds = {}  # path (tuple of names) -> "file" or "directory"

    def check(self, member):
        """The member's path as a tuple of names (empty for the archive's
        own directory); Refused when it may not be unpacked."""
        self.members += 1
        if self.members > self.max_members:
            raise Refused("it holds more than %d members (quendar_unpack_max_members)" % self.max_members)
        name = member.name
        what = "member '%s'" % printable_line(name)
        regular = member.type in REGULAR_TYPES and member.sparse is None
        if not regular and not member.isdir():
            raise Refused("%s is %s" % (what, KINDS.get(member.type, "of tar type %r" % member.type)) +
                          (" to '%s'" % printable_line(member.linkname) if member.issym() or member.islnk() else "") +
                          ": only regular files and directories are unpacked")
        raw = as_bytes(name)
        if not raw or raw.startswith(b"/"):
            raise Refused("%s has an absolute name" % what if raw else "a member has no name")
        words = raw.split(b"/")
        if b".." in words:
            raise Refused("%s leads out of the archive's directory (..)" % what)
        if printable_line(name) != name.replace("\\", "\\\\"):
            raise Refused("%s holds a control character or bytes that are not UTF-8" % what)
        path = tuple(word for word in name.split("/") if word not in ("", "."))
        if len(raw) > MAX_NAME_BYTES or len(path) > MAX_DEPTH:
            raise Refused("%s is longer than %d bytes or deeper than %d directories" % (what, MAX_NAME_BYTES, MAX_DEPTH))
        if regular:
            for bit, called in ((stat.S_ISUID, "set-uid"), (stat.S_ISGID, "set-gid"), (stat.S_ISVTX, "sticky")):
                if member.mode & bit:
                    raise Refused("%s is %s" % (what, called))
            if member.size < 0:
                raise Refused("%s has a negative size" % what)
            self.bytes += member.size
            if self.bytes > self.max_bytes:
                raise Refused("it unpacks to more than %d bytes (quendar_unpack_max_bytes)" % self.max_bytes)
            if not path:
                raise Refused("%s is a file in place of the archive's directory" % what)
        for depth in range(1, len(path)):
            if self.kinds.setdefault(path[:depth], "directory") != "directory":
                raise Refused("%s lies under the file '%s'" % (what, printable_line("/".join(path[:depth]))))
        known = self.kinds.get(path) if path else None
        if known == "file" or (known and regular):
            raise Refused("%s appears twice" % what)
        if path:
            self.kinds[path] = "file" if regular else "directory"
        return path


def members(fd, max_members, max_bytes, fetch_max_bytes):
    """Every checked member of the archive open on `fd` with its path and a
    reader of its data, from the start of the file, every read bounded."""
    os.lseek(fd, 0, os.SEEK_SET)
    raw = Bounded(io.FileIO(fd, "rb", closefd=False), fetch_max_bytes,
                  "it grew past %d bytes (quendar_fetch_max_bytes) while read" % fetch_max_bytes)
    stream_limit = max_bytes + (max_members + 2) * STREAM_BYTES_PER_MEMBER
    try:
        with gzip.GzipFile(fileobj=raw, mode="rb") as unzipped:
            tar_stream = Bounded(unzipped, stream_limit,
                                 "its tar stream runs past %d bytes (headers and padding beyond the files' %d, "
                                 "quendar_unpack_max_bytes)" % (stream_limit, max_bytes))
            listing = Listing(max_members, max_bytes)
            with tarfile.open(fileobj=tar_stream, mode="r|", tarinfo=HeaderBound) as archive:
                for member in archive:
                    path = listing.check(member)
                    data = archive.extractfile(member) if member.type in REGULAR_TYPES else None
                    yield member, path, data
    except (tarfile.TarError, EOFError, OSError, zlib.error, RecursionError, UnicodeError, ValueError) as error:
        raise Refused("it is not a gzip-compressed tar archive that reads whole (%s)" %
                      printable_line(str(error) or type(error).__name__)) from None


def open_directory(root_fd, path):
    """The directory `path` below `root_fd`, made (0755) where missing; never
    through a link."""
    fd = os.dup(root_fd)
    try:
        for word in path:
            try:
                next_fd = os.open(word, OPEN_DIR, dir_fd=fd)
            except FileNotFoundError:
                os.mkdir(word, 0o700, dir_fd=fd)
                next_fd = os.open(word, OPEN_DIR, dir_fd=fd)
                os.fchmod(next_fd, 0o755)
            os.close(fd)
            fd = next_fd
        return fd
    except BaseException:
        os.close(fd)
        raise


def write_file(parent_fd, name, data, size, executable, shown):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600,
                 dir_fd=parent_fd)
    try:
        left = size
        while left > 0:
            chunk = data.read(min(CHUNK, left))
            if not chunk:
                raise Refused("member '%s' is cut short" % shown)
            left -= len(chunk)
            view = memoryview(chunk)
            while view:
                view = view[os.write(fd, view):]
        os.fchmod(fd, 0o755 if executable else 0o644)
    finally:
        os.close(fd)


def remove_tree(parent_fd, name):
    """Removes `name` below `parent_fd` and all it holds, following no link."""
    try:
        fd = os.open(name, OPEN_DIR, dir_fd=parent_fd)
    except FileNotFoundError:
        return
    except OSError as error:
        if error.errno not in (errno.ENOTDIR, errno.ELOOP):
            raise
        os.unlink(name, dir_fd=parent_fd)
        return
    try:
        with os.scandir(fd) as entries:
            names = [entry.name for entry in entries]
        for entry in names:
            remove_tree(fd, entry)
    finally:
        os.close(fd)
    os.rmdir(name, dir_fd=parent_fd)


def fresh_directory(parent_fd, base):
    """A new directory beside `base`, a random name, mode 0700, and its
    descriptor, checked to be this user's own."""
    for _ in range(100):
        name = ".%s.unpack-%s" % (base, secrets.token_hex(8))
        try:
            os.mkdir(name, 0o700, dir_fd=parent_fd)
        except FileExistsError:
            continue
        fd = os.open(name, OPEN_DIR, dir_fd=parent_fd)
        made = os.fstat(fd)
        if made.st_uid != os.geteuid() or stat.S_IMODE(made.st_mode) & 0o077:
            os.close(fd)
            raise Refused("the directory %s made to unpack into is not private" % printable_line(name))
        return name, fd
    raise Refused("no new directory could be made beside %s" % printable_line(base))


def put_in_place(parent_fd, made, base):
    """Renames `made` to `base`: an older directory there is moved aside and
    removed, a file or a link there removed, none of them followed."""
    try:
        there = os.stat(base, dir_fd=parent_fd, follow_symlinks=False)
    except FileNotFoundError:
        there = None
    old = None
    if there is not None and stat.S_ISDIR(there.st_mode):
        old = ".%s.old-%s" % (base, secrets.token_hex(8))
        os.rename(base, old, src_dir_fd=parent_fd, dst_dir_fd=parent_fd)
    elif there is not None:
        os.unlink(base, dir_fd=parent_fd)
    os.rename(made, base, src_dir_fd=parent_fd, dst_dir_fd=parent_fd)
    if old is not None:
        remove_tree(parent_fd, old)


def open_archive(src, fetch_max_bytes):
    """The archive's descriptor, opened without following a link; an archive
    over the fetch limit is removed."""
    folder, name = os.path.split(src)
    folder_fd = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        try:
            fd = os.open(name, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC, dir_fd=folder_fd)
        except OSError as error:
            raise Refused("it cannot be opened (%s)" % (
                "a link" if error.errno == errno.ELOOP else printable_line(error.strerror))) from None
        found = os.fstat(fd)
        if not stat.S_ISREG(found.st_mode):
            os.close(fd)
            raise Refused("it is not a regular file")
        if found.st_size > fetch_max_bytes:
            os.close(fd)
            named = os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
            if (named.st_dev, named.st_ino) == (found.st_dev, found.st_ino):
                os.unlink(name, dir_fd=folder_fd)
            raise Refused("it is %d bytes, over the limit of %d (quendar_fetch_max_bytes): removed" %
                          (found.st_size, fetch_max_bytes))
        return fd
    finally:
        os.close(folder_fd)


def unpack(src, dest, max_members, max_bytes, fetch_max_bytes):
    """Checks and unpacks; the members and bytes unpacked."""
    fd = open_archive(src, fetch_max_bytes)
    try:
        # First the whole listing: nothing is written for an archive refused.
        for _ in members(fd, max_members, max_bytes, fetch_max_bytes):
            pass
        parent, base = os.path.split(os.path.abspath(dest))
        parent_fd = os.open(parent, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        made = None
        try:
            made, made_fd = fresh_directory(parent_fd, base)
            try:
                # The same checks again while writing: the file is read anew.
                count = total = 0
                for member, path, data in members(fd, max_members, max_bytes, fetch_max_bytes):
                    count += 1
                    if data is None:
                        os.close(open_directory(made_fd, path))
                        continue
                    total += member.size
                    folder_fd = open_directory(made_fd, path[:-1])
                    try:
                        write_file(folder_fd, path[-1], data, member.size, member.mode & 0o111,
                                   printable_line(member.name))
                    finally:
                        os.close(folder_fd)
                os.fchmod(made_fd, 0o755)
            finally:
                os.close(made_fd)
            put_in_place(parent_fd, made, base)
            made = None
            return count, total
        except OSError as error:
            raise Refused("it could not be unpacked to %s (%s)" % (printable_line(dest), printable_line(error.strerror or str(error))))
        finally:
            if made is not None:
                remove_tree(parent_fd, made)
            os.close(parent_fd)
    finally:
        os.close(fd)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type="path", required=True),
            dest=dict(type="path", required=True),
            host=dict(type="str", default=""),
            max_members=dict(type="int", default=10000),
            max_bytes=dict(type="int", default=4 << 30),
            fetch_max_bytes=dict(type="int", default=1 << 30),
            keep_existing=dict(type="bool", default=False),
        ),
        supports_check_mode=False,
    )
    p = module.params
    if p["keep_existing"] and os.path.isdir(p["dest"]) and not os.path.islink(p["dest"]):
        module.exit_json(changed=False, dest=p["dest"])
    try:
        count, total = unpack(p["src"], p["dest"], p["max_members"], p["max_bytes"], p["fetch_max_bytes"])
    except Refused as why:
        prefix = printable_line(p["host"]) + ": " if p["host"] else ""
        module.fail_json(msg="%s%s refused: %s" % (prefix, printable_line(os.path.basename(p["src"])), why),
                         refused=True)
    except OSError as error:
        module.fail_json(msg="%s: %s" % (printable_line(p["src"]), printable_line(error.strerror or str(error))))
    module.exit_json(changed=True, dest=p["dest"], members=count, bytes=total)


if __name__ == "__main__":
    main()
