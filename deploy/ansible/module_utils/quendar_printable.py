# The suite's printable-text rule for one line (PrintableLine of
# include/PrintableText.h), shared by the playbooks' CSV filter
# (filter_plugins/quendar_text.py) and the unpacker's refusals
# (library/quendar_unpack.py): C0 controls (tab, CR and LF included) and DEL
# as \xNN, the C1 controls as \uNNNN, each byte that is not part of valid
# UTF-8 as \xNN, a backslash doubled; every other character kept.

_SEQUENCE_LENGTH = {0xC: 2, 0xD: 2, 0xE: 3, 0xF: 4}  # by a UTF-8 lead byte's high nibble


def as_bytes(value):
    """The bytes a host sent. Ansible keeps a byte that was not UTF-8 as a
    lone surrogate U+DC80..U+DCFF; it becomes that byte again."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value)
    text = "" if value is None else str(value)
    out = bytearray()
    for char in text:
        code = ord(char)
        if 0xDC80 <= code <= 0xDCFF:
            out.append(code - 0xDC00)
        else:
            out.extend(str.encode(char, "utf-8", "surrogatepass"))
    return bytes(out)


def printable_line(value):
    data = as_bytes(value)
    out = []
    at = 0
    while at < len(data):
        # A sequence is taken whole or not at all: overlong forms,
        # surrogates, values past U+10FFFF and cut sequences do not decode.
        length = _SEQUENCE_LENGTH.get(data[at] >> 4, 1)
        try:
            char = data[at:at + length].decode("utf-8")
        except UnicodeDecodeError:
            out.append("\\x%02x" % data[at])
            at += 1
            continue
        code = ord(char)
        if char == "\\":
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02x" % code)
        elif 0x80 <= code <= 0x9F:
            out.append("\\u%04x" % code)
        else:
            out.append(char)
        at += length
    return "".join(out)
