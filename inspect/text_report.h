// The report for people: one block of lines per level.
#pragma once

#include <string>

#include "inspect/inspection.h"

std::string TextReport(const LevelInspection& inspection);

// The line about a directory korvane cannot read, or an empty text.
std::string DirectoryLine(std::int32_t lumpCount);
