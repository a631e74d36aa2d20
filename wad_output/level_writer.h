// Writes the output PWAD: one level, its marker and ten lumps.
#pragma once

#include <cstdint>
#include <string>

// `name` without blanks at its ends, NUL-padded or cut to `length` bytes.
std::string PadName(const std::string& name, std::int16_t length);

// "MAP" and the last two characters of "00" + the level number.
std::string LevelName(std::int16_t number);

// Bytes of a reject table with one bit per ordered pair of sectors.
std::int32_t RejectSize(std::int32_t sectorCount);

// The hexadecimal form of the "Vertexes: " line: upper case, no padding.
std::string UpperHex(std::int32_t value);

// Builds the level and writes the PWAD that replaces `path`; the file of
// that name changes only once the new one is complete.
void WriteLevel(const std::string& path);
