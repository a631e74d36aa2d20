// SHA-256 of a byte string, as lower-case hexadecimal: the fingerprint the
// golden-output table records for every built level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace test_support
