// Prints the golden-output table, one line per level: the SHA-256 of its
// built output and its name. tools/regenerate_golden.sh writes it over
// tests/golden/output.sha256; without freedoom2 it stops rather than write
// a table missing those levels.
#include <iostream>

#include "tests/support/golden_levels.h"
#include "tests/support/sha256.h"
#include "tests/support/test_support.h"

int main() {
    if (!test_support::HaveFreedoom2()) {
        std::cerr << test_support::Freedoom2Path()
                  << " is not installed: the table needs its levels\n";
        return 1;
    }
    for (const test_support::GoldenLevel& level : test_support::GoldenLevels()) {
        const std::vector<std::uint8_t> output =
            test_support::BuiltOutput(level.input(), level.options);
        if (output.empty()) {
            std::cerr << level.name << " did not build\n";
            return 1;
        }
        std::cout << test_support::Sha256Hex(output) << "  " << level.name << '\n';
    }
    return 0;
}
