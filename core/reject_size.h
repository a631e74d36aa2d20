// The size of a level's REJECT: one bit for each ordered pair of its
// sectors, rounded up to whole bytes. The loader weighs a level's own table
// against it; the writer writes a table of that size.
#pragma once

#include <cstdint>

std::int32_t RejectSize(std::int32_t sectorCount);
