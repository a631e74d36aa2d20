// Bad input through the real program: the exit status, the line printed,
// and that nothing is written, neither an output file nor the input rewritten.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using wad_builder::Level;
using wad_builder::Lump;

// Lists the direct entries of a folder, without going into subfolders, in whatever order the file
// system gives them. The test below expects a single name, so order can't matter there; an
// expectation of two or more names would need a sort first.
std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

Bytes SampleWadWithThingsBytes(std::size_t size) {
    std::vector<Lump> lumps = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    // lumps[0] is the level's marker and lumps[1] its THINGS. The resize cuts the lump or pads it
    // with zeros: at 9 bytes it ends one byte short of a single 10-byte DOOM thing.
    lumps[1].data.resize(size);
    return wad_builder::WadBytes(lumps);
}

// The sample level with its first linedef ending one past the last vertex.
Bytes SampleWadWithVertexBeyondLump() {
    Level level = wad_builder::SampleLevel();
    level.linedefs[0].endVertex = static_cast<std::int16_t>(level.vertexes.size());
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

// The index and the count in this line are the same number, since indexes start at 0 and the first
// one out of range equals the count.
std::string VertexBeyondLumpLine() {
    const std::string vertexCount = std::to_string(wad_builder::SampleLevel().vertexes.size());
    return "error: LEVEL.WAD: linedef 0 uses vertex " + vertexCount + "; VERTEXES holds " +
           vertexCount;
}

// The sample level (14 sidedefs, 2 sectors) with one index changed.
Bytes SampleWadWith(void (*change)(Level&)) {
    Level level = wad_builder::SampleLevel();
    // The change has to come before LevelLumps turns the records into bytes. Only a lambda without
    // captures converts to this pointer type.
    change(level);
    return wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level));
}

// Appends the low 16 bits, low byte first as WAD files store them. Negative numbers come out in
// two's complement, so -1 becomes FF FF.
void Put16(Bytes& bytes, std::int32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The sample level as Hexen stores it: 20-byte things, 16-byte linedefs
// (a one-byte special and five argument bytes), and BEHAVIOR after the ten
// lumps of a DOOM level.
Bytes HexenWad() {
    const Level level = wad_builder::SampleLevel();
    std::vector<Lump> lumps = wad_builder::LevelLumps("MAP01", level);
    Bytes things;
    for (const ThingRecord& thing : level.things) {
        // Seven fields of 2 bytes and the 6 bytes after them make the 20. The two zeros are the
        // thing's id and height, which a DOOM thing lacks.
        for (const std::int16_t field : {std::int16_t{0}, thing.x, thing.y, std::int16_t{0},
                                         thing.angle, thing.type, thing.flags}) {
            Put16(things, field);
        }
        things.insert(things.end(), 6, 0);  // special and arguments
    }
    Bytes linedefs;
    for (const LinedefRecord& line : level.linedefs) {
        Put16(linedefs, line.startVertex);
        Put16(linedefs, line.endVertex);
        Put16(linedefs, line.flags);
        // These 6 bytes stand between the flags and the sidedefs, where a DOOM linedef has 4 for
        // special and tag: 6 + 6 + 4 gives 16 instead of 14.
        linedefs.insert(linedefs.end(), 6, 0);
        Put16(linedefs, line.rightSidedef);
        Put16(linedefs, line.leftSidedef);
    }
    lumps[1].data = things;
    lumps[2].data = linedefs;
    lumps.push_back({"BEHAVIOR", {'A', 'C', 'S', 0, 8, 0, 0, 0, 0, 0, 0, 0}});
    return wad_builder::WadBytes(lumps);
}

// TEXTMAP has to come straight after the marker, as the expected refusal gives that position for
// its reason.
Bytes UdmfWad() {
    const std::string text = "namespace = \"zdoom\";\nthing { x = 32.0; y = 32.0; type = 1; }\n";
    return wad_builder::WadBytes({{"MAP01", {}},
                                  {"TEXTMAP", Bytes(text.begin(), text.end())},
                                  {"ZNODES", {1, 2, 3}},
                                  {"ENDMAP", {}}});
}

const std::string kDoomFormatOnly = "; Korvane builds DOOM-format levels only\n";

struct RunCase {
    std::string name;
    Bytes wad;
    int exitStatus;
    std::string line;  // printed on a line of its own, or at the start of one
};

// GoogleTest finds this overload by the argument's type and names a failed case with it, instead
// of dumping the object's bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class BadInputRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(BadInputRunTest, ExitsWithItsStatusAndWritesNothing) {
    const std::vector<std::vector<std::string>> commandLines{{"level.wad", "out.wad"},
                                                             {"level.wad"}};
    for (const std::vector<std::string>& arguments : commandLines) {
        SCOPED_TRACE(arguments.size() == 1 ? "in place" : "to out.wad");
        // A new folder for each command line, so that nothing the first run leaves can reach the
        // second.
        test_support::TempDir scratch;
        test_support::WriteFileBytes(scratch.File("level.wad"), GetParam().wad);
        const test_support::ProgramRun run = test_support::RunProgram(arguments, scratch.path);
        EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.output;
        // The newline in front makes the text begin a line, so a match in the middle of another
        // message doesn't count.
        EXPECT_NE(run.output.find("\n" + GetParam().line), std::string::npos) << run.output;
        // An output file, or a temporary one left behind, would show up as a second name.
        EXPECT_EQ(FilesIn(scratch.path), std::vector<std::string>{"level.wad"});
        EXPECT_EQ(test_support::ReadFileBytes(scratch.File("level.wad")), GetParam().wad);
    }
}

// A line that ends in a newline must match to its end; the two with exit status 255 stop before
// the address, which the test leaves open. Indexes are refused from the count upwards: with 14
// sidedefs, 13 is the last valid one. The negative case uses -2 because -1 is how DOOM marks a
// missing sidedef.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputRunTest,
    testing::Values(
        RunCase{"NotAWad",
                {'P', 'W', 'A', 'D', 0, 0, 0},
                1,
                "error: LEVEL.WAD: not a WAD file: 7 bytes\n"},
        RunCase{"VertexBeyondLump", SampleWadWithVertexBeyondLump(), 1,
                VertexBeyondLumpLine() + "\n"},
        RunCase{"SectorBeyondLump",
                SampleWadWith([](Level& level) { level.sidedefs[12].sector = 300; }), 1,
                "error: LEVEL.WAD: sidedef 12 names sector 300; SECTORS holds 2\n"},
        RunCase{"RightSidedefBeyondLump",
                SampleWadWith([](Level& level) { level.linedefs[5].rightSidedef = 14; }), 1,
                "error: LEVEL.WAD: linedef 5 names right sidedef 14; SIDEDEFS holds "
                "14\n"},
        RunCase{"NegativeLeftSidedef",
                SampleWadWith([](Level& level) { level.linedefs[3].leftSidedef = -2; }), 1,
                "error: LEVEL.WAD: linedef 3 names left sidedef -2; SIDEDEFS holds "
                "14\n"},
        RunCase{"NoLevel", wad_builder::WadBytes({{"E1M1", {}}, {"THINGS", {1, 2}}}), 1,
                "Error: Level data not found\n"},
        RunCase{"ThingsTooShort", SampleWadWithThingsBytes(9), 255,
                "Subscript out of range in line 0 of module KORVANE at address "},
        RunCase{"HexenLevel", HexenWad(), 1,
                "error: LEVEL.WAD: MAP01 is a level in Hexen format (it has a BEHAVIOR "
                "lump)" +
                    kDoomFormatOnly},
        RunCase{"UdmfLevel", UdmfWad(), 1,
                "error: LEVEL.WAD: MAP01 is a level in UDMF format (TEXTMAP follows its "
                "marker)" +
                    kDoomFormatOnly},
        RunCase{"TooManyEntries",
                wad_builder::WadBytes(std::vector<Lump>(4097, Lump{"FILLER", {}})), 255,
                "Subscript out of range in line 0 of module KORVANE at address "}),
    [](const testing::TestParamInfo<RunCase>& caseInfo) { return caseInfo.param.name; });

}  // namespace
