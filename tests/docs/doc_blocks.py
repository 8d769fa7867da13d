"""The commands a Markdown document shows, and what it says they print.

How a document marks its commands (the rule every guide follows):

- A fenced block tagged `console` is a terminal session: a line starting
  with `$ ` is a command (the lines that continue it start with `> `, or
  follow a line ending in a backslash, or finish an open quote or loop);
  the lines up to the next command are what it prints.
- A fenced block tagged `sh` is commands only: every line that is not blank
  or a comment of its own is a command (continued the same way, without
  the `> `).
- Any other tag (`text`, `json`, `csv`, `ini`, ...) is not a command.
- A fenced block without a tag, or an indented code block, says nothing of
  what it is: it is refused, so that no command can stand in a document
  without being run.

A command is expected to end with status 0, or N where it says so: with
`(status N)` at the end of a line of its output (console) or of its own
last line, in a comment (sh). In a console block every line of output shown
must appear, in order, in what the command printed: blanks count as one,
`...` stands for any text, and a line of `...` alone for lines left out.
"""

import re
import shlex
import subprocess

FENCE = re.compile(r"^( *)(`{3,}|~{3,})\s*([^`\s]*)")
LIST_ITEM = re.compile(r"^( *)([-*+]|\d+[.)])( +)")
STATUS = re.compile(r"\s*\(status (\d+)\)\s*$")
COMMAND_TAGS = ("console", "sh")


class DocumentError(Exception):
    """A document that breaks the rule above; the message names the line."""


class Block:
    def __init__(self, path, line, tag, lines):
        self.path = path
        self.line = line      # the opening fence's line number, from 1
        self.tag = tag
        self.lines = lines    # (line number, text) of the content, indentation of the fence removed


class Command:
    def __init__(self, path, line, text, status, output):
        self.path = path
        self.line = line      # where the command starts
        self.text = text      # as a shell reads it, continuation lines joined by line breaks
        self.status = status  # the status it must end with
        self.output = output  # the lines of output shown (console), the (status N) taken off

    def __repr__(self):
        return "%s:%d: %s" % (self.path, self.line, self.text)


def blocks(path, text):
    """Every fenced block of the document; refuses untagged and indented
    code blocks."""
    found = []
    lines = text.split("\n")
    list_column = None   # content column of the list item being read, if any
    blank_before = True
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if fence:
            indent, marks, tag = len(fence.group(1)), fence.group(2), fence.group(3)
            if not tag:
                raise DocumentError("%s:%d: a fenced block without a tag: say what it holds "
                                    "(console or sh for commands; text, json, ... for the rest)" % (path, i + 1))
            content = []
            j = i + 1
            while j < len(lines):
                close = lines[j].strip()
                if close.startswith(marks[0] * len(marks)) and close.strip(marks[0]) == "":
                    break
                body = lines[j]
                content.append((j + 1, body[indent:] if body[:indent].strip() == "" else body.lstrip()))
                j += 1
            if j == len(lines):
                raise DocumentError("%s:%d: the fenced block never ends" % (path, i + 1))
            found.append(Block(path, i + 1, tag, content))
            i = j + 1
            blank_before = False
            continue
        if line.strip() == "":
            blank_before = True
            i += 1
            continue
        item = LIST_ITEM.match(line)
        indent = len(line) - len(line.lstrip(" "))
        if item:
            list_column = len(item.group(0))
        elif indent == 0:
            list_column = None
        code_column = (list_column if list_column is not None else 0) + 4
        if blank_before and not item and indent >= code_column:
            raise DocumentError("%s:%d: an indented code block: fence it and say what it holds "
                                "(console or sh for commands; text, json, ... for the rest)" % (path, i + 1))
        blank_before = False
        i += 1
    return found


def complete(text):
    """Whether the shell would read the text as whole commands (no open
    quote, loop or trailing backslash)."""
    if text.endswith("\\"):
        return False
    return subprocess.run(["bash", "-n", "-c", text], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def commands(block):
    """The commands of a console or sh block, in order; none for other tags."""
    if block.tag not in COMMAND_TAGS:
        for number, line in block.lines:
            if line.startswith("$ "):
                raise DocumentError("%s:%d: a command in a block tagged %s: commands stand in console or sh blocks"
                                    % (block.path, number, block.tag))
        return []
    console = block.tag == "console"
    found = []
    pending = None   # [line number, text] of a command not yet complete
    current = None   # the last command of a console block, which takes the output lines
    for number, line in block.lines:
        if pending is not None:
            more = line[2:] if console and line.startswith("> ") else line
            pending[1] += "\n" + more
            if complete(pending[1]):
                current = finish(block, pending, found)
                pending = None
            continue
        if console:
            if line.startswith("$ "):
                pending = [number, line[2:]]
            elif current is not None:
                current.output.append(line)
            elif line.strip():
                raise DocumentError("%s:%d: output before the first command of a console block" % (block.path, number))
        elif line.strip() and not line.lstrip().startswith("#"):
            pending = [number, line]
        if pending is not None and complete(pending[1]):
            current = finish(block, pending, found)
            pending = None
    if pending is not None:
        raise DocumentError("%s:%d: the command never ends (an open quote, loop or backslash)"
                            % (block.path, pending[0]))
    for command in found:
        take_status(command, console)
    return found


def finish(block, pending, found):
    command = Command(block.path, pending[0], pending[1], 0, [])
    found.append(command)
    return command


def take_status(command, console):
    if console:
        lines = []
        for line in command.output:
            status = STATUS.search(line)
            if status:
                command.status = int(status.group(1))
                line = line[:status.start()]
            lines.append(line)
        while lines and not lines[-1].strip():
            lines.pop()
        command.output = lines
    else:
        last = command.text.split("\n")[-1]
        status = STATUS.search(last)
        if status and "#" in last[:status.start()]:
            command.status = int(status.group(1))


SEPARATORS = {";", "&&", "||", "|", "&", "(", ")", ";;"}
SHELL_WORDS = {"do", "done", "then", "else", "fi", "!", "{", "}"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")


def programs(text):
    """The programs a command runs: the first word of each simple command
    (its variable assignments and the shell's own words left out), loops
    and pipelines included, command substitutions outside quotes too. A
    command the shell cannot split gives None."""
    text = text.replace("\\\n", " ").replace("$(", " ( ").replace("<(", " ( ")
    lexer = shlex.shlex(text, posix=True, punctuation_chars=";&|()<>")
    lexer.whitespace_split = True
    lexer.commenters = "#"
    found = []
    first = True
    skip_loop_head = False
    try:
        for token in lexer:
            if token in SEPARATORS:
                first = True
                skip_loop_head = False
                continue
            if not first or skip_loop_head:
                continue
            if token in SHELL_WORDS or ASSIGNMENT.match(token):
                continue
            if token in ("for", "while", "until", "if", "case"):
                skip_loop_head = token == "for"
                if token != "for":
                    continue
                first = False
                continue
            found.append(token)
            first = False
    except ValueError:
        return None
    return found


def normalised(line):
    return " ".join(line.split())


def pattern(line):
    """A shown line of output as a pattern: blanks count as one, `...` is any
    text, and the line may stand anywhere in a printed line."""
    parts = [re.escape(part) for part in normalised(line).split("...")]
    return re.compile(".*".join(parts))


def unmatched(shown, printed):
    """The first line shown that does not appear, in order, in the lines
    printed; None when every one does."""
    lines = [normalised(line) for line in printed]
    at = 0
    for line in shown:
        if not line.strip() or line.strip() == "...":
            continue
        want = pattern(line)
        while at < len(lines) and not want.search(lines[at]):
            at += 1
        if at == len(lines):
            return line
        at += 1
    return None
