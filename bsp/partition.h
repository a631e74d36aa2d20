// Choosing the partition seg of a list.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

// A cost no candidate reaches: the give-up bound a rating starts from.
inline constexpr std::int32_t kNoPartitionCost = 32767;

// Rates every seg of `list` as a partition line, cost 8 * cuts (plus 8 for a
// diagonal line) + the larger side count, and returns the index of the
// cheapest, the first of equals; -1 when no seg has anything on its left.
// Turns the spinner after a status text of `statusLength` characters.
// A candidate is given up once its cost passes the threads' shared bound,
// which starts at `bound`: the tests lower it to stand for a candidate of
// that cost another thread has already accepted.
std::int16_t PickPartition(const SegList& list, int statusLength, std::int32_t bound = kNoPartitionCost);

// One thread's choice: its cheapest candidate, the first of equals.
struct PartitionChoice {
    std::int32_t cost = kNoPartitionCost;
    std::int32_t index = -1;  // -1: none
};

// The threads' choices reduced to the lowest cost and, of equal costs, the
// lowest index: the choice one thread would make alone.
PartitionChoice FirstOfCheapest(const std::vector<PartitionChoice>& choices);
