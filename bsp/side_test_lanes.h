// What the vector paths of the side test share: lanes as the compiler's
// vector types, and the rule that combines each end's side-test value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bsp/side_tests.h"

// The lanes as 32-bit integers, compared and combined with the compiler's
// own vector operators, which each path below turns into its instructions.
template <std::size_t Count>
using Int32Lanes [[gnu::vector_size(4 * Count)]] = std::int32_t;

// Which lanes count on the right and which cross the line, from each end's
// side-test value and whether the seg runs the candidate's way. An end that
// lies neither on the right nor on the line lies on the left; a seg crosses
// when neither end lies on the line and exactly one lies on the right.
template <typename Lanes>
[[gnu::always_inline]] inline void CombineSides(const Lanes& start, const Lanes& end,
                                                const Lanes& direction, const CandidateLine& line,
                                                Lanes& right, Lanes& crossing) {
    const Lanes offset = Lanes{} + static_cast<std::int32_t>(line.offset);
    const Lanes sameWay = direction == line.direction;
    const Lanes startRight = start > offset;
    const Lanes startOn = start == offset;
    const Lanes endRight = end > offset;
    const Lanes endOn = end == offset;
    right = (startRight & (endRight | endOn)) | (startOn & (endRight | (endOn & sameWay)));
    crossing = (startRight ^ endRight) & ~(startOn | endOn);
}

// Under rules that take linedef lines: a lane whose seg's linedef has both
// ends on the line (their side-test values equal the line's) lies on the
// line, and counts on the right when its linedef runs the line's way.
template <typename Lanes>
[[gnu::always_inline]] inline void KeepOnLinedefs(const Lanes& linedefStart,
                                                  const Lanes& linedefEnd,
                                                  const Lanes& wayDirection,
                                                  const CandidateLine& line, Lanes& right,
                                                  Lanes& crossing) {
    const Lanes offset = Lanes{} + static_cast<std::int32_t>(line.offset);
    const Lanes onLine = (linedefStart == offset) & (linedefEnd == offset);
    const Lanes sameWay = wayDirection == line.direction;
    right = (right & ~onLine) | (sameWay & onLine);
    crossing &= ~onLine;
}
