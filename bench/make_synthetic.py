#!/usr/bin/env python3
"""Writes a synthetic benchmark level: a grid of square rooms as a PWAD.

Every room is a sector of its own and neighbouring rooms are joined by
two-sided lines, so the node builder has to divide the level down to single
rooms. Each wall is two linedefs meeting at its midpoint, so a room has
eight segs. All the lines that face one room share that room's sidedef (one
for its open sides, one for its outer walls), as packed levels do: that
keeps the sidedef count far below the seg count, so levels of about 5,000
segs fit in 2184 sidedefs. The grid's corners are moved by a small, seeded
amount: lines that are not collinear make partition lines cross other
walls, so the level also exercises seg cutting, as real levels do. The same
arguments always give the same file.

    bench/make_synthetic.py COLUMNS ROWS OUT.wad [--jitter UNITS] [--seed N]
"""

import argparse
import random
import struct
import sys

ROOM_SIZE = 256
DEFAULT_JITTER = 24
DEFAULT_SEED = 1

# The level's lumps after the marker, in the standard order. The node lumps
# and REJECT/BLOCKMAP are left empty: every node builder makes them anew.
LUMP_ORDER = ("THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
              "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP")

# The most linedefs and sidedefs a level may have for Korvane.
MOST_LINEDEFS = 4681
MOST_SIDEDEFS = 2184

LINE_IMPASSABLE = 0x0001
LINE_TWO_SIDED = 0x0004
PLAYER_ONE_START = 1


def name_field(name):
    return name.encode("ascii")[:8].ljust(8, b"\0")


def pwad_bytes(lumps):
    """A PWAD holding `lumps`, a list of (name, data), in that order."""
    header_size = 12
    data = b"".join(lump for _, lump in lumps)
    directory = bytearray()
    position = header_size
    for name, lump in lumps:
        directory += struct.pack("<ii", position, len(lump)) + name_field(name)
        position += len(lump)
    header = b"PWAD" + struct.pack("<ii", len(lumps), header_size + len(data))
    return header + data + bytes(directory)


class GridLevel:
    """A columns x rows grid of rooms; room (c, r) is sector r * columns + c."""

    def __init__(self, columns, rows, jitter, seed):
        self.columns = columns
        self.rows = rows
        shake = random.Random(seed)
        # Even moves keep every wall's midpoint on whole map units.
        half = jitter // 2
        self.vertexes = [(c * ROOM_SIZE + 2 * shake.randint(-half, half),
                          r * ROOM_SIZE + 2 * shake.randint(-half, half))
                         for r in range(rows + 1) for c in range(columns + 1)]
        self.linedefs = []
        self.sidedefs = []
        self._side_of_room = {}
        self._add_lines()

    def corner(self, c, r):
        return r * (self.columns + 1) + c

    def room(self, c, r):
        inside = 0 <= c < self.columns and 0 <= r < self.rows
        return r * self.columns + c if inside else None

    def _side(self, sector, middle):
        key = (sector, middle)
        if key not in self._side_of_room:
            self._side_of_room[key] = len(self.sidedefs)
            self.sidedefs.append((0, 0, "-", "-", middle, sector))
        return self._side_of_room[key]

    def _add_wall(self, start, end, right_room, left_room):
        # The midpoint lies exactly on the wall, as the corners' moves are
        # even, so the room stays convex.
        (xs, ys), (xe, ye) = self.vertexes[start], self.vertexes[end]
        middle = len(self.vertexes)
        self.vertexes.append(((xs + xe) // 2, (ys + ye) // 2))
        self._add_line(start, middle, right_room, left_room)
        self._add_line(middle, end, right_room, left_room)

    def _add_line(self, start, end, right_room, left_room):
        # A wall on the grid's edge turns so that its one room lies on its
        # right, where the front side of a one-sided line must be.
        if right_room is None:
            start, end, right_room, left_room = end, start, left_room, None
        if left_room is None:
            right = self._side(right_room, "STARTAN3")
            self.linedefs.append((start, end, LINE_IMPASSABLE, 0, 0, right, -1))
            return
        right = self._side(right_room, "-")
        left = self._side(left_room, "-")
        self.linedefs.append((start, end, LINE_TWO_SIDED, 0, 0, right, left))

    def _add_lines(self):
        # A line running +x has the room below it on its right; one running
        # +y has the room to its right (east) on its right.
        for r in range(self.rows + 1):
            for c in range(self.columns):
                self._add_wall(self.corner(c, r), self.corner(c + 1, r),
                               self.room(c, r - 1), self.room(c, r))
        for c in range(self.columns + 1):
            for r in range(self.rows):
                self._add_wall(self.corner(c, r), self.corner(c, r + 1),
                               self.room(c, r), self.room(c - 1, r))

    def lumps(self, marker="MAP01"):
        start = (ROOM_SIZE // 2, ROOM_SIZE // 2, 90, PLAYER_ONE_START, 7)
        sector = struct.pack("<hh8s8shhh", 0, 128, name_field("FLOOR4_8"),
                             name_field("CEIL3_5"), 160, 0, 0)
        data = {
            "THINGS": struct.pack("<5h", *start),
            "LINEDEFS": b"".join(struct.pack("<7h", *line) for line in self.linedefs),
            "SIDEDEFS": b"".join(struct.pack("<hh8s8s8sh", x, y, name_field(upper),
                                             name_field(lower), name_field(middle), sec)
                                 for x, y, upper, lower, middle, sec in self.sidedefs),
            "VERTEXES": b"".join(struct.pack("<hh", x, y) for x, y in self.vertexes),
            "SECTORS": sector * (self.columns * self.rows),
        }
        return [(marker, b"")] + [(name, data.get(name, b"")) for name in LUMP_ORDER]

    def check_limits(self):
        if len(self.linedefs) > MOST_LINEDEFS or len(self.sidedefs) > MOST_SIDEDEFS:
            raise ValueError(f"a {self.columns}x{self.rows} grid has {len(self.linedefs)} "
                             f"linedefs and {len(self.sidedefs)} sidedefs; at most "
                             f"{MOST_LINEDEFS} and {MOST_SIDEDEFS} fit")


def write_grid_level(path, columns, rows, jitter=DEFAULT_JITTER, seed=DEFAULT_SEED):
    """Writes the grid level to `path`; returns its linedef and sidedef counts."""
    level = GridLevel(columns, rows, jitter, seed)
    level.check_limits()
    with open(path, "wb") as out:
        out.write(pwad_bytes(level.lumps()))
    return len(level.linedefs), len(level.sidedefs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("columns", type=int)
    parser.add_argument("rows", type=int)
    parser.add_argument("output")
    parser.add_argument("--jitter", type=int, default=DEFAULT_JITTER,
                        help="largest move of a corner, in map units")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    args = parser.parse_args()
    try:
        lines, sides = write_grid_level(args.output, args.columns, args.rows,
                                        args.jitter, args.seed)
    except ValueError as error:
        sys.exit(f"make_synthetic: {error}")
    print(f"{args.output}: {args.columns}x{args.rows} rooms, {lines} linedefs, {sides} sidedefs")


if __name__ == "__main__":
    main()
