// Every output byte held to the committed table tests/golden/output.sha256:
// the real program builds each golden level and the SHA-256 of its output
// must match. A mismatch means the output changed; see HACKING.md before
// regenerating the table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/support/golden_levels.h"
#include "tests/support/sha256.h"
#include "tests/support/test_support.h"

namespace {

using test_support::GoldenLevel;

// The empty message, a three-byte one and one whose padding fills a second block each check a
// different path through the hash.
TEST(Sha256, MatchesKnownDigests) {
    EXPECT_EQ(test_support::Sha256Hex({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(test_support::Sha256Hex({'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes leave no room in a 64-byte block for the 0x80 marker and the 8-byte length
    // (56 + 1 + 8 = 65), so a second block must be hashed.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(test_support::Sha256Hex({twoBlocks.begin(), twoBlocks.end()}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(GoldenTable, HoldsEveryGoldenLevelAndNothingElse) {
    std::set<std::string> expected;
    for (const GoldenLevel& level : test_support::GoldenLevels()) expected.insert(level.name);
    std::set<std::string> listed;
    for (const auto& [name, digest] : test_support::ReadGoldenTable()) listed.insert(name);
    // Comparing whole sets catches both directions: a level with no digest, and a digest left
    // behind by a level that was removed or renamed.
    EXPECT_EQ(listed, expected) << "run tools/regenerate_golden.sh (see HACKING.md)";
}

// Levels whose classic and extended digests differ guard the extended
// rules where freedoom2 is not installed.
TEST(GoldenTable, HoldsLevelsTheExtendedRulesBuildOtherwise) {
    const std::map<std::string, std::string> table = test_support::ReadGoldenTable();
    for (const std::string& name : test_support::LevelsTheExtendedRulesBuildOtherwise()) {
        // Both names must be present before the lookups below, because at() throws on a missing
        // key; the assertion ends the test at the first such level.
        ASSERT_TRUE(table.contains(name) && table.contains("extended_" + name)) << name;
        EXPECT_NE(table.at(name), table.at("extended_" + name)) << name;
    }
}

class GoldenOutput : public testing::TestWithParam<GoldenLevel> {};

TEST_P(GoldenOutput, MatchesTheCommittedDigest) {
    const GoldenLevel& level = GetParam();
    if (level.fromFreedoom2 && !test_support::HaveFreedoom2())
        GTEST_SKIP() << "freedoom2.wad is not installed";
    const auto table = test_support::ReadGoldenTable();
    // The iterator points into the local table, so the map must stay alive until the digest is
    // compared.
    const auto entry = table.find(level.name);
    ASSERT_NE(entry, table.end()) << level.name << " is not in tests/golden/output.sha256";
    const std::vector<std::uint8_t> output = test_support::BuiltOutput(level);
    // An empty result counts as a failed build, and stopping here keeps it from being reported as
    // changed output.
    ASSERT_FALSE(output.empty()) << level.name << " did not build";
    EXPECT_EQ(test_support::Sha256Hex(output), entry->second)
        << "the output of " << level.name << " changed; see HACKING.md on the golden table";
}

INSTANTIATE_TEST_SUITE_P(Levels, GoldenOutput, testing::ValuesIn(test_support::GoldenLevels()),
                         [](const testing::TestParamInfo<GoldenLevel>& caseInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so level names must keep to that.
                             return caseInfo.param.name;
                         });

}  // namespace
