#include "tests/support/golden_levels.h"

#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace test_support {

namespace {

using wad_builder::Level;

// The freedoom2 levels within the classic size limits, each built alone.
constexpr const char* kFreedoom2Levels[] = {"MAP01", "MAP02", "MAP04", "MAP05", "MAP06",
                                            "MAP07", "MAP13", "MAP14", "MAP17", "MAP21",
                                            "MAP29", "MAP30", "MAP31", "MAP32"};

// Grids from a few hundred segs to the largest that fits 5460 segs after
// splitting; 12 and more have lists long enough to be rated on threads.
constexpr std::int16_t kGridSizes[] = {4, 12, 24, 25};

Level ConvexRoom() {
    Level level;
    wad_builder::AddThing(level, 32, 32, 1);
    wad_builder::AddRoom(level, {{0, 0}, {0, 64}, {64, 64}, {64, 0}},
                         wad_builder::AddSector(level));
    return level;
}

// A room as wide as the blockmap allows, from x -32760 (its lowest
// coordinate) to -1, and up to y 32767, holding raised platforms with odd
// corners: partition lines cross long walls far from the origin, where the
// single-precision steps of the cut and of the blockmap's line test are
// coarsest.
Level ExtremeCoordinates() {
    Level level;
    wad_builder::AddThing(level, -16000, 28200, 1);
    const std::int16_t floor = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{-32760, 28001}, {-32760, 32767}, {-1, 32767}, {-1, 28001}},
                         floor);
    const std::vector<std::vector<VertexRecord>> platforms{
        {{-30011, 28517}, {-22013, 32031}, {-9007, 29003}},
        {{-8003, 30011}, {-6021, 32529}, {-2011, 31003}, {-4007, 28541}},
        {{-31501, 31007}, {-30003, 32601}, {-27001, 32003}}};
    for (const std::vector<VertexRecord>& corners : platforms) {
        const std::int16_t raised = wad_builder::AddSector(level, 24, 128);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const VertexRecord& from = corners[i];
            const VertexRecord& to = corners[(i + 1) % corners.size()];
            wad_builder::AddTwoSidedLine(level, from.x, from.y, to.x, to.y, raised, floor);
        }
    }
    return level;
}

// A room from (-32760, -32760), so that the blockmap's grid starts at
// (-32768, -32768), crossed by free-standing lines that each pass through a
// corner of that grid: whether such a line touches the blocks at the corner
// turns on the single-precision slope and intercept of the blockmap's test.
Level BlockCorners() {
    Level level;
    wad_builder::AddThing(level, -32000, -32000, 1);
    const std::int16_t floor = wad_builder::AddSector(level);
    wad_builder::AddRoom(
        level, {{-32760, -32760}, {-32760, -20060}, {-20060, -20060}, {-20060, -32760}}, floor);
    const std::vector<std::vector<std::int16_t>> lines{
        {-30289, -29480, -29103, -29912}, {-30471, -28746, -27641, -30134},
        {-26157, -27499, -26067, -27541}, {-25139, -26151, -22989, -27097},
        {-27193, -29709, -25799, -30451}, {-21181, -23331, -20803, -23773},
        {-21876, -26490, -20620, -28038}, {-32092, -24678, -30884, -26522}};
    for (const std::vector<std::int16_t>& line : lines) {
        wad_builder::AddTwoSidedLine(level, line[0], line[1], line[2], line[3], floor, floor);
    }
    return level;
}

// A room of free-standing lines between two sectors, each line ending a
// few units past the line of another: the partition lines cross segs
// within the 7-unit near-endpoint box, which the classic rules keep whole
// and the extended ones cut.
Level NearEndCrossings() {
    Level level;
    wad_builder::AddThing(level, 16, 16, 1);
    const std::int16_t floor = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{-512, -512}, {-512, 512}, {512, 512}, {512, -512}}, floor);
    const std::int16_t raised = wad_builder::AddSector(level, 16, 128);
    const std::vector<std::vector<std::int16_t>> lines{
        {-300, 0, 300, 0},     {-200, -3, -200, 200},   {100, 5, 100, -250},
        {0, -300, 0, -4},      {-400, 100, -150, 100},  {-147, 300, -147, -150},
        {250, 300, 250, 103},  {-450, -200, 200, -200}, {203, -400, 203, 400},
        {-100, 420, 400, 420}, {380, -460, -380, -460}, {-380, -455, -300, 350}};
    for (const std::vector<std::int16_t>& line : lines) {
        wad_builder::AddTwoSidedLine(level, line[0], line[1], line[2], line[3], floor, raised);
    }
    return level;
}

// A shallow line through (0, 0) and (256, 4), which passes y = k + 0.5 at
// x = 64k + 32, and short upright lines that cross it there, starting half
// a unit from it where the crossing rounds (halves to even) onto their
// start: no rules cut them. The classic rules put such a seg on its
// start's side, the extended ones on the side of its far end.
Level UncutCrossings() {
    Level level;
    wad_builder::AddThing(level, 16, 16, 1);
    const std::int16_t floor = wad_builder::AddSector(level);
    wad_builder::AddRoom(level, {{-512, -512}, {-512, 512}, {512, 512}, {512, -512}}, floor);
    const std::int16_t raised = wad_builder::AddSector(level, 16, 128);
    wad_builder::AddTwoSidedLine(level, -256, -4, 256, 4, floor, raised);
    for (int k = -3; k <= 3; ++k) {
        const auto x = static_cast<std::int16_t>(64 * k + 32);
        const auto start = static_cast<std::int16_t>(k % 2 == 0 ? k : k + 1);
        const auto end = static_cast<std::int16_t>(start > k ? start - 40 : start + 40);
        wad_builder::AddTwoSidedLine(level, x, start, x, end, raised, floor);
    }
    return level;
}

std::vector<std::uint8_t> LevelBytes(const Level& level) {
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

std::string GoldenTablePath() { return KORVANE_SOURCE_DIR "/tests/golden/output.sha256"; }

}  // namespace

std::vector<GoldenLevel> GoldenLevels() {
    std::vector<GoldenLevel> levels{
        {"sample", false, [] { return LevelBytes(wad_builder::SampleLevel()); }},
        {"l_shaped_room", false, [] { return LevelBytes(wad_builder::LShapedRoom()); }},
        {"two_squares", false, [] { return LevelBytes(wad_builder::TwoSquares()); }},
        {"convex_room", false, [] { return LevelBytes(ConvexRoom()); }},
        {"extreme_coordinates", false, [] { return LevelBytes(ExtremeCoordinates()); }},
        {"block_corners", false, [] { return LevelBytes(BlockCorners()); }},
        {"near_end_crossings", false, [] { return LevelBytes(NearEndCrossings()); }},
        {"uncut_crossings", false, [] { return LevelBytes(UncutCrossings()); }},
    };
    for (const std::int16_t rooms : kGridSizes) {
        const std::string size = std::to_string(rooms);
        levels.push_back({"grid_" + size + "x" + size, false,
                          [rooms] { return LevelBytes(wad_builder::RoomGrid(rooms)); }});
    }
    for (const char* marker : kFreedoom2Levels) {
        levels.push_back({std::string("freedoom2_") + marker, true,
                          [marker] { return ExtractLevel(Freedoom2Path(), marker); }});
    }
    // The whole IWAD in one run: under the classic rules 14 levels built and
    // 18 over the limits kept; under the extended rules all 32 built.
    levels.push_back(
        {"freedoom2_all", true, [] { return ReadFileBytes(Freedoom2Path()); }, {"--all"}, 2});
    const std::size_t classic = levels.size();
    for (std::size_t i = 0; i < classic; ++i) {
        if (levels[i].fromFreedoom2) continue;
        levels.push_back({"extended_" + levels[i].name, false, levels[i].input, {"--extended"}});
    }
    for (int number = 1; number <= 32; ++number) {
        const std::string marker = (number < 10 ? "MAP0" : "MAP") + std::to_string(number);
        levels.push_back({"extended_freedoom2_" + marker,
                          true,
                          [marker] { return ExtractLevel(Freedoom2Path(), marker); },
                          {"--extended"}});
    }
    levels.push_back({"extended_freedoom2_all",
                      true,
                      [] { return ReadFileBytes(Freedoom2Path()); },
                      {"--all", "--extended"}});
    return levels;
}

std::vector<std::string> LevelsTheExtendedRulesBuildOtherwise() {
    return {"near_end_crossings", "uncut_crossings"};
}

std::vector<GoldenLevel> LongListLevels() {
    const std::set<std::string> names{"grid_12x12", "grid_24x24", "freedoom2_MAP01",
                                      "freedoom2_MAP13", "freedoom2_MAP29"};
    std::vector<GoldenLevel> levels;
    for (GoldenLevel& level : GoldenLevels()) {
        if (names.count(level.name) != 0) levels.push_back(std::move(level));
    }
    return levels;
}

std::vector<std::uint8_t> BuiltOutput(const std::vector<std::uint8_t>& input,
                                      const std::vector<std::string>& options, int exitStatus) {
    const TempDir dir;
    WriteFileBytes(dir.File("in.wad"), input);
    std::vector<std::string> arguments{"in.wad", "out.wad"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (RunProgram(arguments, dir.path).exitStatus != exitStatus) return {};
    return ReadFileBytes(dir.File("out.wad"));
}

std::vector<std::uint8_t> BuiltOutput(const GoldenLevel& level) {
    return BuiltOutput(level.input(), level.options, level.exitStatus);
}

// Lines as sha256sum writes them: the digest, two blanks, the name.
std::map<std::string, std::string> ReadGoldenTable() {
    std::map<std::string, std::string> table;
    std::ifstream file(GoldenTablePath());
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string digest, name;
        if (fields >> digest >> name) table[name] = digest;
    }
    return table;
}

}  // namespace test_support
