#!/usr/bin/env python3
"""Writes the levels the extended trees are measured on, one PWAD of four
maps, the same file every time:

    MAP01  a maze of 40 by 40 cells of 64 units, one sector, its walls solid
           blocks (the deep, one-sided chains of an unweighed rating)
    MAP02  a hall with 12 by 8 square pillars, every other one turned by
           about 27 degrees, so that cuts fall between whole units
    MAP03  three long halls running 1 across for every 3 up and 2 across for
           every 1 up, each parted into rooms by two-sided lines
    MAP04  a grid of 24 by 24 rooms, each its own sector, with a pillar turned
           by about 27 degrees in each

    bench/make_tree_levels.py OUT.wad
"""

import random
import struct
import sys

from make_synthetic import name_field, pwad_bytes, LUMP_ORDER

LINE_IMPASSABLE = 0x0001
LINE_TWO_SIDED = 0x0004


class Level:
    def __init__(self):
        self.vertexes, self.linedefs, self.sidedefs, self.sectors = [], [], [], []
        self._vertex_at = {}
        self.start = (0, 0)

    def vertex(self, x, y):
        if (x, y) not in self._vertex_at:
            self._vertex_at[(x, y)] = len(self.vertexes)
            self.vertexes.append((x, y))
        return self._vertex_at[(x, y)]

    def sector(self, floor=0):
        self.sectors.append(floor)
        return len(self.sectors) - 1

    def side(self, sector, middle="-"):
        self.sidedefs.append((middle, sector))
        return len(self.sidedefs) - 1

    def wall(self, a, b, sector):
        """A one-sided line from a to b, `sector` on its right."""
        self.linedefs.append((self.vertex(*a), self.vertex(*b), LINE_IMPASSABLE,
                              self.side(sector, "STARTAN3"), -1))

    def opening(self, a, b, front, back):
        self.linedefs.append((self.vertex(*a), self.vertex(*b), LINE_TWO_SIDED,
                              self.side(front), self.side(back)))

    def room(self, corners, sector):
        """Walls around `corners`, given clockwise, facing in."""
        for i, a in enumerate(corners):
            self.wall(a, corners[(i + 1) % len(corners)], sector)

    def pillar(self, corners, sector):
        """Walls around `corners`, given clockwise, facing out."""
        self.room(list(reversed(corners)), sector)

    def lumps(self, marker):
        data = {
            "THINGS": struct.pack("<5h", self.start[0], self.start[1], 90, 1, 7),
            "LINEDEFS": b"".join(struct.pack("<7h", a, b, flags, 0, 0, right, left)
                                 for a, b, flags, right, left in self.linedefs),
            "SIDEDEFS": b"".join(struct.pack("<hh8s8s8sh", 0, 0, name_field("-"),
                                             name_field("-"), name_field(middle), sector)
                                 for middle, sector in self.sidedefs),
            "VERTEXES": b"".join(struct.pack("<hh", x, y) for x, y in self.vertexes),
            "SECTORS": b"".join(struct.pack("<hh8s8shhh", floor, floor + 128,
                                            name_field("FLOOR4_8"), name_field("CEIL3_5"),
                                            160, 0, 0) for floor in self.sectors),
        }
        return [(marker, b"")] + [(name, data.get(name, b"")) for name in LUMP_ORDER]


def turned_square(x, y):
    """A square of about 50 units turned by about 27 degrees, clockwise."""
    return [(x, y), (x - 23, y + 45), (x + 22, y + 68), (x + 45, y + 23)]


def maze(cells=40, size=64, seed=3):
    level = Level()
    sector = level.sector()
    shake = random.Random(seed)
    grid = 2 * cells + 1
    open_cells = set()
    stack = [(0, 0)]
    seen = {(0, 0)}
    while stack:
        c, r = stack[-1]
        open_cells.add((2 * c + 1, 2 * r + 1))
        steps = [(dc, dr) for dc, dr in ((1, 0), (-1, 0), (0, 1), (0, -1))
                 if 0 <= c + dc < cells and 0 <= r + dr < cells and (c + dc, r + dr) not in seen]
        if not steps:
            stack.pop()
            continue
        dc, dr = shake.choice(steps)
        open_cells.add((2 * c + 1 + dc, 2 * r + 1 + dr))
        seen.add((c + dc, r + dr))
        stack.append((c + dc, r + dr))
    # Each edge between an open cell and a solid one is a wall facing the
    # open cell: clockwise around the open cell's inside.
    for (c, r) in sorted(open_cells):
        x, y = c * size - grid * size // 2, r * size - grid * size // 2
        corners = [(x, y), (x, y + size), (x + size, y + size), (x + size, y)]
        neighbours = [(c - 1, r), (c, r + 1), (c + 1, r), (c, r - 1)]
        for i, neighbour in enumerate(neighbours):
            if neighbour not in open_cells:
                level.wall(corners[i], corners[(i + 1) % 4], sector)
    level.start = (size + size // 2 - grid * size // 2,) * 2
    return level


def pillar_hall(columns=12, rows=8, spacing=160):
    level = Level()
    sector = level.sector()
    width, height = columns * spacing + 64, rows * spacing + 64
    level.room([(0, 0), (0, height), (width, height), (width, 0)], sector)
    for c in range(columns):
        for r in range(rows):
            x, y = 64 + c * spacing, 64 + r * spacing
            if (c + r) % 2:
                level.pillar(turned_square(x + 24, y), sector)
            else:
                level.pillar([(x, y), (x, y + 64), (x + 64, y + 64), (x + 64, y)], sector)
    level.start = (32, 32)
    return level


def diagonal_halls():
    level = Level()
    for hall, (run_x, run_y, origin) in enumerate(((1, 3, (0, 0)), (2, 1, (3000, -6000)),
                                                  (-1, 3, (-3000, 0)))):
        width = 128
        steps = 14
        # Across the hall: perpendicular to its run, rounded to whole units.
        length = (run_x * run_x + run_y * run_y) ** 0.5
        across = (round(run_y * width / length), round(-run_x * width / length))
        previous = level.sector(8 * hall)
        for step in range(steps):
            a = (origin[0] + run_x * 150 * step, origin[1] + run_y * 150 * step)
            b = (a[0] + run_x * 150, a[1] + run_y * 150)
            c = (b[0] + across[0], b[1] + across[1])
            d = (a[0] + across[0], a[1] + across[1])
            # Clockwise: a, b on the left wall, then c, d on the right one.
            left_first = run_x * across[1] - run_y * across[0] < 0
            if not left_first:
                a, b, c, d = d, c, b, a
            level.wall(a, b, previous)
            level.wall(c, d, previous)
            if step == 0:
                level.wall(d, a, previous)
            if step == steps - 1:
                level.wall(b, c, previous)
            else:
                following = level.sector(8 * hall + 8 * (step % 2))
                level.opening(b, c, previous, following)
                previous = following
        if hall == 0:
            level.start = (origin[0] + across[0] // 2 + run_x * 20,
                           origin[1] + across[1] // 2 + run_y * 20)
    return level


def pillared_grid(rooms=24, size=192):
    level = Level()
    sector_of = {(c, r): level.sector(8 * ((c + r) % 3)) for c in range(rooms) for r in range(rooms)}
    for c in range(rooms + 1):
        for r in range(rooms):
            a, b = (c * size, r * size), (c * size, (r + 1) * size)
            east, west = sector_of.get((c, r)), sector_of.get((c - 1, r))
            if east is not None and west is not None:
                level.opening(a, b, east, west)
            elif east is not None:
                level.wall(a, b, east)
            else:
                level.wall(b, a, west)
    for r in range(rooms + 1):
        for c in range(rooms):
            a, b = (c * size, r * size), ((c + 1) * size, r * size)
            south, north = sector_of.get((c, r - 1)), sector_of.get((c, r))
            if south is not None and north is not None:
                level.opening(a, b, south, north)
            elif south is not None:
                level.wall(a, b, south)
            else:
                level.wall(b, a, north)
    for (c, r), sector in sector_of.items():
        level.pillar(turned_square(c * size + 90, r * size + 60), sector)
    level.start = (24, 24)
    return level


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    lumps = []
    for number, make in enumerate((maze, pillar_hall, diagonal_halls, pillared_grid), start=1):
        lumps += make().lumps(f"MAP{number:02d}")
    with open(sys.argv[1], "wb") as out:
        out.write(pwad_bytes(lumps))


if __name__ == "__main__":
    main()
