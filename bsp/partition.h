// Choosing the partition seg of a list.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bsp/tree_build.h"
#include "core/records.h"

// A candidate the rating has accepted: its cost and its index in the list.
struct PartitionChoice {
    std::int32_t cost;
    std::int32_t index;
};

// Rates every seg of `list`, a list of the tree `build` builds, but the
// zero-length ones as a partition line, cost 8 * cuts (plus 8 for a
// diagonal line) + the larger side count, and returns the index of the
// cheapest, the first of equals; -1 when no seg has anything on its left.
// Turns the build's spinner after a status text of `statusLength`
// characters. Every thread gives a candidate up once it cannot come before
// the best choice so far, which starts at `accepted`: the tests set it to
// stand for a candidate that another thread has already accepted. Without
// it, a candidate must cost less than the rules' `partitionCostBound`.
std::int32_t PickPartition(TreeBuild& build, const SegList& list, int statusLength,
                           std::optional<PartitionChoice> accepted = std::nullopt);

// Turns the build's spinner after a status text of `statusLength`
// characters as PickPartition turns it for `list`, without rating it.
void TurnSpinnerAsRated(TreeBuild& build, const SegList& list, int statusLength);

// The ways the rating can test which side of a line many segs lie on: plain
// integer code on every processor, on x86 the vector units of various
// widths, on aarch64 NEON. All of them give the same counts, and so the
// same choice.
enum class SideTestPath { kPortable, kSse2, kAvx2, kNeon };

// The paths this processor can run, the narrowest first.
std::vector<SideTestPath> AvailableSideTestPaths();

// Makes PickPartition use `path`, which must be available; the default is
// the widest available one.
void UseSideTestPath(SideTestPath path);
