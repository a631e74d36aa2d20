// Choosing the partition seg of a list.
#pragma once

#include <cstdint>

#include "core/records.h"

// Rates every seg of `list` as a partition line, cost 8 * cuts (plus 8 for a
// diagonal line) + the larger side count, and returns the index of the
// cheapest, the first of equals; -1 when no seg has anything on its left.
// Turns the spinner after a status text of `statusLength` characters.
std::int16_t PickPartition(const SegList& list, int statusLength);
