#!/usr/bin/env python3
"""Reads the node tree a builder wrote: its format and how many segs,
subsectors and nodes it holds, from classic SEGS/SSECTORS/NODES lumps or
from an XNOD or ZNOD NODES lump (ZNOD is XNOD's body, deflated).

    bench/built_tree.py OUT.wad [MAP01]
"""

import struct
import sys
import zlib

from compare_peers import read_directory

CLASSIC_SEG_SIZE, CLASSIC_SUBSECTOR_SIZE, CLASSIC_NODE_SIZE = 12, 4, 28
EXTENDED_VERTEX_SIZE, EXTENDED_SUBSECTOR_SIZE, EXTENDED_SEG_SIZE = 8, 4, 11
LEVEL_LUMPS = 10


class Tree:
    def __init__(self, form, segs, subsectors, nodes, stored_bytes, body_bytes):
        self.form = form
        self.segs = segs
        self.subsectors = subsectors
        self.nodes = nodes
        # The NODES lump as stored, and its body once inflated (ZNOD only
        # differs): engines that inflate into a fixed buffer care.
        self.stored_bytes = stored_bytes
        self.body_bytes = body_bytes

    def __str__(self):
        inflated = (f", inflates {self.body_bytes / self.stored_bytes:.2f} times"
                    if self.form == "ZNOD" else "")
        return (f"{self.form}: {self.segs} segs, {self.subsectors} subsectors, "
                f"{self.nodes} nodes{inflated}")


def level_lumps(wad, marker):
    """The lumps after `marker` in the WAD bytes `wad`, by name."""
    entries = read_directory(wad)
    names = [name for name, _, _ in entries]
    if marker not in names:
        raise ValueError(f"no level {marker}")
    start = names.index(marker) + 1
    return {name: wad[position:position + size]
            for name, position, size in entries[start:start + LEVEL_LUMPS]}


def extended_counts(body):
    """(segs, subsectors, nodes) of an XNOD body, the part after its magic."""
    _, new_vertexes = struct.unpack_from("<II", body, 0)
    position = 8 + EXTENDED_VERTEX_SIZE * new_vertexes
    (subsectors,) = struct.unpack_from("<I", body, position)
    position += 4 + EXTENDED_SUBSECTOR_SIZE * subsectors
    (segs,) = struct.unpack_from("<I", body, position)
    position += 4 + EXTENDED_SEG_SIZE * segs
    (nodes,) = struct.unpack_from("<I", body, position)
    return segs, subsectors, nodes


def read_tree(path, marker="MAP01"):
    with open(path, "rb") as source:
        lumps = level_lumps(source.read(), marker)
    nodes = lumps.get("NODES", b"")
    magic = nodes[:4]
    if magic in (b"XNOD", b"ZNOD"):
        body = nodes[4:] if magic == b"XNOD" else zlib.decompress(nodes[4:])
        return Tree(magic.decode(), *extended_counts(body), len(nodes), len(body) + 4)
    return Tree("classic", len(lumps.get("SEGS", b"")) // CLASSIC_SEG_SIZE,
                len(lumps.get("SSECTORS", b"")) // CLASSIC_SUBSECTOR_SIZE,
                len(nodes) // CLASSIC_NODE_SIZE, len(nodes), len(nodes))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    try:
        print(read_tree(*sys.argv[1:]))
    except (OSError, ValueError, struct.error, zlib.error) as error:
        sys.exit(f"built_tree: {error}")


if __name__ == "__main__":
    main()
