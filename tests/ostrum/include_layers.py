#!/usr/bin/env python3
"""Checks Ostrum's #include lines against the layers the developers' guide
lists: a file may include files of its own layer and of the layers below it
(listed before it), no file of a layer above; no two files include each
other, directly or round a longer loop; and every file of Ostrum/ stands in
some layer, so the list cannot fall behind the code.

    include_layers.py <guide.md> <Ostrum source dir>

The guide's list is the numbered list under the heading "Ostrum's layers",
bottom layer first, each item naming its files in backticks without their
extension ("Ostrum" names Ostrum.h and Ostrum.cpp; "report/RunPage" a file
of Ostrum/report/). Headers the build generates and the support library's
are not Ostrum's files and are not checked.
"""
import os
import re
import sys


def layers_of(guide):
    layers = []
    inside = False
    with open(guide, encoding="utf-8") as text:
        for line in text:
            if line.startswith("#"):
                inside = line.strip().lstrip("#").strip() == "Ostrum's layers"
                continue
            match = re.match(r"\s*\d+\.\s+\*\*([^*]+)\*\*(.*)", line) if inside else None
            if match:
                layers.append((match.group(1), re.findall(r"`([^`]+)`", match.group(2))))
            elif inside and layers and line.startswith("   ") and line.strip():
                layers[-1][1].extend(re.findall(r"`([^`]+)`", line))
    return layers


def sources(top):
    found = {}
    for folder in ("", "report"):
        for name in sorted(os.listdir(os.path.join(top, folder))):
            stem, ext = os.path.splitext(name)
            if ext in (".h", ".cpp"):
                found[os.path.join(folder, name)] = os.path.join(folder, stem)
    return found


def main():
    guide, top = sys.argv[1], sys.argv[2]
    layers = layers_of(guide)
    if not layers:
        print(f"{guide}: no numbered list under a heading \"Ostrum's layers\"")
        return 1
    layer_of = {}
    faults = []
    for index, (name, modules) in enumerate(layers):
        for module in modules:
            if module in layer_of:
                faults.append(f"{module} is listed in two layers")
            layer_of[module] = index
    files = sources(top)
    by_name = {}
    for path, module in files.items():
        by_name.setdefault(os.path.basename(path), []).append(path)
    for module in sorted(set(files.values()) - set(layer_of)):
        faults.append(f"{module} is in no layer of the guide")
    for module in sorted(set(layer_of) - set(files.values())):
        faults.append(f"{module} is listed in the guide but no such file exists")
    edges = {}
    for path, module in files.items():
        with open(os.path.join(top, path), encoding="utf-8") as text:
            included = re.findall(r'^\s*#\s*include\s+"([^"]+)"', text.read(), re.M)
        for name in included:
            folder = os.path.dirname(path)
            target = os.path.normpath(os.path.join(folder, name))
            if target not in files:
                candidates = by_name.get(os.path.basename(name), [])
                if len(candidates) != 1:
                    continue  # the support library's, or generated
                target = candidates[0]
            other = files[target]
            if other == module:
                continue
            edges.setdefault(module, set()).add(other)
            if module in layer_of and other in layer_of and layer_of[other] > layer_of[module]:
                faults.append(f"{path} ({layers[layer_of[module]][0]}) includes {target}, "
                              f"which stands above it ({layers[layer_of[other]][0]})")
    # No loop: a file that reaches itself through its includes.
    state = {}

    def visit(module, trail):
        state[module] = 1
        for other in sorted(edges.get(module, ())):
            if state.get(other) == 1:
                loop = trail[trail.index(other):] + [other]
                faults.append("files include each other: " + " -> ".join(loop))
            elif other not in state:
                visit(other, trail + [other])
        state[module] = 2

    for module in sorted(edges):
        if module not in state:
            visit(module, [module])
    for fault in faults:
        print(fault)
    print(f"{len(files)} files in {len(layers)} layers: "
          + ("every include goes down or across" if not faults else f"{len(faults)} faults"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
