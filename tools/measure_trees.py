#!/usr/bin/env python3
"""Measures the node trees of a built WAD, level by level.

    tools/measure_trees.py OUT.WAD [MORE.WAD ...]

For each level: subsectors that are not convex (an end of one of its segs
lies more than 2 units behind the line of another of its segs' linedefs),
nodes whose line is the line of no linedef, subsectors whose segs face more
than one sector, the tree's depth (its longest path from the root) and the
seg count. The last line of each WAD sums them, with the mean depth over
its levels. Reads the DOOM node format only.
"""

import math
import re
import struct
import sys

LEVEL_NAME = re.compile(r"^(E\dM\d|MAP\d\d)$")
BEHIND = 2.0


def lumps(data):
    count, offset = struct.unpack_from("<ii", data, 4)
    for i in range(count):
        position, size, name = struct.unpack_from("<ii8s", data, offset + 16 * i)
        yield name.rstrip(b"\0").decode("ascii", "replace"), data[position:position + size]


def records(lump, form):
    size = struct.calcsize(form)
    return [struct.unpack_from(form, lump, at) for at in range(0, len(lump) - size + 1, size)]


def levels(data):
    level = None
    for name, lump in lumps(data):
        if LEVEL_NAME.match(name):
            if level:
                yield level
            level = {"name": name}
        elif level is not None and name in ("VERTEXES", "LINEDEFS", "SIDEDEFS", "SEGS",
                                            "SSECTORS", "NODES"):
            level[name] = lump
    if level:
        yield level


def line_key(x, y, dx, dy):
    """The line through (x, y) running (dx, dy), the same for every way of
    naming it: the smallest whole direction up to its sign, and its offset."""
    g = math.gcd(dx, dy) or 1
    dx, dy = dx // g, dy // g
    if dx < 0 or (dx == 0 and dy < 0):
        dx, dy = -dx, -dy
    return dx, dy, x * dy - y * dx


def measure(level):
    vertexes = records(level["VERTEXES"], "<hh")
    linedefs = records(level["LINEDEFS"], "<hhhhhhh")
    sidedefs = records(level["SIDEDEFS"], "<hh8s8s8sh")
    segs = records(level["SEGS"], "<hhhhhh")
    subsectors = records(level["SSECTORS"], "<hh")
    nodes = records(level["NODES"], "<hhhhhhhhhhhhhh")

    def linedef_line(seg):
        v1, v2 = linedefs[seg[3]][0], linedefs[seg[3]][1]
        if seg[4]:
            v1, v2 = v2, v1
        return vertexes[v1], vertexes[v2]

    def sector(seg):
        line = linedefs[seg[3]]
        side = line[6] if seg[4] else line[5]
        return sidedefs[side & 0xFFFF][5] if side != -1 else None

    non_convex = two_sectors = 0
    worst = 0.0
    for count, first in subsectors:
        own = [segs[(first & 0xFFFF) + i] for i in range(count & 0xFFFF)]
        if len({sector(s) for s in own}) > 1:
            two_sectors += 1
        points = [vertexes[s[k]] for s in own for k in (0, 1)]
        farthest = 0.0
        for s in own:
            (x1, y1), (x2, y2) = linedef_line(s)
            length = math.hypot(x2 - x1, y2 - y1)
            if length == 0:
                continue
            for px, py in points:
                farthest = max(farthest, ((x2 - x1) * (py - y1) - (y2 - y1) * (px - x1)) / length)
        if farthest > BEHIND:
            non_convex += 1
            worst = max(worst, farthest)

    lines = set()
    for line in linedefs:
        (x1, y1), (x2, y2) = vertexes[line[0]], vertexes[line[1]]
        if (x1, y1) != (x2, y2):
            lines.add(line_key(x1, y1, x2 - x1, y2 - y1))

    def on_a_linedef(node):
        x, y, dx, dy = node[:4]
        if line_key(x, y, dx, dy) in lines:
            return True
        if max(abs(dx), abs(dy)) < 16384:
            return False
        # A line halved to fit a node: both ends of a linedef within half a
        # unit of it, running its way.
        length = math.hypot(dx, dy)
        for line in linedefs:
            (x1, y1), (x2, y2) = vertexes[line[0]], vertexes[line[1]]
            if max(abs(dx * (py - y) - dy * (px - x)) for px, py in ((x1, y1), (x2, y2))) \
                    <= 0.5 * length:
                return True
        return False

    off_lines = sum(1 for node in nodes if not on_a_linedef(node))

    depth = 0
    if nodes:
        stack = [(len(nodes) - 1, 1)]
        while stack:
            n, d = stack.pop()
            depth = max(depth, d)
            for child in nodes[n][12:14]:
                if not child & 0x8000:
                    stack.append((child, d + 1))
    return {"non_convex": non_convex, "worst": worst, "off_lines": off_lines,
            "two_sectors": two_sectors, "depth": depth, "segs": len(segs)}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print("wad level non_convex worst_behind off_lines two_sectors depth segs")
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        found = [(level["name"], measure(level)) for level in levels(data) if "NODES" in level]
        for name, m in found:
            print(f"{path} {name} {m['non_convex']} {m['worst']:.1f} {m['off_lines']} "
                  f"{m['two_sectors']} {m['depth']} {m['segs']}")
        total = lambda key: sum(m[key] for _, m in found)
        mean = total("depth") / max(1, len(found))
        print(f"{path} ALL({len(found)}) {total('non_convex')} "
              f"{max((m['worst'] for _, m in found), default=0):.1f} {total('off_lines')} "
              f"{total('two_sectors')} mean={mean:.1f},max={max(m['depth'] for _, m in found)} "
              f"{total('segs')}")


if __name__ == "__main__":
    main()
