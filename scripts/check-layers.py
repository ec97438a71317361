#!/usr/bin/env python3
"""The layer rule of the source folders, read from their #include "..." lines.

Folders stand in layers, highest first:

    shell
    catalogue  browse  diskettes  reports
    runner  viewer  common
    runtime/expr  runtime/tables  runtime/index  runtime/memvars  runtime/files  runtime/screen
    runtime/errors  tools
    platform/terminal  platform/machine  platform/dos  platform/fat  platform

A folder includes folders of lower layers, and folders of its own layer only where no circle
forms. Tests, benchmarks, fuzz targets, the soak checker and the demo generator stand above
everything. Prints
every include that goes up a layer and every circle within a layer, and exits 1 when there is
one. The service folders of the run-time and of the small PC work as one layer each (the error
policy shows its messages on the screen, and the screen raises errors): circles among them are
printed as notes.

Usage: scripts/check-layers.py [ROOT]
"""
import os
import re
import sys

LAYERS = [
    ["shell"],
    ["catalogue", "browse", "diskettes", "reports"],
    ["runner", "viewer", "common"],
    ["runtime/expr", "runtime/tables", "runtime/index", "runtime/memvars", "runtime/files",
     "runtime/screen", "runtime/errors", "tools"],
    ["platform/terminal", "platform/machine", "platform/dos", "platform/fat", "platform"],
]
OUTSIDE = ("tests", "bench", "fuzz", "soak", "demogen", "build")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The layer folder a file (or an included path) belongs to, None for files outside."""
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if parts[0] in ("runtime", "platform") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] == "tools":
        return "tools"
    return parts[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    rank = {f: i for i, line in enumerate(LAYERS) for f in line}
    upward = []
    edges = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root).replace(os.sep, "/")
        if rel_dir.split("/")[0] in OUTSIDE or rel_dir.startswith(".") and rel_dir != ".":
            dirnames[:] = []
            continue
        for name in filenames:
            if not name.endswith((".h", ".cpp", ".cc")):
                continue
            rel = (rel_dir + "/" + name) if rel_dir != "." else name
            source = folder_of(rel)
            if source is None or source not in rank:
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1))
                    if target is None or target == source or target not in rank:
                        continue
                    if rank[target] < rank[source]:
                        upward.append(f"{rel}:{number}: {source}/ includes {m.group(1)} from the higher {target}/")
                    elif rank[target] == rank[source]:
                        edges.setdefault(source, set()).add(target)
    circles, notes = [], []
    for c in find_circles(edges):
        inside = {f.split("/")[0] for f in c}
        (notes if len(inside) == 1 and inside <= {"runtime", "platform"} else circles).append(c)
    for u in upward:
        print(u)
    for c in circles:
        print("circle: " + " -> ".join(f + "/" for f in c + [c[0]]))
    for c in notes:
        print("note, inside one service layer: " + " -> ".join(f + "/" for f in c + [c[0]]))
    if upward or circles:
        print(f"layer rule broken: {len(upward)} upward includes, {len(circles)} circles")
        return 1
    print("layer rule kept")
    return 0


def find_circles(edges):
    """Each elementary circle once, by depth-first search from every folder in order."""
    circles = []
    seen = set()
    nodes = sorted(set(edges) | {t for ts in edges.values() for t in ts})
    for start in nodes:
        stack = [(start, [start])]
        while stack:
            node, path = stack.pop()
            for nxt in sorted(edges.get(node, ())):
                if nxt == start:
                    key = frozenset(path)
                    if key not in seen:
                        seen.add(key)
                        circles.append(path)
                elif nxt not in path and nxt > start:
                    stack.append((nxt, path + [nxt]))
    return circles


if __name__ == "__main__":
    sys.exit(main())
