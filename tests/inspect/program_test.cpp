// The korvane-inspect program as a map author meets it: which levels it
// reads, its exit statuses, its error lines, its JSON and its picture; and
// its figures for freedoom2's levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "inspect/classic_run.h"
#include "inspect/inspection.h"
#include "inspect/run.h"
#include "inspect/svg_picture.h"
#include "tests/inspect/inspect_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using inspect_fixtures::RunInspectProgram;
using test_support::TempDir;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file of three levels: korvane's build of the two squares as MAP01, a
// UDMF level and a Hexen level.
std::vector<std::uint8_t> ThreeFormats() {
    const auto file = ParseWad(inspect_fixtures::BuiltByKorvane(wad_builder::TwoSquares()));
    const WadFile& built = *file;
    std::vector<wad_builder::Lump> lumps;
    for (std::size_t i = 0; i < built.directory.size(); ++i) {
        const std::uint8_t* data = built.directory[i].size > 0 ? LumpData(built, i) : nullptr;
        lumps.push_back({built.directory[i].name,
                         std::vector<std::uint8_t>(data, data + built.directory[i].size)});
    }
    lumps.push_back({"MAP02", {}});
    lumps.push_back({"TEXTMAP", {'n', 'a', 'm', 'e', 's', 'p', 'a', 'c', 'e', ';'}});
    lumps.push_back({"ENDMAP", {}});
    std::vector<wad_builder::Lump> hexen =
        wad_builder::LevelLumps("MAP03", wad_builder::TwoSquares());
    hexen.push_back({"BEHAVIOR", {'A', 'C', 'S', 0}});
    lumps.insert(lumps.end(), hexen.begin(), hexen.end());
    return wad_builder::WadBytes(lumps);
}

TEST(InspectProgram, ReadsEveryLevelAndNamesTheFormatsItSkips) {
    TempDir dir;
    test_support::WriteFileBytes(dir.File("three.wad"), ThreeFormats());
    const auto run = RunInspectProgram({dir.File("three.wad")});
    EXPECT_EQ(run.exitStatus, kExitClean) << run.output;
    EXPECT_TRUE(Contains(run.output, "MAP01: ok")) << run.output;
    EXPECT_TRUE(Contains(run.output, "  classic: korvane builds MAP01\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "MAP02: UDMF format, skipped")) << run.output;
    EXPECT_TRUE(Contains(run.output, "MAP03: Hexen format, skipped")) << run.output;

    const auto one = RunInspectProgram({dir.File("three.wad"), "--map", "MAP03", "--json"});
    EXPECT_EQ(one.exitStatus, kExitClean);
    EXPECT_EQ(one.output, "[\n  {\"level\": \"MAP03\", \"format\": \"Hexen\"}\n]\n");
}

TEST(InspectProgram, ExitsWithTwoForALevelWithAProblemAndReportsIt) {
    wad_builder::Level level = wad_builder::TwoSquares();
    while (level.things.size() < 6554) wad_builder::AddThing(level, 16, 16, 2014);
    TempDir dir;
    test_support::WriteLevelWad(dir.File("crowded.wad"), level, "E1M1");
    const auto run = RunInspectProgram({dir.File("crowded.wad"), "--json"});
    EXPECT_EQ(run.exitStatus, kExitProblem);
    EXPECT_TRUE(Contains(run.output, "\"level\": \"E1M1\"")) << run.output;
    EXPECT_TRUE(Contains(run.output,
                         "{\"name\": \"things\", \"count\": 6554, \"limit\": 6553, \"over\": true"))
        << run.output;
    EXPECT_TRUE(Contains(run.output,
                         "\"classic\": {\"builds\": false, \"why\": \"a plain korvane run builds "
                         "only a level whose marker is MAP and two characters\"}, \"extended\": "
                         "{\"builds\": true, \"why\": \"\"}, \"rules\": \"classic\""))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "\"has_tree\": false")) << run.output;
    EXPECT_TRUE(Contains(run.output, "\"tree_checked\": \"none\"")) << run.output;

    // Under the extended rules the level fits, and the tree checked is the
    // one korvane --extended writes for it.
    const auto extended = RunInspectProgram({dir.File("crowded.wad"), "--json", "--extended"});
    EXPECT_EQ(extended.exitStatus, kExitClean) << extended.output;
    EXPECT_TRUE(Contains(extended.output, "\"rules\": \"extended\"")) << extended.output;
    EXPECT_TRUE(Contains(extended.output,
                         "{\"name\": \"things\", \"count\": 6554, \"limit\": "
                         "32767, \"over\": false"))
        << extended.output;
    EXPECT_TRUE(Contains(extended.output, "\"has_tree\": false")) << extended.output;
    EXPECT_TRUE(Contains(extended.output, "\"tree_checked\": \"korvane\"")) << extended.output;
}

TEST(InspectProgram, ErrorsEndWithStatusOneAndAnErrorLine) {
    TempDir dir;
    test_support::WriteFileBytes(dir.File("short.wad"), {'P', 'W', 'A', 'D', 1});
    test_support::WriteFileBytes(dir.File("nolevel.wad"),
                                 wad_builder::WadBytes({{"PLAYPAL", {1, 2, 3}}}));
    test_support::WriteLevelWad(dir.File("level.wad"), wad_builder::TwoSquares());
    std::vector<std::uint8_t> pastEnd =
        wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", wad_builder::TwoSquares()));
    pastEnd.resize(pastEnd.size() - 20);
    test_support::WriteFileBytes(dir.File("cut.wad"), pastEnd);
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{dir.File("missing.wad")}, "No such file"},
        {{dir.path}, "not an ordinary file"},
        {{dir.File("short.wad")}, "not a WAD file"},
        {{dir.File("cut.wad")}, "beyond the end of the file"},
        {{dir.File("nolevel.wad")}, "no level in the file"},
        {{dir.File("level.wad"), "--map", "MAP07"}, "no level MAP07"},
        {{dir.File("level.wad"), "--step", "0"}, "--step takes"},
        {{dir.File("level.wad"), "--max-wrong-area", "-1"}, "--max-wrong-area takes"},
        {{dir.File("level.wad"), "--max-wrong-area", "0.1x"}, "--max-wrong-area takes"},
        {{dir.File("level.wad"), "--map"}, "--map needs a value"},
        {{dir.File("level.wad"), "--colour"}, "unexpected argument --colour"},
        {{}, "no input file"},
        {{dir.File("level.wad"), "--svg", dir.File("no/such/dir.svg")}, "cannot be written"},
    };
    for (const auto& c : cases) {
        const auto run = RunInspectProgram(c.arguments);
        EXPECT_EQ(run.exitStatus, kExitUnreadable) << c.message << "\n" << run.output;
        EXPECT_TRUE(run.output.starts_with("error: ") || Contains(run.output, "\nerror: "))
            << run.output;
        EXPECT_TRUE(Contains(run.output, c.message)) << run.output;
    }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(InspectProgram, DrawsThePictureOfALevel) {
    TempDir dir;
    test_support::WriteFileBytes(dir.File("built.wad"),
                                 inspect_fixtures::BuiltByKorvane(wad_builder::TwoSquares()));
    const auto run = RunInspectProgram({dir.File("built.wad"), "--svg", dir.File("level.svg")});
    EXPECT_EQ(run.exitStatus, kExitClean) << run.output;
    const std::vector<std::uint8_t> bytes = test_support::ReadFileBytes(dir.File("level.svg"));
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg.substr(0, 100);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_TRUE(Contains(svg, ">MAP01</text>"));
    EXPECT_EQ(Occurrences(svg, "<path fill=\"hsl("), 2u);  // one per sector
    // The grid every 512 units, labelled at 0 on both axes.
    EXPECT_EQ(Occurrences(svg, ">0</text>"), 2u);
}

// The floor's area in the picture's fills of sector colours, in square
// map units: each path is a list of "M x y L x y ... Z" polygons in pixels.
double FilledArea(const std::string& svg, double pixelsPerUnit) {
    double area = 0;
    for (std::size_t at = svg.find("<path fill=\"hsl("); at != std::string::npos;
         at = svg.find("<path fill=\"hsl(", at + 1)) {
        const std::size_t from = svg.find("d=\"", at) + 3;
        std::istringstream path(svg.substr(from, svg.find('"', from) - from));
        std::vector<std::pair<double, double>> corners;
        for (char command; path >> command;) {
            if (command == 'Z') {
                double twice = 0;
                for (std::size_t i = 0; i < corners.size(); ++i) {
                    const auto [ax, ay] = corners[i];
                    const auto [bx, by] = corners[(i + 1) % corners.size()];
                    twice += ax * by - bx * ay;
                }
                area += std::abs(twice) / 2;
                corners.clear();
                continue;
            }
            double x = 0, y = 0;
            path >> x >> y;
            corners.emplace_back(x, y);
        }
    }
    return area / (pixelsPerUnit * pixelsPerUnit);
}

// The L-shaped room's box holds a 64-unit square of void: the picture
// paints the room's floor, 128 * 64 + 64 * 64 square units, and not it.
TEST(InspectProgram, ThePictureCoversTheFloorAndNotTheVoid) {
    const InspectedLevel level =
        inspect_fixtures::FirstLevel(inspect_fixtures::BuiltByKorvane(wad_builder::LShapedRoom()));
    const std::string svg = SvgPicture(level, InspectLevel(level, 8));
    constexpr double kPixelsPerUnit = 1400.0 / 128;
    EXPECT_NEAR(FilledArea(svg, kPixelsPerUnit), 128 * 64 + 64 * 64, 0.01 * (128 * 64 + 64 * 64));
}

// The zero-length partition: its mark, the unreachable west subsector
// hatched over the east square, and the wrong (east) square in red and
// ringed, with its corners beside the ring.
TEST(InspectProgram, ThePictureMarksTheProblems) {
    InspectedLevel level = inspect_fixtures::TwoSquaresWithTree();
    level.nodes[0].dx = 0;
    level.nodes[0].dy = 0;
    const std::string svg = SvgPicture(level, InspectLevel(level, 8));
    EXPECT_EQ(Occurrences(svg, "l12 12m0 -12l-12 12"), 2u);  // the mark and its legend swatch
    EXPECT_EQ(Occurrences(svg, "fill=\"url(#unreachable)\" d=\"M"), 1u);
    EXPECT_EQ(Occurrences(svg, "fill=\"#e00000\" fill-opacity=\"0.85\" d=\"M"), 1u);
    EXPECT_EQ(Occurrences(svg, "<rect x="), 1u + 4u);  // the ring, 4 legend boxes
    EXPECT_TRUE(Contains(svg, ">(64, 0) to (128, 64)</text>"));
    EXPECT_EQ(Occurrences(svg, "<"), Occurrences(svg, ">"));
}

// A wrong region is ringed however small, and a subsector facing two
// sectors is ringed and labelled with its place.
TEST(InspectProgram, ThePictureRingsAndLabelsTheSmallestProblems) {
    InspectedLevel level = inspect_fixtures::TwoSquaresWithTree();
    level.nodes[0].x = 63;  // a strip one unit wide, a tenth of a pixel at this scale
    const std::string svg = SvgPicture(level, InspectLevel(level, 8));
    const std::size_t ring =
        svg.find("<rect x=", svg.find("stroke=\"#e00000\" stroke-width=\"1.5\""));
    ASSERT_NE(ring, std::string::npos);
    const std::size_t width = svg.find("width=\"", ring) + 7;
    EXPECT_GE(std::stod(svg.substr(width)), 16.0);
    EXPECT_TRUE(Contains(svg, ">(63, 0) to (64, 64)</text>"));

    InspectedLevel oneSubsector = inspect_fixtures::TwoSquaresWithTree();
    oneSubsector.nodes.clear();
    oneSubsector.subsectors = {
        SubsectorRecord{static_cast<std::int16_t>(oneSubsector.segs.size()), 0}};
    const std::string mixed = SvgPicture(oneSubsector, InspectLevel(oneSubsector, 8));
    EXPECT_TRUE(Contains(mixed, ">subsector 0 at (64, 32)</text>"));
}

// A level whose lines lead nowhere gets a picture of its title alone.
TEST(InspectProgram, ThePictureOfABrokenLevelHoldsNoLines) {
    InspectedLevel level = inspect_fixtures::TwoSquaresWithTree();
    level.linedefs[0].startVertex = 999;
    const std::string svg = SvgPicture(level, InspectLevel(level, 8));
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(Occurrences(svg, "<line x1"), 7u);  // the two patterns and the legend's swatches
}

// freedoom2 as shipped, with its own trees from another builder.
TEST(InspectProgram, Freedoom2AsShippedHasTinyWrongAreasAndFiveLevelsWithTwoSectorSubsectors) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    InspectOptions options;
    options.input = test_support::Freedoom2Path();
    const auto wad = ParseWad(test_support::ReadFileBytes(options.input));
    std::vector<std::string> twoSectorLevels, buildable, classic, extended;
    std::size_t levels = 0;
    const ClassicRun run = ClassicRunOf(*wad);
    for (const LevelEntries& entry : FindLevels(wad->directory)) {
        const std::string skips = ClassicRunSkips(run, entry);
        const LevelInspection inspection =
            InspectLevel(LoadInspectedLevel(wad, entry), kDefaultStep, kDefaultMaxWrongAreaPercent,
                         {false, skips, skips.empty() ? run.place : std::nullopt});
        ++levels;
        if (inspection.classic.builds) classic.push_back(entry.name);
        if (inspection.extended.builds) extended.push_back(entry.name);
        ASSERT_TRUE(inspection.sectorsChecked) << entry.name;
        EXPECT_LT(inspection.sectors.WrongAreaPercent(), 0.015) << entry.name;
        EXPECT_LT(inspection.sectors.WrongAreaPercent(), kDefaultMaxWrongAreaPercent / 5);
        EXPECT_TRUE(inspection.tree.zeroLengthPartitions.empty()) << entry.name;
        EXPECT_TRUE(inspection.sectors.thingsWrong.empty()) << entry.name;
        if (!inspection.tree.twoSectorSubsectors.empty()) twoSectorLevels.push_back(entry.name);
        if (inspection.KorvaneBuilds()) buildable.push_back(entry.name);
    }
    EXPECT_EQ(levels, 32u);
    EXPECT_EQ(twoSectorLevels,
              (std::vector<std::string>{"MAP13", "MAP14", "MAP20", "MAP25", "MAP27"}));
    EXPECT_EQ(buildable, (std::vector<std::string>{"MAP01", "MAP02", "MAP04", "MAP05", "MAP06",
                                                   "MAP07", "MAP13", "MAP14", "MAP17", "MAP21",
                                                   "MAP29", "MAP30", "MAP31", "MAP32"}));
    // A plain korvane run of the IWAD builds its first level alone;
    // korvane --extended builds every one.
    EXPECT_EQ(classic, std::vector<std::string>{"MAP01"});
    EXPECT_EQ(extended.size(), 32u);
}

// Whatever the inspector says korvane does with a freedoom2 level, korvane
// does: it builds the level, or stops at the limit named.
TEST(InspectProgram, Freedoom2VerdictsAreKorvanesOwn) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const auto wad = ParseWad(test_support::ReadFileBytes(test_support::Freedoom2Path()));
    TempDir dir;
    for (const char* name : {"MAP01", "MAP26", "MAP25"}) {
        test_support::WriteFileBytes(
            dir.File("level.wad"), test_support::ExtractLevel(test_support::Freedoom2Path(), name));
        const test_support::ProgramRun korvane =
            test_support::RunProgram({dir.File("level.wad"), dir.File("out.wad"), "-Q"});
        const auto levels = FindLevels(wad->directory);
        const auto entry = std::find_if(levels.begin(), levels.end(),
                                        [&](const LevelEntries& e) { return e.name == name; });
        const LevelInspection inspection = InspectLevel(LoadInspectedLevel(wad, *entry), 64);
        EXPECT_EQ(inspection.KorvaneBuilds(), korvane.exitStatus == 0) << name << korvane.output;
    }
}

// Korvane's build of a freedoom2 level, in `dir`, under `rules` ("" or
// "--extended").
std::string KorvaneBuildOf(const TempDir& dir, const char* name, const std::string& rules = "") {
    test_support::WriteFileBytes(dir.File("level.wad"),
                                 test_support::ExtractLevel(test_support::Freedoom2Path(), name));
    const std::string built = dir.File(std::string(name) + rules + ".wad");
    std::vector<std::string> arguments{dir.File("level.wad"), built, "-Q"};
    if (!rules.empty()) arguments.push_back(rules);
    EXPECT_EQ(test_support::RunProgram(arguments).exitStatus, 0) << name << rules;
    return built;
}

// The exact wrong area against the sampled one at every unit, whose error
// is a small part of so large an area.
TEST(InspectProgram, TheExactWrongAreaAgreesWithFineSamplingOnKorvanesBuilds) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    TempDir dir;
    for (const char* name : {"MAP01", "MAP04"}) {
        const auto wad = ParseWad(test_support::ReadFileBytes(KorvaneBuildOf(dir, name)));
        const InspectedLevel level = LoadInspectedLevel(wad, FindLevels(wad->directory).at(0));
        const SectorCheck& check = InspectLevel(level, 1).sectors;
        EXPECT_GT(check.WrongAreaPercent(), 0.3) << name;
        EXPECT_NEAR(check.WrongAreaPercent(), check.SampledWrongAreaPercent(),
                    0.02 * check.SampledWrongAreaPercent())
            << name;
    }
}

// The README's recipe for a map project's CI passes on korvane's builds
// with little wrong area, and names what fails the others.
TEST(InspectProgram, TheCiRecipePassesOnSoundBuildsOnly) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    TempDir dir;
    for (const char* name : {"MAP21", "MAP32"}) {
        const auto run = RunInspectProgram({KorvaneBuildOf(dir, name), "--json"});
        EXPECT_EQ(run.exitStatus, kExitClean) << name << run.output;
        EXPECT_TRUE(Contains(run.output, "\"problems\": []")) << run.output;
    }
    const auto run = RunInspectProgram({KorvaneBuildOf(dir, "MAP04")});
    EXPECT_EQ(run.exitStatus, kExitProblem);
    EXPECT_TRUE(Contains(
        run.output, "MAP04: PROBLEM: 1 thing in a wrong sector; wrong area 1.34 %, over 0.05 %"))
        << run.output;
}

// The recipe with --extended judges korvane --extended's builds, the
// largest level (MAP12, over the classic limits) among them, on their trees
// alone: a non-convex subsector is their only possible problem, and it is
// one exactly when the tree has one. Without --extended, that level is one a
// plain korvane run cannot build, and that alone.
TEST(InspectProgram, TheCiRecipeJudgesExtendedBuildsOnTheirTrees) {
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    TempDir dir;
    for (const char* name : {"MAP01", "MAP12", "MAP21"}) {
        const std::string built = KorvaneBuildOf(dir, name, "--extended");
        const auto run = RunInspectProgram({built, "--extended", "--json"});
        const bool convex = Contains(run.output, "\"non_convex_subsectors\": []");
        EXPECT_EQ(run.exitStatus, convex ? kExitClean : kExitProblem) << name << run.output;
        const std::regex onlyProblem(convex ? R"("problems": \[\])"
                                            : R"("problems": \["\d+ non-convex subsectors?"\])");
        EXPECT_TRUE(std::regex_search(run.output, onlyProblem)) << run.output;
        EXPECT_TRUE(Contains(run.output, "\"classic\": {\"builds\": ")) << run.output;
        EXPECT_TRUE(Contains(run.output, "\"extended\": {\"builds\": true, \"why\": \"\"}"))
            << run.output;
    }
    const auto classic = RunInspectProgram({dir.File("MAP12--extended.wad")});
    EXPECT_EQ(classic.exitStatus, kExitProblem);
    EXPECT_TRUE(Contains(classic.output, "MAP12: PROBLEM: korvane cannot build it\n"))
        << classic.output;
    EXPECT_TRUE(Contains(classic.output,
                         "  classic: korvane does not build MAP12: Subscript out of range "
                         "(LINEDEFS: 10884 records, at most 4681)\n"))
        << classic.output;
}

}  // namespace
