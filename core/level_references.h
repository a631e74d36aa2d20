// The indices a level's records hold into one another: a linedef's vertices
// and sidedefs, a sidedef's sector. The builder follows them, and so do the
// engines, so one that leads to no record stops a build before anything is
// built from it. korvane and korvane-inspect judge them with these same
// functions, so the two give the same verdict in the same words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

// The first vertex index of `lines`, in their order, that is none of
// `vertexCount` records: "linedef 3 uses vertex 20; VERTEXES holds 12" (a
// negative index without the count); "" when every one is.
std::string VertexReferenceFault(const std::vector<LinedefRecord>& lines, std::int32_t vertexCount);

// The first sidedef a linedef names that SIDEDEFS does not hold ("linedef 7
// names right sidedef 500; SIDEDEFS holds 300"; -1 names none), else the
// first sector a sidedef names that SECTORS does not hold ("sidedef 12
// names sector 300; SECTORS holds 120"); "" when every one exists.
std::string SideReferenceFault(const std::vector<LinedefRecord>& lines,
                               const std::vector<SidedefRecord>& sides, std::size_t sectorCount);

// The segs `lines` make before any is cut: one for each side that has a
// sidedef.
std::int64_t SidesOfLinedefs(const std::vector<LinedefRecord>& lines);

// The references of linedefs to their vertices and sidedefs, and of
// sidedefs to their sectors, read as the 16 bits they are, unsigned, as the
// engines that read the extended node formats read them; a sidedef of all
// bits set is none.
void ReadLinedefReferencesUnsigned(std::vector<LinedefRecord>& lines);
void ReadSectorReferencesUnsigned(std::vector<SidedefRecord>& sides);

// The first of both, the vertices first, as the loader checks them.
std::string LevelReferenceFault(const std::vector<LinedefRecord>& lines, std::int32_t vertexCount,
                                const std::vector<SidedefRecord>& sides, std::size_t sectorCount);
