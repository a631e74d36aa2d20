// Every level of a WAD (--all, --map) through the real program: a WAD made
// in code with levels of every kind among other lumps, each output entry
// checked against the input and each built level against a run on it
// alone; the console, the exit statuses, what happens to the files; and
// freedoom2 as a whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "tests/support/golden_levels.h"
#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

using test_support::ProgramRun;
using test_support::TempDir;
using wad_builder::Lump;

constexpr int kLevelsKept = 2;
constexpr const char* kBanner = " \nVantrel Korvane 2.0\nNode builder for DOOM II levels\n \n \n";
// The last line of a run that kept a level over the classic limits.
constexpr const char* kExtendedNote =
    "note: korvane --extended builds levels up to the DOOM format's limits\n";

// One part of the WAD made in code: a level (its entries, the GL lumps
// among them counted at the end) or other lumps, and how a run over every
// level must treat it.
struct Part {
    // Emptiness is what the tests branch on: a part without a name is expected back entry for
    // entry and gets no console line.
    std::string name;  // the level's name; empty for other lumps
    std::vector<Lump> lumps;
    // The tests take a level without its GL lumps as the range up to lumps.end() - glLumps, so
    // these must be the last entries of the part.
    std::size_t glLumps = 0;
    std::string keptBecause;  // empty for a level that is built
    // Kept only under the classic rules: under the extended ones it builds.
    bool overClassicLimits = false;
};

// The rules of a run: the options that choose them.
struct Rules {
    // Also the suffix of the parameterized tests' names, so it has to be made of characters a test
    // name may hold.
    const char* name;
    std::vector<std::string> options;
    // Must agree with the options; nothing derives one from the other. KeptBecause reads this
    // flag, the program reads the options.
    bool extended;
};

// The empty option list means that a run given no rules goes by the classic ones, which is why the
// tests without a Rules parameter expect the classic outcome.
const Rules kClassic{"Classic", {}, false};
const Rules kExtended{"Extended", {"--extended"}, true};

// Why a run by `rules` keeps the level; empty when it builds it.
std::string KeptBecause(const Part& part, const Rules& rules) {
    // MAP06, for example, gives its SEGS reason under kClassic and "" under kExtended, while MAP07
    // gives its reason under both.
    return rules.extended && part.overClassicLimits ? "" : part.keptBecause;
}

// The options go after the file names and whatever else is passed, so the positional arguments
// keep their places.
std::vector<std::string> Arguments(std::vector<std::string> arguments, const Rules& rules) {
    arguments.insert(arguments.end(), rules.options.begin(), rules.options.end());
    return arguments;
}

// The bytes of the text alone, with no NUL at the end.
std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

Part Built(const std::string& name, const wad_builder::Level& level) {
    return {name, wad_builder::LevelLumps(name, level), 0, ""};
}

// The reason must not be empty, since an empty one marks a level that is built. It is compared
// with the console text word for word.
Part Kept(const std::string& name, std::vector<Lump> lumps, const std::string& reason) {
    return {name, std::move(lumps), 0, reason};
}

// At least one lump is needed: a part without a name is traced by the name of its first lump.
Part Other(std::vector<Lump> lumps) { return {"", std::move(lumps), 0, ""}; }

// Removes every lump of that name, not just the first; the others keep their order.
std::vector<Lump> Without(std::vector<Lump> lumps, const std::string& name) {
    std::erase_if(lumps, [&](const Lump& lump) { return lump.name == name; });
    return lumps;
}

// The five lumps an editor writes, SECTORS fifth.
std::vector<Lump> EditorOrder(const std::string& marker, const wad_builder::Level& level) {
    // Taking the lumps out of the standard set by name gives the order of the list below, whatever
    // order the set has. Lumps not in the list are dropped, which leaves the marker and five
    // entries.
    const std::vector<Lump> standard = wad_builder::LevelLumps(marker, level);
    std::vector<Lump> lumps{standard[0]};
    for (const char* name : {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"}) {
        for (const Lump& lump : standard) {
            if (lump.name == name) lumps.push_back(lump);
        }
    }
    return lumps;
}

// A level saved with THINGS after its other lumps, and a SCRIPTS lump of
// its own, which a build keeps after the ten lumps it writes.
Part ShuffledWithScripts(const std::string& marker, const wad_builder::Level& level) {
    const std::vector<Lump> editor = EditorOrder(marker, level);
    std::vector<Lump> lumps{editor[0], editor[2], editor[3], editor[4], editor[1], editor[5]};
    lumps.push_back({"SCRIPTS", Text("script 1 open { }")});
    return {marker, lumps, 0, ""};
}

// The lumps of a level's own that a build copies after the ten it writes.
std::vector<Lump> UnwrittenLumps(const std::vector<Lump>& level) {
    std::vector<Lump> unwritten;
    for (const Lump& lump : level) {
        if (lump.name == "SCRIPTS") unwritten.push_back(lump);
    }
    return unwritten;
}

// Has to be applied last, as glLumps counts from the end of the lumps. The six are the GL_ marker,
// such as GL_MAP02, and the five named below.
Part WithGlLumps(Part part) {
    part.lumps.push_back({"GL_" + part.name, {}});
    for (const char* name : {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES", "GL_PVS"}) {
        part.lumps.push_back({name, Text(name)});
    }
    part.glLumps = 6;
    return part;
}

// A level whose LINEDEFS is too short for one record.
std::vector<Lump> ShortLinedefs(const std::string& marker) {
    std::vector<Lump> lumps = wad_builder::LevelLumps(marker, wad_builder::TwoSquares());
    lumps[2].data.resize(3);
    return lumps;
}

std::vector<Part> ProjectParts() {
    wad_builder::Level badVertex = wad_builder::LShapedRoom();
    badVertex.linedefs[0].endVertex = 99;
    std::vector<Lump> hexen = wad_builder::LevelLumps("MAP04", wad_builder::TwoSquares());
    hexen.push_back({"BEHAVIOR", Text("ACS")});
    const std::string udmf =
        "MAP03 is a level in UDMF format (TEXTMAP follows its marker); "
        "Korvane builds DOOM-format levels only";
    const std::string hexenReason =
        "MAP04 is a level in Hexen format (it has a BEHAVIOR lump); "
        "Korvane builds DOOM-format levels only";
    return {
        Built("MAP01", wad_builder::SampleLevel()),
        Other({{"MAPINFO", Text("map MAP01 \"Entryway\"\n")}, {"DEHACKED", Text("Patch File")}}),
        Built("E1M1", wad_builder::TwoSquares()),
        WithGlLumps(Built("MAP02", wad_builder::LShapedRoom())),
        Kept("MAP03", {{"MAP03", {}}, {"TEXTMAP", Text("namespace=\"zdoom\";")}, {"ENDMAP", {}}},
             udmf),
        Kept("MAP04", hexen, hexenReason),
        Other({{"TEXTURE1", Text("textures")}, {"PNAMES", Text("patches")}}),
        Built("MAP05", wad_builder::RoomGrid(4)),
        {"MAP06", wad_builder::LevelLumps("MAP06", wad_builder::RoomGrid(26)), 0,
         "Subscript out of range (SEGS: 5462 records, at most 5461)", true},
        Kept("MAP07", WithGlLumps(Built("MAP07", badVertex)).lumps,
             "linedef 0 uses vertex 99; VERTEXES holds 6"),
        {"MAP08", EditorOrder("MAP08", wad_builder::TwoSquares()), 0, ""},
        // Its SECTORS stands where the standard order puts it, but after other
        // entries: not among the level's lumps.
        Kept("MAP09", Without(EditorOrder("MAP09", wad_builder::LShapedRoom()), "SECTORS"),
             "MAP09 has no SECTORS lump"),
        Other({{"JUNK", {}},
               {"JUNK", {}},
               {"JUNK", {}},
               EditorOrder("MAP09", wad_builder::LShapedRoom()).back()}),
        ShuffledWithScripts("E2M4", wad_builder::RoomGrid(3)),
        Kept("MAP11", ShortLinedefs("MAP11"),
             "Subscript out of range (LINEDEFS: 3 bytes, less than one record of 14)"),
        Other({{std::string("AB\0xyz", 6), Text("junk after the NUL of its name")},
               {"ENDOOM", std::vector<std::uint8_t>(4000, 0x1F)}}),
    };
}

// Keeps the order of the parts, which lets the tests walk the output with one running index.
std::vector<Lump> AllLumps(const std::vector<Part>& parts) {
    std::vector<Lump> lumps;
    for (const Part& part : parts) lumps.insert(lumps.end(), part.lumps.begin(), part.lumps.end());
    return lumps;
}

// Marked IWAD so that a test can see the output take over the input's kind.
std::vector<std::uint8_t> ProjectWad() {
    return wad_builder::WadBytes(AllLumps(ProjectParts()), "IWAD");
}

// A WAD's entries with their name fields as they stand, NULs and all.
struct Entry {
    std::string nameField;
    std::vector<std::uint8_t> data;
    // Compares all eight bytes of the name field as well as the data, so a copy that cleaned up
    // the bytes after a NUL would not be equal.
    bool operator==(const Entry&) const = default;
};

// Needs a well-formed WAD, as offsets and sizes are used as they stand. The header holds the entry
// count at byte 4 and the directory's offset at byte 8; each directory entry is 16 bytes:
// position, size and an eight-byte name.
std::vector<Entry> EntriesOf(const std::vector<std::uint8_t>& wad) {
    const std::int32_t count = GetInt32(wad.data() + 4);
    const std::int32_t directory = GetInt32(wad.data() + 8);
    std::vector<Entry> entries;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = wad.data() + directory + 16 * i;
        const std::int32_t position = GetInt32(entry);
        const std::int32_t size = GetInt32(entry + 4);
        // The explicit length of 8 keeps NULs and what follows them; a string made from the
        // pointer alone would end at the first NUL.
        entries.push_back({std::string(reinterpret_cast<const char*>(entry + 8), 8),
                           {wad.begin() + position, wad.begin() + position + size}});
    }
    return entries;
}

// The name as a directory stores it: "MAP01" becomes those five characters and three NULs, and a
// name longer than eight is cut.
std::string Field(const std::string& name) {
    std::string field = name;
    field.resize(8, '\0');
    return field;
}

// A run on the level alone, under a MAPxx marker as a one-level run needs:
// its output's entries after the marker, and its console after the banner.
struct AloneRun {
    std::vector<Entry> lumps;
    std::string lines;
};

// The first lump must be the level's marker, as it is renamed here; the lumps are taken by value
// so that the caller's stay as they were. Callers leave the GL lumps out beforehand and put the
// real name back into what they expect.
AloneRun RunAlone(std::vector<Lump> lumps, const Rules& rules) {
    lumps[0].name = "MAP01";
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), wad_builder::WadBytes(lumps));
    const ProgramRun run =
        test_support::RunProgram(Arguments({"in.wad", "out.wad"}, rules), dir.path);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    std::vector<Entry> entries = EntriesOf(test_support::ReadFileBytes(dir.File("out.wad")));
    // The marker says MAP01 whatever the level is called, so it is of no use for comparison.
    entries.erase(entries.begin());
    return {entries, run.output.substr(std::string(kBanner).size())};
}

// A set, because a directory is listed in no particular order.
std::set<std::string> FilesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A scratch directory holding the project WAD as in.wad.
struct Project {
    TempDir dir;
    // The same parts ProjectWad() builds in.wad from, so a test can walk them beside the file's
    // entries.
    std::vector<Part> parts = ProjectParts();

    Project() { test_support::WriteFileBytes(dir.File("in.wad"), ProjectWad()); }
    ProgramRun Run(const std::vector<std::string>& arguments) const {
        return test_support::RunProgram(arguments, dir.path);
    }
    std::vector<std::uint8_t> Bytes(const std::string& name) const {
        return test_support::ReadFileBytes(dir.File(name));
    }
    std::set<std::string> Files() const { return FilesIn(dir.path); }
};

// Going through a real WAD pads the names to eight bytes, so the result can be compared directly
// with entries read from an output.
std::vector<Entry> EntriesOfLumps(const std::vector<Lump>& lumps) {
    return EntriesOf(wad_builder::WadBytes(lumps));
}

// A run over every level by each of the rules.
class EveryLevel : public testing::TestWithParam<Rules> {};

TEST_P(EveryLevel, BuildsEachLevelInItsPlaceAndCopiesEveryOtherEntry) {
    const Rules& rules = GetParam();
    const Project project;
    const ProgramRun run = project.Run(Arguments({"in.wad", "out.wad", "--all"}, rules));
    EXPECT_EQ(run.exitStatus, kLevelsKept) << run.output;
    const std::vector<std::uint8_t> output = project.Bytes("out.wad");
    ASSERT_GE(output.size(), 12u);
    EXPECT_EQ(std::string(output.begin(), output.begin() + 4), "IWAD");
    const std::vector<Entry> entries = EntriesOf(output);
    std::size_t at = 0;
    for (const Part& part : project.parts) {
        SCOPED_TRACE(part.name.empty() ? part.lumps[0].name : part.name);
        const std::vector<Entry> input = EntriesOfLumps(part.lumps);
        std::vector<Entry> expected = input;
        if (!part.name.empty() && KeptBecause(part, rules).empty()) {
            const std::vector<Lump> level(part.lumps.begin(), part.lumps.end() - part.glLumps);
            expected = {input[0]};
            for (const Entry& lump : RunAlone(level, rules).lumps) expected.push_back(lump);
            for (const Entry& lump : EntriesOfLumps(UnwrittenLumps(level))) {
                expected.push_back(lump);
            }
        }
        ASSERT_LE(at + expected.size(), entries.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(entries[at + i] == expected[i])
                << "entry " << at + i << " " << expected[i].nameField.c_str();
        }
        at += expected.size();
    }
    EXPECT_EQ(at, entries.size());
    EXPECT_EQ(entries[0].nameField, Field("MAP01"));
    EXPECT_EQ(entries[entries.size() - 2].nameField, std::string("AB\0xyz\0\0", 8));
}

TEST_P(EveryLevel, PrintsEachLevelsLinesInDirectoryOrderAndASummary) {
    const Rules& rules = GetParam();
    const Project project;
    const ProgramRun run = project.Run(Arguments({"in.wad", "out.wad", "--all", "-q"}, rules));
    EXPECT_EQ(run.exitStatus, kLevelsKept);
    std::string expected = kBanner;
    std::size_t lumps = 0;
    int built = 0;
    int kept = 0;
    for (const Part& part : project.parts) {
        lumps += part.lumps.size();
        if (part.name.empty()) continue;
        const std::string reason = KeptBecause(part, rules);
        if (!reason.empty()) {
            expected += "Level " + part.name + " kept as it was: " + reason + "\n";
            ++kept;
            continue;
        }
        ++built;
        const std::vector<Lump> level(part.lumps.begin(), part.lumps.end() - part.glLumps);
        std::string lines = RunAlone(level, rules).lines;
        lines.replace(lines.find("MAP01 built."), 12, part.name + " built.");
        if (part.glLumps > 0) {
            lines.replace(lines.size() - 2, 2, "; its 6 GL lumps were left out.\n");
        }
        lumps += 11 + UnwrittenLumps(level).size() - part.lumps.size();
        expected += lines;
    }
    expected += std::to_string(built) + " levels built, " + std::to_string(kept) +
                " levels kept as they were, " + std::to_string(lumps) + " lumps written.\n";
    if (!rules.extended) expected += kExtendedNote;
    EXPECT_EQ(run.output, expected);
}

INSTANTIATE_TEST_SUITE_P(WholeWad, EveryLevel, testing::Values(kClassic, kExtended),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// The rows a terminal shows for `output`: a status line takes the row above
// the cursor ("\x1b[A\r"), a spinner glyph a column of it ("\x1b[A\x1b[nG").
std::vector<std::string> ScreenRows(const std::string& output) {
    std::vector<std::string> rows{""};
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t at = 0; at < output.size(); ++at) {
        // Has to be tested before the general "\x1b[" case, which would look for a G. Only these
        // two kinds of sequence are understood. Two characters are skipped here and the loop skips
        // the third.
        if (output.compare(at, 3, "\x1b[A") == 0) {
            row = row > 0 ? row - 1 : 0;
            at += 2;
        } else if (output.compare(at, 2, "\x1b[") == 0) {
            const std::size_t end = output.find('G', at);
            // Terminal columns count from 1, so "\x1b[12G" gives column 11.
            column = std::stoul(output.substr(at + 2, end - at - 2)) - 1;
            at = end;
        } else if (output[at] == '\r') {
            column = 0;
        } else if (output[at] == '\n') {
            column = 0;
            // A newline moves down into a row that already exists, and adds one only below the
            // last. After a cursor-up, the text there is therefore kept until something is written
            // over it.
            if (++row == rows.size()) rows.emplace_back();
        } else {
            std::string& text = rows[row];
            // Pads with spaces when the cursor stands past the end of the row. Characters then
            // overwrite and never insert: "abc\rX" shows as "Xbc".
            if (text.size() <= column) text.resize(column + 1, ' ');
            text[column++] = output[at];
        }
    }
    // For a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased.
    for (std::string& text : rows) text.erase(text.find_last_not_of(' ') + 1);
    return rows;
}

// On a terminal the status row of the next level never takes the line of
// the level before it: every level's line stays on the screen.
TEST(WholeWad, OnATerminalEveryLevelsLineStays) {
    const Project project;
    const ProgramRun run =
        test_support::RunProgramOnTerminal({"in.wad", "out.wad", "--all"}, project.dir.path);
    EXPECT_EQ(run.exitStatus, kLevelsKept);
    const std::vector<std::string> rows = ScreenRows(run.output);
    std::vector<std::string> levelLines;
    for (const std::string& row : rows) {
        if (row.rfind("Level ", 0) == 0 || row.find(" levels built, ") != std::string::npos) {
            levelLines.push_back(row);
        }
    }
    std::vector<std::string> expected;
    for (const Part& part : project.parts) {
        if (part.name.empty()) continue;
        const std::string reason = KeptBecause(part, kClassic);
        expected.push_back("Level " + part.name +
                           (!reason.empty()    ? " kept as it was: " + reason
                            : part.glLumps > 0 ? " built; its 6 GL lumps were left out."
                                               : " built."));
    }
    ASSERT_EQ(levelLines.size(), expected.size() + 1) << run.output;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(levelLines[i], expected[i]);
    EXPECT_EQ(rows[rows.size() - 4], "");
    EXPECT_EQ(rows[rows.size() - 2] + "\n", kExtendedNote);
}

// The reason a kept level gives is the one a run on it alone gives.
TEST(WholeWad, AKeptLevelsReasonIsWhatARunOnItAloneSays) {
    for (const Part& part : ProjectParts()) {
        if (part.keptBecause.empty()) continue;
        SCOPED_TRACE(part.name);
        const TempDir dir;
        test_support::WriteFileBytes(dir.File("in.wad"), wad_builder::WadBytes(part.lumps));
        const ProgramRun run = test_support::RunProgram({"in.wad", "out.wad"}, dir.path);
        EXPECT_NE(run.exitStatus, 0);
        const std::string& reason = part.keptBecause;
        const std::string failure = "Subscript out of range";
        const std::size_t explanation = failure.size();
        // The reason comes in two shapes. Most follow "error: IN.WAD: " in one piece. "Subscript
        // out of range (SEGS: ...)" is split by a run alone, which puts the line, module and
        // address between the failure and the part in brackets, so the two halves are looked for
        // separately.
        if (reason.rfind(failure, 0) != 0) {
            EXPECT_NE(run.output.find("error: IN.WAD: " + reason + "\n"), std::string::npos)
                << run.output;
        } else {
            EXPECT_NE(run.output.find(reason.substr(0, explanation) + " in line 0 of module"),
                      std::string::npos)
                << run.output;
            EXPECT_NE(run.output.find(reason.substr(explanation) + "\n"), std::string::npos);
        }
    }
}

// A --map list: the levels it names built, the others kept with a line;
// exit status 0 when every level named was built.
struct MapCase {
    // The list itself must be the second element, as the test's name is made from it; the lists
    // have to differ for the names to differ.
    std::vector<std::string> options;
    // The levels that really get built, which can be fewer than the list names: MAP05-MAP07 covers
    // MAP06 and MAP07, but neither can be built under the classic rules.
    std::vector<std::string> built;
    int exitStatus;
};

class MapList : public testing::TestWithParam<MapCase> {};

TEST_P(MapList, BuildsTheLevelsItNamesAndKeepsTheOthers) {
    const MapCase& c = GetParam();
    const Project project;
    std::vector<std::string> arguments{"in.wad", "out.wad", "-Q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = project.Run(arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
    const std::vector<Entry> input = EntriesOf(project.Bytes("in.wad"));
    const std::vector<Entry> output = EntriesOf(project.Bytes("out.wad"));
    std::size_t at = 0;
    for (const Part& part : project.parts) {
        if (part.name.empty()) {
            at += part.lumps.size();
            continue;
        }
        const bool named = std::find(c.built.begin(), c.built.end(), part.name) != c.built.end();
        // Searched without the full stop, so that "built; its 6 GL lumps were left out." counts as
        // well.
        const bool built = run.output.find("Level " + part.name + " built") != std::string::npos;
        EXPECT_EQ(built, named) << part.name;
        // Only a level that could have been built must be reported as not in the list. MAP06 can
        // be in the list and still be kept for its own reason, so levels with a reason are not
        // checked here.
        if (!named && part.keptBecause.empty()) {
            EXPECT_NE(
                run.output.find("Level " + part.name + " kept as it was: not in the --map list\n"),
                std::string::npos)
                << part.name;
        }
        // A built level takes 11 entries in the output; a kept one takes as many as it had, GL
        // lumps included.
        at += built ? 11 : part.lumps.size();
    }
    EXPECT_EQ(at, output.size());
    EXPECT_EQ(output.back(), input.back());
}

// The cases show that names may be in lower case, that MAP01-MAP02 does not take in E1M1 although
// it stands between them in the directory, and that a list given with --all still limits the run
// to the levels it names.
INSTANTIATE_TEST_SUITE_P(
    WholeWad, MapList,
    testing::Values(MapCase{{"--map", "map01,e1m1"}, {"MAP01", "E1M1"}, 0},
                    MapCase{{"--map", "MAP01-MAP02"}, {"MAP01", "MAP02"}, 0},
                    MapCase{{"--map", "MAP08", "--all"}, {"MAP08"}, 0},
                    MapCase{{"--map", "E1M1,MAP05-MAP07"}, {"E1M1", "MAP05"}, kLevelsKept},
                    MapCase{{"--map", "MAP03"}, {}, kLevelsKept}),
    [](const auto& caseInfo) { return test_support::NameFromText(caseInfo.param.options[1]); });

// A run that stops before anything is written: its line, exit status 1,
// and no output or temporary file.
struct StopCase {
    // The test's name is made from these words, so each case needs its own.
    std::string description;
    std::vector<std::uint8_t> input;
    std::vector<std::string> options;
    // The complete text after the banner, without its newline; the output is compared as a whole,
    // so nothing else may be printed.
    std::string line;
};

class StopsBeforeWriting : public testing::TestWithParam<StopCase> {};

TEST_P(StopsBeforeWriting, LeavesNoOutput) {
    const StopCase& c = GetParam();
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("in.wad"), c.input);
    std::vector<std::string> arguments{"in.wad", "out.wad"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = test_support::RunProgram(arguments, dir.path);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, kBanner + c.line + "\n");
    EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{"in.wad"});
    EXPECT_EQ(test_support::ReadFileBytes(dir.File("in.wad")), c.input);
}

// Overwrites the size field of entry 5, counted from 0: 16 bytes an entry, and 4 more to pass its
// position. 1 << 30 still fits a signed 32-bit number, so the size is too large rather than
// negative.
std::vector<std::uint8_t> WithLumpBeyondTheEnd() {
    std::vector<std::uint8_t> wad = ProjectWad();
    const std::int32_t directory = GetInt32(wad.data() + 8);
    PutInt32(wad.data() + directory + 16 * 5 + 4, 1 << 30);
    return wad;
}

// A MAP01 marker with no level lumps after it does not count as a level. One unknown name stops
// the run even when the others exist, as with MAP01,MAP40, and an empty item between two commas is
// refused rather than skipped.
INSTANTIATE_TEST_SUITE_P(
    WholeWad, StopsBeforeWriting,
    testing::Values(
        StopCase{"not a WAD", Text("PWA"), {"--all"}, "error: IN.WAD: not a WAD file: 3 bytes"},
        StopCase{"a lump beyond the end",
                 WithLumpBeyondTheEnd(),
                 {"--all"},
                 "error: IN.WAD: lump 5 lies beyond the end of the file"},
        StopCase{"no level",
                 wad_builder::WadBytes({{"MAPINFO", Text("map")}, {"MAP01", {}}}),
                 {"--all"},
                 "Error: Level data not found"},
        StopCase{"a list naming no level",
                 ProjectWad(),
                 {"--map", "MAP01,MAP40"},
                 "error: IN.WAD: --map names MAP40, but no level has that name"},
        StopCase{"a range ending at no level",
                 ProjectWad(),
                 {"--map", "MAP07-MAP10"},
                 "error: IN.WAD: --map names MAP10, but no level has that name"},
        StopCase{"a list that is no list",
                 ProjectWad(),
                 {"--map", "MAP01,,MAP02"},
                 "error: --map: \"\" is not a level name or a range of them, such as MAP03-MAP05"}),
    [](const auto& caseInfo) { return test_support::NameFromWords(caseInfo.param.description); });

TEST(WholeWad, RewritesTheInputInPlaceToWhatANamedOutputGets) {
    const Project project;
    // The named output has to be made first, because the second run replaces in.wad.
    EXPECT_EQ(project.Run({"in.wad", "out.wad", "--all"}).exitStatus, kLevelsKept);
    const ProgramRun run = project.Run({"in.wad", "--all", "-Q"});
    EXPECT_EQ(run.exitStatus, kLevelsKept) << run.output;
    EXPECT_EQ(project.Bytes("in.wad"), project.Bytes("out.wad"));
    EXPECT_EQ(project.Files(), (std::set<std::string>{"in.wad", "out.wad"}));
}

TEST(WholeWad, ReplacesAnExistingWadButNoOtherFile) {
    const Project project;
    // A valid WAD stands at the output path beforehand. The bytes must then differ from it, which
    // shows that the run really wrote there.
    test_support::WriteFileBytes(project.dir.File("out.wad"), ProjectWad());
    EXPECT_EQ(project.Run({"in.wad", "out.wad", "--all", "-Q"}).exitStatus, kLevelsKept);
    EXPECT_NE(project.Bytes("out.wad"), ProjectWad());
    test_support::WriteFileBytes(project.dir.File("notes.txt"), Text("notes"));
    const ProgramRun refused = project.Run({"in.wad", "notes.txt", "--all"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.output.find("error: NOTES.TXT is not a WAD file"), std::string::npos)
        << refused.output;
    EXPECT_EQ(project.Bytes("notes.txt"), Text("notes"));
}

// A WAD of 2 GiB but for a byte, sparse, whose one big lump two entries
// name: what a run over every level would copy passes what a WAD holds, so
// it stops before it writes anything, in place too.
TEST(WholeWad, AnOutputThatWouldPassWhatAWadHoldsStopsBeforeWriting) {
    std::vector<Lump> lumps = wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel());
    lumps.push_back({"BIG", {}});
    lumps.push_back({"BIGAGAIN", {}});
    std::vector<std::uint8_t> wad = wad_builder::WadBytes(lumps);
    constexpr std::int32_t kBigAt = 1 << 16;
    constexpr std::int32_t kBigSize = 0x7FFFFFFF - kBigAt;
    const std::int32_t directory = GetInt32(wad.data() + 8);
    for (const std::size_t entry : {lumps.size() - 2, lumps.size() - 1}) {
        PutInt32(wad.data() + directory + 16 * entry, kBigAt);
        PutInt32(wad.data() + directory + 16 * entry + 4, kBigSize);
    }
    const TempDir dir;
    test_support::WriteFileBytes(dir.File("big.wad"), wad);
    ASSERT_EQ(truncate(dir.File("big.wad").c_str(), 0x7FFFFFFF), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"big.wad", "out.wad", "--all"},
          {"big.wad", "out.wad", "--map", "MAP01", "--extended"},
          {"big.wad", "--all"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = test_support::RunProgram(arguments, dir.path);
        EXPECT_EQ(run.exitStatus, 1);
        const std::string name = arguments.size() == 2 ? "BIG.WAD" : "OUT.WAD";
        EXPECT_EQ(run.output, std::string(kBanner) + "error: " + name +
                                  " would pass 2147483647 bytes, the most a WAD holds\n");
        EXPECT_EQ(FilesIn(dir.path), std::set<std::string>{"big.wad"});
    }
    struct stat status {};
    ASSERT_EQ(stat(dir.File("big.wad").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0x7FFFFFFF);
    EXPECT_LT(status.st_blocks, 1024) << "the input is sparse";
}

// A write that fails (here at a file size limit, as on a full disk) ends
// the run as an unhandled failure, whatever level it came in, and leaves
// nothing.
TEST(WholeWad, AFailedWriteIsAnUnhandledFailureAndLeavesNothing) {
    const Project project;
    // The limit is set in a child process, since it would otherwise hold for the test program and
    // every file it writes later. in.wad is already complete by now.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The default action of SIGXFSZ would kill the process. Ignored, it lets the write fail
        // with an error the program can report. Both the ignored signal and the limit carry over
        // into the program executed next.
        std::signal(SIGXFSZ, SIG_IGN);
        test_support::ExecProgramWritingTo(open("/dev/null", O_WRONLY),
                                           {"in.wad", "out.wad", "--all"}, project.dir.path);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The program must end by itself; death by a signal would not show that it handled the
    // failure.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_EQ(project.Files(), std::set<std::string>{"in.wad"});
}

// freedoom2 as a whole: under the classic rules the 14 levels within
// their limits built as each alone builds and the 18 others kept as they
// were; under the extended rules all 32 built as each alone builds.
struct Freedoom2Case {
    Rules rules;
    int exitStatus;
    // Complete console lines: each is searched for with a newline on both sides.
    std::vector<std::string> lines;
};

class Freedoom2WholeWad : public testing::TestWithParam<Freedoom2Case> {};

TEST_P(Freedoom2WholeWad, BuildsEachLevelAsItBuildsAlone) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The project WAD made in code takes the same paths; 33 runs over
    // freedoom2 under a sanitizer take minutes.
    GTEST_SKIP() << "left to the builds without sanitizers";
#endif
    if (!test_support::HaveFreedoom2()) GTEST_SKIP() << "freedoom2.wad is not installed";
    const Freedoom2Case& c = GetParam();
    const TempDir dir;
    const std::vector<std::uint8_t> input =
        test_support::ReadFileBytes(test_support::Freedoom2Path());
    test_support::WriteFileBytes(dir.File("in.wad"), input);
    const ProgramRun run = test_support::RunProgram(
        Arguments({"in.wad", "out.wad", "--all", "-Q"}, c.rules), dir.path);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    for (const std::string& line : c.lines) {
        EXPECT_NE(run.output.find("\n" + line + "\n"), std::string::npos) << line;
    }
    const std::vector<Entry> before = EntriesOf(input);
    const std::vector<Entry> after = EntriesOf(test_support::ReadFileBytes(dir.File("out.wad")));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string name = before[i].nameField.c_str();
        const bool built = run.output.find("Level " + name + " built.") != std::string::npos;
        if (!built) {
            EXPECT_TRUE(after[i] == before[i]) << name;
            continue;
        }
        // A run of one level writes zeros unless told to keep the REJECT.
        const std::vector<Entry> alone = EntriesOf(
            test_support::BuiltOutput(test_support::ExtractLevel(dir.File("in.wad"), name),
                                      Arguments({"--reject", "keep"}, c.rules)));
        for (std::size_t k = 1; k < alone.size(); ++k) {
            EXPECT_TRUE(after[i + k] == alone[k]) << name << " " << alone[k].nameField.c_str();
        }
        i += alone.size() - 1;
    }
}

// A level's lumps with its REJECT holding `reject`.
std::vector<Lump> WithReject(const std::string& name, const wad_builder::Level& level,
                             std::vector<std::uint8_t> reject) {
    std::vector<Lump> lumps = wad_builder::LevelLumps(name, level);
    for (Lump& lump : lumps) {
        if (lump.name == "REJECT") lump.data = std::move(reject);
    }
    return lumps;
}

std::vector<std::uint8_t> RejectOf(const std::vector<Entry>& entries, const std::string& level) {
    const auto marker = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.nameField == Field(level);
    });
    const auto reject = std::find_if(marker, entries.end(), [](const Entry& entry) {
        return entry.nameField == Field("REJECT");
    });
    return reject == entries.end() ? std::vector<std::uint8_t>{} : reject->data;
}

// MAP01's REJECT fits its two sectors (four bits: one byte); MAP02's three
// bytes were made for other sectors than its one.
TEST(WholeWad, KeepsEachLevelsRejectWhereItFitsAndClearsItOtherwise) {
    const TempDir dir;
    std::vector<Lump> lumps = WithReject("MAP01", wad_builder::TwoSquares(), {0x06});
    for (Lump& lump : WithReject("MAP02", wad_builder::LShapedRoom(), {1, 2, 3})) {
        lumps.push_back(std::move(lump));
    }
    test_support::WriteFileBytes(dir.File("in.wad"), wad_builder::WadBytes(lumps));
    const ProgramRun kept =
        test_support::RunProgram({"in.wad", "kept.wad", "--all", "-q"}, dir.path);
    EXPECT_EQ(kept.exitStatus, 0) << kept.output;
    EXPECT_NE(kept.output.find("\nLevel MAP01 built.\n"), std::string::npos) << kept.output;
    EXPECT_NE(kept.output.find("\nLevel MAP02 built; its REJECT no longer fits its 1 sector and "
                               "was cleared.\n"),
              std::string::npos)
        << kept.output;
    const std::vector<Entry> keptEntries =
        EntriesOf(test_support::ReadFileBytes(dir.File("kept.wad")));
    EXPECT_EQ(RejectOf(keptEntries, "MAP01"), std::vector<std::uint8_t>{0x06});
    EXPECT_EQ(RejectOf(keptEntries, "MAP02"), std::vector<std::uint8_t>{0});
    const ProgramRun zeroed = test_support::RunProgram(
        {"in.wad", "zeroed.wad", "--all", "--reject", "zero", "-q"}, dir.path);
    EXPECT_EQ(zeroed.exitStatus, 0) << zeroed.output;
    EXPECT_EQ(zeroed.output.find("REJECT"), std::string::npos) << zeroed.output;
    const std::vector<Entry> zeroedEntries =
        EntriesOf(test_support::ReadFileBytes(dir.File("zeroed.wad")));
    EXPECT_EQ(RejectOf(zeroedEntries, "MAP01"), std::vector<std::uint8_t>{0});
    // A run of one level keeps writing zeros, unless told to keep it.
    for (const auto& [options, reject] :
         {std::pair{std::vector<std::string>{}, std::uint8_t{0}},
          std::pair{std::vector<std::string>{"--reject", "keep"}, std::uint8_t{0x06}}}) {
        std::vector<std::string> arguments{"in.wad", "one.wad", "-q"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(test_support::RunProgram(arguments, dir.path).exitStatus, 0);
        EXPECT_EQ(RejectOf(EntriesOf(test_support::ReadFileBytes(dir.File("one.wad"))), "MAP01"),
                  std::vector<std::uint8_t>{reject});
    }
}

// Both runs write 3649 lumps, since building a level here leaves its number of entries unchanged.
// The exit status is 0 only in the second, where no level is kept.
INSTANTIATE_TEST_SUITE_P(
    WholeWad, Freedoom2WholeWad,
    testing::Values(
        Freedoom2Case{kClassic,
                      kLevelsKept,
                      {"Level MAP03 kept as it was: Subscript out of range (SIDEDEFS: 4105 "
                       "records, at most 2184)",
                       "14 levels built, 18 levels kept as they were, 3649 lumps written."}},
        Freedoom2Case{
            kExtended, 0, {"32 levels built, 0 levels kept as they were, 3649 lumps written."}}),
    [](const auto& caseInfo) { return caseInfo.param.rules.name; });

}  // namespace
