// The recursive division of a seg list into nodes and subsectors.
#pragma once

#include <cstdint>

#include "core/records.h"

// Child references: bit 15 set marks a subsector index in the low 15 bits.
inline constexpr std::uint16_t kSubsectorBit = 0x8000;

// Builds the subtree of `list` (at least one seg, no spare element) and
// returns its child reference: the index of the node made for it, or, when
// no seg of the list can divide it, the subsector the whole list becomes.
// The left subtree is always built before the right one.
std::int16_t CreateNode(const SegList& list);
