#include "wad_input/level_lumps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<DirEntry> Entries(const std::vector<std::string>& names) {
    std::vector<DirEntry> entries;
    // Position and size stay 0, so what the tests expect can depend on names and order alone.
    for (const std::string& name : names) entries.push_back({0, 0, name});
    return entries;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> names;
    for (const auto& part : parts) names.insert(names.end(), part.begin(), part.end());
    return names;
}

// Ten lumps, so a level built from them takes eleven entries with its marker. THINGS has to stay
// first, since FindLevels knows a marker by the THINGS behind it.
const std::vector<std::string> kDoomLumps{"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES",
                                          "SEGS",   "SSECTORS", "NODES",    "SECTORS",
                                          "REJECT", "BLOCKMAP"};

std::vector<std::string> DoomLevel(const std::string& marker) {
    return Concat({{marker}, kDoomLumps});
}

// A level as the test expects it: its marker, where its lumps end, its GL
// marker (-1 for none), where it ends, its format.
struct Expected {
    std::int32_t marker;
    std::string name;
    // One past the last lump: a marker at 1 with ten lumps gives 12.
    std::int32_t lumpsEnd;
    std::int32_t glMarker;
    // Equals lumpsEnd when glMarker is -1, otherwise one past the last GL lump.
    std::int32_t end;
    LevelFormat format;
};

void ExpectLevels(const std::vector<std::string>& names, const std::vector<Expected>& expected) {
    const std::vector<LevelEntries> levels = FindLevels(Entries(names));
    // Stops here on a wrong count, because the loop indexes both lists with the same i.
    ASSERT_EQ(levels.size(), expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(levels[i].marker, expected[i].marker);
        EXPECT_EQ(levels[i].name, expected[i].name);
        EXPECT_EQ(levels[i].lumpsEnd, expected[i].lumpsEnd);
        EXPECT_EQ(levels[i].glMarker, expected[i].glMarker);
        EXPECT_EQ(levels[i].end, expected[i].end);
        EXPECT_EQ(levels[i].format, expected[i].format);
    }
}

// A project WAD: levels of every kind among other lumps, one after
// TEXTURE1.
TEST(FindLevels, FindsEveryLevelWhateverItsName) {
    const std::vector<std::string> names = Concat({
        {"PLAYPAL"},                                                 // 0
        DoomLevel("MAP01"),                                          // 1..11
        {"GL_MAP01", "GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"},  // 12..16
        {"MAPINFO"},                                                 // 17
        DoomLevel("E1M1"),                                           // 18..28
        {"GL_LEVEL", "GL_PVS"},                                      // 29..30
        {"MAP03", "TEXTMAP", "ZNODES", "ENDMAP"},                    // 31..34
        DoomLevel("MAP04"),
        {"BEHAVIOR", "SCRIPTS"},                                              // 35..47
        {"TEXTURE1"},                                                         // 48
        {"CASTLE", "THINGS", "SECTORS", "VERTEXES", "SIDEDEFS", "LINEDEFS"},  // 49..54
        {"D_RUNNIN"},                                                         // 55
    });
    // MAP01's lumps end at 12, where its GL marker stands, and its four GL lumps carry the end to
    // 17. E1M1 shows that GL_LEVEL serves as a GL marker too. ENDMAP at 34 still belongs to MAP03,
    // hence 35. BEHAVIOR makes MAP04 a Hexen level, and CASTLE needs neither a usual name nor the
    // usual lump order.
    ExpectLevels(names, {{1, "MAP01", 12, 12, 17, LevelFormat::kDoom},
                         {18, "E1M1", 29, 29, 31, LevelFormat::kDoom},
                         {31, "MAP03", 35, -1, 35, LevelFormat::kUdmf},
                         {35, "MAP04", 48, -1, 48, LevelFormat::kHexen},
                         {49, "CASTLE", 55, -1, 55, LevelFormat::kDoom}});
}

// A marker is any entry that THINGS follows, outside the entries of the
// level before it. A level's lumps end at the first entry that is no level
// lump or repeats one, and its GL lumps likewise.
TEST(FindLevels, EndsALevelAtARepeatOrAnotherLump) {
    ExpectLevels(Concat({{"MAP01", "THINGS", "LINEDEFS", "THINGS", "SIDEDEFS"}}),
                 {{0, "MAP01", 3, -1, 3, LevelFormat::kDoom}});
    ExpectLevels(Concat({{"MAP01", "THINGS", "LINEDEFS", "DEHACKED", "SIDEDEFS"}}),
                 {{0, "MAP01", 3, -1, 3, LevelFormat::kDoom}});
    ExpectLevels(Concat({{"MAP01", "THINGS", "GL_MAP01", "GL_VERT", "GL_VERT", "GL_SEGS"}}),
                 {{0, "MAP01", 2, 2, 4, LevelFormat::kDoom}});
    // GL lumps of another level's name are not this level's.
    ExpectLevels(Concat({{"MAP01", "THINGS", "GL_MAP02", "GL_VERT"}}),
                 {{0, "MAP01", 2, -1, 2, LevelFormat::kDoom}});
    ExpectLevels({"MAP01", "LINEDEFS", "THINGS", "THINGS"},
                 {{0, "MAP01", 3, -1, 3, LevelFormat::kDoom}});
    ExpectLevels({}, {});
    ExpectLevels({"THINGS"}, {});
}

// No level lump is ever a marker; a MAPxx or ExMy marker takes its level's
// lumps in any order, another name only with THINGS or TEXTMAP after it.
TEST(FindLevels, TakesAMarkersLumpsInAnyOrder) {
    ExpectLevels({"MAP30", "LINEDEFS", "SIDEDEFS", "VERTEXES", "NODES", "THINGS", "SECTORS"},
                 {{0, "MAP30", 7, -1, 7, LevelFormat::kDoom}});
    ExpectLevels({"E2M4", "SECTORS", "THINGS", "SCRIPTS", "PLAYPAL"},
                 {{0, "E2M4", 4, -1, 4, LevelFormat::kDoom}});
    ExpectLevels({"CASTLE", "LINEDEFS", "THINGS"}, {});
    ExpectLevels({"EXMY", "LINEDEFS", "MAP1", "SECTORS", "MAP011", "THINGS"},
                 {{4, "MAP011", 6, -1, 6, LevelFormat::kDoom}});
    ExpectLevels({"MAPINFO", "NODES", "THINGS", "LINEDEFS"}, {});
}

TEST(FindLevels, TakesAUdmfLevelWithoutEndmapAsItsTextmap) {
    // Without ENDMAP the level covers entries 0 and 1 only. ZNODES at 2 is left out, and the
    // search still finds MAP02 at 3.
    ExpectLevels(
        {"MAP01", "TEXTMAP", "ZNODES", "MAP02", "THINGS"},
        {{0, "MAP01", 2, -1, 2, LevelFormat::kUdmf}, {3, "MAP02", 5, -1, 5, LevelFormat::kDoom}});
}

// LevelAt describes a level from any marker, also one that no THINGS
// follows, as the classic build's first MAPxx marker.
TEST(LevelAt, TakesTheLumpsAfterAnyMarker) {
    const std::vector<DirEntry> directory =
        Entries({"MAP07", "SECTORS", "LINEDEFS", "THINGS", "VERTEXES", "SIDEDEFS", "MAP08"});
    const LevelEntries level = LevelAt(directory, 0);
    EXPECT_EQ(level.name, "MAP07");
    EXPECT_EQ(level.lumpsEnd, 6);
    EXPECT_EQ(level.end, 6);
    // A marker that is the last entry has no lumps, so the end is one past the marker itself.
    EXPECT_EQ(LevelAt(directory, 6).lumpsEnd, 7);
    // JUNK right behind the marker leaves the level empty, and THINGS after it does not count. The
    // name comes back without its leading blank.
    EXPECT_EQ(LevelAt(Entries({" MAP01", "JUNK", "THINGS"}), 0).lumpsEnd, 1);
    EXPECT_EQ(LevelAt(Entries({" MAP01", "JUNK", "THINGS"}), 0).name, "MAP01");
}

TEST(FindLevelLump, GivesTheIndexAmongTheLevelsLumpsOnly) {
    const std::vector<DirEntry> directory = Entries(Concat(
        {{"MAP01", "SECTORS", "THINGS", "BEHAVIOR"}, {"GL_MAP01", "GL_VERT"}, {"LINEDEFS"}}));
    const LevelEntries level = LevelAt(directory, 0);
    EXPECT_EQ(level.format, LevelFormat::kHexen);
    EXPECT_EQ(FindLevelLump(directory, level, "SECTORS"), std::optional<std::int32_t>(1));
    EXPECT_EQ(FindLevelLump(directory, level, "THINGS"), std::optional<std::int32_t>(2));
    // LINEDEFS exists at 6, but the GL marker at 4 has already ended the level's own lumps.
    EXPECT_EQ(FindLevelLump(directory, level, "LINEDEFS"), std::nullopt);
    // GL lumps and the marker are not searched, although they belong to the level's range.
    EXPECT_EQ(FindLevelLump(directory, level, "GL_VERT"), std::nullopt);
    EXPECT_EQ(FindLevelLump(directory, level, "MAP01"), std::nullopt);
}

}  // namespace
