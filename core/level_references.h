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

// "linedef 3 uses vertex 20; VERTEXES holds 12" (a negative index without
// the count), or "" when `vertex` is one of the `vertexCount` records.
std::string VertexReferenceFault(std::int32_t line, std::int16_t vertex, std::int32_t vertexCount);

// Whether every vertex index of `lines` is one of `vertexCount` records:
// when not, VertexReferenceFault tells which is not.
bool VertexIndicesWithin(const std::vector<LinedefRecord>& lines, std::int32_t vertexCount);

// The first sidedef a linedef names that SIDEDEFS does not hold ("linedef 7
// names right sidedef 500; SIDEDEFS holds 300"; -1 names none), else the
// first sector a sidedef names that SECTORS does not hold ("sidedef 12
// names sector 300; SECTORS holds 120"); "" when every one exists.
std::string SideReferenceFault(const std::vector<LinedefRecord>& lines,
                               const std::vector<SidedefRecord>& sides, std::size_t sectorCount);
