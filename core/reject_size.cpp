#include "core/reject_size.h"

#include <cmath>

// The square is taken in 64 bits: the extended formats' 65,535 sectors
// have 4,294,836,225 pairs, past a 32-bit count, in a table of 512 MiB.
std::int32_t RejectSize(std::int32_t sectorCount) {
    const auto square = static_cast<std::int64_t>(std::nearbyint(std::pow(sectorCount, 2.0)));
    return static_cast<std::int32_t>(square / 8 + (square % 8 != 0 ? 1 : 0));
}
