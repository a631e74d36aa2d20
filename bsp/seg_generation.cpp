#include "bsp/seg_generation.h"

#include <cmath>

#include "core/failure_places.h"

namespace {

// Whole degrees in [-180, 180), with the roundings to single precision where
// the angle computation has always made them; the golden-output test holds it (HACKING.md,
// "Rounding points").
float SegDegrees(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (x1 == x2) return y2 >= y1 ? 90.0f : -90.0f;
    const auto dy = static_cast<std::int16_t>(y2 - y1);
    const auto dx = static_cast<std::int16_t>(x2 - x1);
    double radians = std::atan(static_cast<double>(dy) / static_cast<double>(dx));
    if (x2 < x1) radians += static_cast<double>(kPi);
    const auto a = static_cast<float>(radians);
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(kPi) * 180.0);
}

void AppendSeg(const VertexArray& vertexes, SegList& list, std::int32_t start, std::int32_t end,
               std::int32_t linedef, std::int16_t side) {
    const VertexRecord& from = vertexes[start];
    const VertexRecord& to = vertexes[end];
    list.Grow(failure_places::kSegsListed);
    list[list.Count() - 1] =
        SegRecord{start, end, SegAngle(from.x, from.y, to.x, to.y), linedef, side, 0};
}

}  // namespace

std::int16_t SegAngle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    float degrees = SegDegrees(x1, y1, x2, y2);
    if (degrees >= 180.0f) degrees = static_cast<float>(static_cast<double>(degrees) - 360.0);
    const double units = std::nearbyint(static_cast<double>(degrees) * 16384.0 / 90.0);
    // A direction a hair below 180 degrees rounds to 32768, which wraps to
    // -32768: the same half turn.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(units));
}

void MakeSegs(const Level& level, SegList& list) {
    const VertexArray& vertexes = level.vertexes;
    for (std::int32_t i = 0; i < level.linedefs.Count(); ++i) {
        const LinedefRecord& line = level.linedefs[i];
        if (line.rightSidedef != -1)
            AppendSeg(vertexes, list, line.startVertex, line.endVertex, i, 0);
        if (line.leftSidedef != -1)
            AppendSeg(vertexes, list, line.endVertex, line.startVertex, i, 1);
    }
}
