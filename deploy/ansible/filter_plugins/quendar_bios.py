# BIOS exports on the control node, as brevane --export writes them: one
# "Name : Value" line per attribute, comments starting with #, and among
# them "# Not exported (...): A, B" naming the attributes whose values the
# format cannot carry (an empty value, a colon, a #, spaces at the ends).
# The text came from a BMC: it is only read here, never run or shown raw.
#
#   quendar_bios_export   the export's text as {"settings": {name: value},
#                         "not_exported": [name, ...]}
#   quendar_bios_changes  two exports (as quendar_bios_export gives them),
#                         the earlier first, compared attribute by
#                         attribute: {"changed": [{"attribute", "before",
#                         "after"}, ...] sorted by name, where a side that
#                         does not hold the attribute reads "(not exported)"
#                         when its export named it so and "(absent)" when
#                         not; "not_compared": [name, ...], the attributes
#                         neither side could export, whose change nobody
#                         can tell}

import re

NOT_EXPORTED = "(not exported)"
ABSENT = "(absent)"

_SETTING = re.compile(r"\s*([^#\s][^:]*?)\s*:(.*)$")
_NOT_EXPORTED = re.compile(r"#\s*Not exported[^:]*:(.*)$")


def bios_export(text):
    settings = {}
    hidden = []
    for line in ("" if text is None else str(text)).splitlines():
        line = line.rstrip("\r")
        listed = _NOT_EXPORTED.match(line.strip())
        if listed:
            hidden.extend(name.strip() for name in listed.group(1).split(",") if name.strip())
            continue
        if line.lstrip().startswith("#"):
            continue
        setting = _SETTING.match(line)
        if setting:
            settings[setting.group(1)] = setting.group(2).strip()
    return {"settings": settings, "not_exported": sorted(set(hidden) - set(settings))}


def _side(export, name):
    if name in export["settings"]:
        return export["settings"][name]
    return NOT_EXPORTED if name in export["not_exported"] else ABSENT


def bios_changes(before, after):
    names = set(before["settings"]) | set(after["settings"])
    changed = []
    for name in sorted(names):
        was, now = _side(before, name), _side(after, name)
        if was != now:
            changed.append({"attribute": name, "before": was, "after": now})
    hidden = set(before["not_exported"]) & set(after["not_exported"])
    return {"changed": changed, "not_compared": sorted(hidden - names)}


class FilterModule:
    def filters(self):
        return {
            "quendar_bios_export": bios_export,
            "quendar_bios_changes": bios_changes,
        }
