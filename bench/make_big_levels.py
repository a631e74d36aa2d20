#!/usr/bin/env python3
"""Writes big test levels, past the classic limit of 32,767 segs, as PWADs
(DOOM II format, the level in MAP01). The same arguments always give the
same file.

    bench/make_big_levels.py NAME OUT.wad
    bench/make_big_levels.py rooms|grid SIZE OUT.wad [--seed N]

The named levels, and the segs zdbsp builds of each:

    lines40k  41 x 41 rooms with two pillars each and no raised floor:
              39,852 linedefs, 54,403 segs
    lines60k  50 x 50 rooms: 59,400 linedefs, 94,861 segs
    segs100k  52 x 52 rooms with two raised floors each in place of the
              pillar: 64,272 linedefs, 53,664 vertexes, 21,424 sidedefs,
              13,416 sectors, 130,681 segs
    grid57    57 x 57 grid of rooms, each its own sector: 29,841 segs
    grid100   100 x 100 grid of rooms: 92,250 segs

A level of rooms is SIZE x SIZE rooms of varied size with shaken corners,
separated by solid space and joined by short corridors through doorways.
Each room holds a raised floor turned by a random angle and a turned pillar,
so partition lines cut segs as they do in real levels. A grid is
bench/make_synthetic.py's grid of SIZE x SIZE rooms, each its own sector.
Both carry a player 1 start, deathmatch starts, some items and a few
monsters. Records are written as unsigned 16-bit numbers (65,535 is "no
sidedef"), as the extended node formats' engines read them.
"""

import argparse
import math
import random
import struct
import sys

from make_synthetic import GridLevel, LUMP_ORDER, ROOM_SIZE, name_field, pwad_bytes
from make_tree_levels import Level

MOST_RECORDS = 65535
NO_SIDEDEF = 0xFFFF
COORDINATE_RANGE = range(-32768, 32768)

# Room layout, in map units: a room is ROOM_MIN..ROOM_MIN + ROOM_SPREAD wide
# and high, its corners moved by up to CORNER_SHAKE; rooms sit PITCH apart,
# so that at least 80 units of solid space part them.
PITCH = 576
ROOM_MIN = 384
ROOM_SPREAD = 64
CORNER_SHAKE = 24
DOOR_WIDTH = 64
RAISE = 16

PLAYER_ONE_START, DEATHMATCH_START = 1, 11
ITEMS = (2011, 2014, 2001, 2048)   # stimpack, health bonus, shotgun, clip box
MONSTER = 3004                     # former human
ALL_SKILLS = 7


class RoomsLevel(Level):
    """make_tree_levels' level with sidedefs shared by every line that faces
    the same sector the same way, as packed levels do: a level of 60,000
    lines then needs a few sidedefs per sector, not two per line."""

    def __init__(self):
        super().__init__()
        self._side_of = {}
        self.things = []

    def side(self, sector, middle="-"):
        key = (sector, middle)
        if key not in self._side_of:
            self._side_of[key] = super().side(sector, middle)
        return self._side_of[key]

    def records(self):
        """The level's records in the shape level_lumps takes."""
        linedefs = [(a, b, flags, 0, 0, right, left)
                    for a, b, flags, right, left in self.linedefs]
        # Two-sided sides show their wall above and below a step.
        sidedefs = [(0, 0, "-", "-", middle, sector) if middle != "-"
                    else (0, 0, "STARTAN3", "STARTAN3", "-", sector)
                    for middle, sector in self.sidedefs]
        sectors = [(floor, 128, 160 + 16 * (floor // RAISE)) for floor in self.sectors]
        return linedefs, sidedefs, self.vertexes, sectors


def turned_square(centre, half, angle):
    """The corners of a square of side 2 * half around `centre`, turned by
    `angle` radians, clockwise, on whole map units."""
    x, y = centre
    corners = []
    for quarter in range(4):
        turn = angle - quarter * math.pi / 2 + math.pi / 4
        reach = half * math.sqrt(2)
        corners.append((round(x + reach * math.cos(turn)), round(y + reach * math.sin(turn))))
    return corners


def point_at(a, b, along, value):
    """The point of the side a-b whose coordinate `along` (0 for x, 1 for y)
    is `value`, on whole map units."""
    share = (value - a[along]) / (b[along] - a[along])
    other = 1 - along
    point = [0, 0]
    point[along] = value
    point[other] = round(a[other] + share * (b[other] - a[other]))
    return tuple(point)


WEST, NORTH, EAST, SOUTH = range(4)


class RoomPlan:
    """Where one room's corners lie, clockwise from the south-west one."""

    def __init__(self, origin, shake):
        x, y = origin
        width = ROOM_MIN + shake.randint(0, ROOM_SPREAD)
        height = ROOM_MIN + shake.randint(0, ROOM_SPREAD)

        def moved(cx, cy):
            return (cx + shake.randint(-CORNER_SHAKE, CORNER_SHAKE),
                    cy + shake.randint(-CORNER_SHAKE, CORNER_SHAKE))

        self.origin = origin
        self.corners = [moved(x, y), moved(x, y + height),
                        moved(x + width, y + height), moved(x + width, y)]
        # Per side (west, north, east, south): the doorways along it, each
        # as (first point, second point, corridor sector) in the side's
        # clockwise direction.
        self.doors = [[], [], [], []]

    def outline(self):
        """The room's edges, clockwise: (start, end, corridor or None)."""
        edges = []
        for side, start in enumerate(self.corners):
            end = self.corners[(side + 1) % 4]
            point = start
            for first, second, corridor in self.doors[side]:
                edges += [(point, first, None), (first, second, corridor)]
                point = second
            edges.append((point, end, None))
        return edges


def join(level, first, first_side, second, second_side, along, shake):
    """A corridor from side `first_side` of room `first` to side
    `second_side` of room `second`, across the solid space between them;
    its doorways run along the axis `along` (0 for x, 1 for y)."""
    rooms_sides = ((first, first_side), (second, second_side))
    ends = [(plan.corners[side], plan.corners[(side + 1) % 4]) for plan, side in rooms_sides]
    low = max(min(a[along], b[along]) for a, b in ends)
    high = min(max(a[along], b[along]) for a, b in ends)
    start = shake.randint(low + 32, high - 32 - DOOR_WIDTH)
    corridor = level.sector()
    doors = []
    for (plan, side), (a, b) in zip(rooms_sides, ends):
        near, far = (point_at(a, b, along, start + width) for width in (0, DOOR_WIDTH))
        # In the room's clockwise order along its side.
        door = (near, far) if a[along] < b[along] else (far, near)
        plan.doors[side].append(door + (corridor,))
        doors.append(door)
    # Clockwise round the corridor, each doorway runs backwards: the walls
    # join the first one's start to the second one's end, and back.
    (first_start, first_end), (second_start, second_end) = doors
    level.wall(first_start, second_end, corridor)
    level.wall(second_start, first_end, corridor)


def raised_floor(level, centre, half, outside, shake):
    """A turned square of floor RAISE above the sector `outside`, parted from
    it by two-sided lines; returns its sector."""
    inside = level.sector(level.sectors[outside] + RAISE)
    corners = turned_square(centre, half, shake.uniform(0, math.pi / 2))
    for k, a in enumerate(corners):
        level.opening(a, corners[(k + 1) % 4], inside, outside)
    return inside


# Pillars stand in the middles of a room's quarters, clear of the raised
# floors (no wider than 120 units, at the middle) and of the walls.
PILLAR_SPOTS = ((96, 96), (288, 288), (96, 288), (288, 96))
PILLAR_HALF = 24
THING_SPOT = (192, 56)


def furnish(level, plan, sector, pillars, floors, shake):
    x, y = plan.origin
    centre = (x + 192, y + 192)
    floor = sector
    for step in range(floors):
        floor = raised_floor(level, centre, 60 - 20 * step, floor, shake)
    # The pillars stand on the room's own floor, outside the raised ones.
    for dx, dy in PILLAR_SPOTS[:pillars]:
        level.pillar(turned_square((x + dx, y + dy), PILLAR_HALF, shake.uniform(0, math.pi / 2)),
                     sector)


def rooms(size, pillars=1, floors=1, seed=1):
    """SIZE x SIZE rooms, centred on the map's origin."""
    shake = random.Random(seed)
    level = RoomsLevel()
    offset = -size * PITCH // 2
    plans = {(c, r): RoomPlan((offset + c * PITCH, offset + r * PITCH), shake)
             for r in range(size) for c in range(size)}
    room_sector = {place: level.sector() for place in plans}
    for (c, r), plan in plans.items():
        if (c + 1, r) in plans:
            join(level, plan, EAST, plans[(c + 1, r)], WEST, 1, shake)
        if (c, r + 1) in plans:
            join(level, plan, NORTH, plans[(c, r + 1)], SOUTH, 0, shake)
    for place, plan in plans.items():
        sector = room_sector[place]
        for start, end, corridor in plan.outline():
            if corridor is None:
                level.wall(start, end, sector)
            else:
                level.opening(start, end, sector, corridor)
        furnish(level, plan, sector, pillars, floors, shake)
    spots = [(plan.origin[0] + THING_SPOT[0], plan.origin[1] + THING_SPOT[1])
             for plan in plans.values()]
    level.things = place_things(spots, shake)
    return level


def grid(size, seed=1):
    """make_synthetic's grid of SIZE x SIZE rooms, its things added."""
    level = GridLevel(size, size, jitter=24, seed=seed)
    spots = [(c * ROOM_SIZE + ROOM_SIZE // 2, r * ROOM_SIZE + ROOM_SIZE // 2)
             for r in range(size) for c in range(size)]
    sectors = [(0, 128, 160)] * (size * size)
    records = (level.linedefs, level.sidedefs, level.vertexes, sectors)
    return records, place_things(spots, random.Random(seed))


def place_things(spots, shake):
    """A player 1 start on the first spot; deathmatch starts, items and
    monsters on others, picked by `shake`."""
    things = [(spots[0], PLAYER_ONE_START)]
    others = shake.sample(spots[1:], min(len(spots) - 1, 12))
    kinds = [DEATHMATCH_START] * 4 + list(ITEMS) * 2 + [MONSTER] * 2
    things += list(zip(others, kinds))
    return [(x, y, 90, kind, ALL_SKILLS) for (x, y), kind in things]


def check_records(linedefs, sidedefs, vertexes, sectors):
    for kind, records in (("linedefs", linedefs), ("sidedefs", sidedefs),
                          ("vertexes", vertexes), ("sectors", sectors)):
        if len(records) > MOST_RECORDS:
            raise ValueError(f"{len(records)} {kind}; at most {MOST_RECORDS} fit")
    if len(sidedefs) >= NO_SIDEDEF:
        raise ValueError(f"{len(sidedefs)} sidedefs; {NO_SIDEDEF} means none")
    if any(x not in COORDINATE_RANGE or y not in COORDINATE_RANGE for x, y in vertexes):
        raise ValueError("a vertex lies outside the map's 16-bit coordinates")


def level_lumps(records, things, marker="MAP01"):
    """The level's lumps; `records` are linedefs (v1, v2, flags, special, tag,
    right, left; -1 for none), sidedefs (x, y, upper, lower, middle, sector),
    vertexes (x, y) and sectors (floor, ceiling, light)."""
    check_records(*records)
    linedefs, sidedefs, vertexes, sectors = records
    data = {
        "THINGS": b"".join(struct.pack("<5h", *thing) for thing in things),
        "LINEDEFS": b"".join(struct.pack("<7H", *(field & 0xFFFF for field in line))
                             for line in linedefs),
        "SIDEDEFS": b"".join(struct.pack("<hh8s8s8sH", x, y, name_field(upper),
                                         name_field(lower), name_field(middle), sector)
                             for x, y, upper, lower, middle, sector in sidedefs),
        "VERTEXES": b"".join(struct.pack("<hh", x, y) for x, y in vertexes),
        "SECTORS": b"".join(struct.pack("<hh8s8shhh", floor, ceiling, name_field("FLOOR4_8"),
                                        name_field("CEIL3_5"), light, 0, 0)
                            for floor, ceiling, light in sectors),
    }
    return [(marker, b"")] + [(name, data.get(name, b"")) for name in LUMP_ORDER]


NAMED = {
    "lines40k": ("rooms", 41, {"pillars": 2, "floors": 0}),
    "lines60k": ("rooms", 50, {}),
    "segs100k": ("rooms", 52, {"pillars": 0, "floors": 2}),
    "grid57": ("grid", 57, {}),
    "grid100": ("grid", 100, {}),
}


def build(family, size, seed=1, **options):
    """The level's (records, things)."""
    if family == "grid":
        return grid(size, seed)
    level = rooms(size, seed=seed, **options)
    return level.records(), level.things


def write_level(path, family, size, seed=1, **options):
    """Writes the level to `path`; returns its record counts by lump name."""
    records, things = build(family, size, seed, **options)
    with open(path, "wb") as out:
        out.write(pwad_bytes(level_lumps(records, things)))
    return dict(zip(("linedefs", "sidedefs", "vertexes", "sectors"), map(len, records)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("level", help="a named level, or the family rooms or grid")
    parser.add_argument("rest", nargs="+", metavar="[SIZE] OUT.wad")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.level in NAMED and len(args.rest) == 1:
        family, size, options = NAMED[args.level]
    elif args.level in ("rooms", "grid") and len(args.rest) == 2 and args.rest[0].isdigit():
        family, size, options = args.level, int(args.rest[0]), {}
    else:
        parser.error(f"give one of {', '.join(NAMED)} and OUT.wad, or rooms|grid SIZE OUT.wad")
    output = args.rest[-1]
    try:
        counts = write_level(output, family, size, args.seed, **options)
    except ValueError as error:
        sys.exit(f"make_big_levels: {error}")
    print(f"{output}: {family} {size}x{size}, " +
          ", ".join(f"{count} {kind}" for kind, count in counts.items()))


if __name__ == "__main__":
    main()
