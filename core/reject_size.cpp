#include "core/reject_size.h"

#include <cmath>

std::int32_t RejectSize(std::int32_t sectorCount) {
    const auto square = static_cast<std::int32_t>(std::nearbyint(std::pow(sectorCount, 2.0)));
    return square / 8 + (square % 8 != 0 ? 1 : 0);
}
