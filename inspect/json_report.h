// The report for machines: a JSON array with one object per level.
#pragma once

#include <string>
#include <vector>

#include "inspect/inspection.h"

std::string JsonReport(const std::vector<LevelInspection>& inspections);
