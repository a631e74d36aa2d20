// Writes the fuzzer's seed corpus into the directory given: small levels
// built in code, a WAD of two levels among other lumps, and freedoom2's
// MAP01 and MAP30 as PWADs of their own when freedoom2 is installed; each
// once for every mode the fuzz targets pick by the first byte ("PWAD",
// "QWAD", "RWAD", "SWAD").
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/wad_builder.h"

namespace {

wad_builder::Level SquareRoom() {
    wad_builder::Level level;
    wad_builder::AddRoom(level, {{0, 0}, {0, 256}, {256, 256}, {256, 0}},
                         wad_builder::AddSector(level));
    wad_builder::AddThing(level, 128, 128, 1);
    return level;
}

// Two squares side by side, each with its north and south walls, the outer
// east and west walls closing them and a two-sided line joining them.
wad_builder::Level TwoRooms() {
    wad_builder::Level level;
    const std::int16_t rooms[] = {wad_builder::AddSector(level),
                                  wad_builder::AddSector(level, 8, 120)};
    for (int room = 0; room < 2; ++room) {
        const auto west = static_cast<std::int16_t>(128 * room);
        const auto east = static_cast<std::int16_t>(west + 128);
        wad_builder::AddWall(level, west, 128, east, 128, rooms[room]);
        wad_builder::AddWall(level, east, 0, west, 0, rooms[room]);
    }
    wad_builder::AddWall(level, 0, 0, 0, 128, rooms[0]);
    wad_builder::AddWall(level, 256, 128, 256, 0, rooms[1]);
    wad_builder::AddTwoSidedLine(level, 128, 128, 128, 0, rooms[0], rooms[1]);
    wad_builder::AddThing(level, 64, 64, 1);
    return level;
}

// A project WAD in small: a level, a MAPINFO, an episode level with its GL
// lumps, and a song.
std::vector<std::uint8_t> ProjectWad() {
    std::vector<wad_builder::Lump> lumps = wad_builder::LevelLumps("MAP01", TwoRooms());
    lumps.push_back({"MAPINFO", {'m', 'a', 'p'}});
    const auto episode = wad_builder::LevelLumps("E1M1", SquareRoom());
    lumps.insert(lumps.end(), episode.begin(), episode.end());
    lumps.push_back({"GL_E1M1", {}});
    lumps.push_back({"GL_VERT", {'g', 'N', 'd', '2'}});
    lumps.push_back({"D_RUNNIN", std::vector<std::uint8_t>(16, 0x4D)});
    return wad_builder::WadBytes(lumps);
}

// Writes `bytes` as NAME_P.wad, NAME_Q.wad, ... with the first byte of each
// the letter of its mode.
bool WriteSeed(const std::string& path, std::vector<std::uint8_t> bytes) {
    bool written = true;
    for (const char mode : {'P', 'Q', 'R', 'S'}) {
        bytes[0] = static_cast<std::uint8_t>(mode);
        const std::string name = path + "_" + mode + ".wad";
        if (wad_builder::WriteFile(name, bytes)) continue;
        std::perror(name.c_str());
        written = false;
    }
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_seeds DIRECTORY\n", stderr);
        return 2;
    }
    const std::string directory = argv[1];
    const std::vector<std::pair<std::string, wad_builder::Level>> builtLevels{
        {"sample", wad_builder::SampleLevel()},
        {"square", SquareRoom()},
        {"two_rooms", TwoRooms()},
    };
    bool written = true;
    for (const auto& [name, level] : builtLevels) {
        written &= WriteSeed(directory + "/" + name,
                             wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", level)));
    }
    written &= WriteSeed(directory + "/project", ProjectWad());
    if (test_support::HaveFreedoom2()) {
        for (const std::string marker : {"MAP01", "MAP30"}) {
            written &= WriteSeed(directory + "/freedoom2_" + marker,
                                 test_support::ExtractLevel(test_support::Freedoom2Path(), marker));
        }
    } else {
        std::fputs("make_seeds: freedoom2 is not installed; seeding with built levels only\n",
                   stderr);
    }
    return written ? 0 : 1;
}
