// Times, for freedoom2's MAP01 and for a synthetic level near the seg limit
// (a grid of 25 by 25 rooms, each its own sector: 5,000 segs, 5,189 once
// the tree has cut some):
// - the rating: PickPartition on the level's initial seg list, on every
//   side-test path this processor has;
// - the tree: the initial segs and the whole recursion, in memory;
// - the run: the whole program, from reading the level to the output file.
// All quiet. Times are wall-clock, so that work done on other threads counts too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bsp/node_builder.h"
#include "bsp/partition.h"
#include "bsp/seg_generation.h"
#include "core/command_line.h"
#include "core/failure.h"
#include "core/records.h"
#include "tools/wad_builder.h"
#include "wad_input/level_loader.h"

namespace {

constexpr std::int16_t kGridRooms = 25;
constexpr std::int16_t kRoomSize = 64;

// Warnings are ordinary lines, printed in quiet mode too; they are sent to
// /dev/null while the benchmark runs so that only the report is shown.
class SilencedStdout {
  public:
    SilencedStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

  private:
    int saved_;
};

// A corner of the grid, moved by up to 16 units so that partition lines are
// not all aligned and some segs get cut; always by an even amount, so that
// the midpoint of every edge is exact and the rooms stay convex.
VertexRecord GridCorner(std::int16_t column, std::int16_t row) {
    const auto jitter = [](int a, int b) {
        return static_cast<std::int16_t>(((a * 7 + b * 13) % 9 - 4) * 4);
    };
    return {static_cast<std::int16_t>(column * kRoomSize + jitter(column, row)),
            static_cast<std::int16_t>(row * kRoomSize + jitter(row, column))};
}

// The sector of the room at (column, row), or -1 outside the grid.
std::int16_t RoomAt(int column, int row) {
    if (column < 0 || row < 0 || column >= kGridRooms || row >= kGridRooms) return -1;
    return static_cast<std::int16_t>(row * kGridRooms + column);
}

// One linedef from `from` to `to`: two-sided between two rooms, `right` on
// its right; a wall, turned to face the room, on the grid's border.
void AddGridLine(wad_builder::Level& level, VertexRecord from, VertexRecord to, std::int16_t right,
                 std::int16_t left) {
    if (right != -1 && left != -1) {
        wad_builder::AddTwoSidedLine(level, from.x, from.y, to.x, to.y, right, left);
    } else if (right != -1) {
        wad_builder::AddWall(level, from.x, from.y, to.x, to.y, right);
    } else {
        wad_builder::AddWall(level, to.x, to.y, from.x, from.y, left);
    }
}

// An edge of the grid as two linedefs that meet at its midpoint, so that a
// room has eight walls and the level more segs per node.
void AddGridEdge(wad_builder::Level& level, VertexRecord from, VertexRecord to, std::int16_t right,
                 std::int16_t left) {
    const VertexRecord middle{static_cast<std::int16_t>((from.x + to.x) / 2),
                              static_cast<std::int16_t>((from.y + to.y) / 2)};
    AddGridLine(level, from, middle, right, left);
    AddGridLine(level, middle, to, right, left);
}

// Every linedef side of one sector shares that sector's one sidedef, which
// keeps the sidedefs within their array limit.
void ShareSidedefsBySector(wad_builder::Level& level) {
    for (LinedefRecord& line : level.linedefs) {
        for (std::int16_t* side : {&line.rightSidedef, &line.leftSidedef}) {
            if (*side != -1) *side = level.sidedefs[static_cast<std::size_t>(*side)].sector;
        }
    }
    const SidedefRecord pattern = level.sidedefs.front();
    level.sidedefs.assign(level.sectors.size(), pattern);
    for (std::size_t i = 0; i < level.sidedefs.size(); ++i) {
        level.sidedefs[i].sector = static_cast<std::int16_t>(i);
    }
}

// A grid of rooms, each its own sector, joined by two-sided lines.
wad_builder::Level RoomGrid() {
    wad_builder::Level level;
    for (int room = 0; room < kGridRooms * kGridRooms; ++room) wad_builder::AddSector(level);
    for (std::int16_t row = 0; row <= kGridRooms; ++row) {
        for (std::int16_t column = 0; column <= kGridRooms; ++column) {
            const VertexRecord corner = GridCorner(column, row);
            if (column < kGridRooms) {
                // Eastwards: the room below is on the right.
                AddGridEdge(level, corner, GridCorner(static_cast<std::int16_t>(column + 1), row),
                            RoomAt(column, row - 1), RoomAt(column, row));
            }
            if (row < kGridRooms) {
                // Northwards: the room to the east is on the right.
                AddGridEdge(level, corner, GridCorner(column, static_cast<std::int16_t>(row + 1)),
                            RoomAt(column, row), RoomAt(column - 1, row));
            }
        }
    }
    wad_builder::AddThing(level, kRoomSize / 2, kRoomSize / 2, 1);
    ShareSidedefsBySector(level);
    return level;
}

// Loads the first level of the WAD at `path`, as a run does.
void LoadWad(const std::string& path) {
    ResetLevelData();
    ComputePi();
    LoadLevel(path);
}

std::string ScratchFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("korvane_bench_" + std::to_string(getpid()) + name))
        .string();
}

// Writes the grid level to a scratch file and returns its name.
std::string WriteRoomGrid() {
    const std::string path = ScratchFile("grid.wad");
    if (!wad_builder::WriteFile(path, wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", RoomGrid())))) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

void LoadRoomGrid() {
    const std::string path = WriteRoomGrid();
    LoadWad(path);
    std::filesystem::remove(path);
}

const char* PathName(SideTestPath path) {
    switch (path) {
        case SideTestPath::kPortable:
            return "portable";
        case SideTestPath::kSse2:
            return "SSE2";
        case SideTestPath::kAvx2:
            return "AVX2";
    }
    return "?";
}

// Rates the loaded level's initial seg list once per iteration.
void TimeRatings(benchmark::State& state) {
    const auto paths = AvailableSideTestPaths();
    const auto pathIndex = static_cast<std::size_t>(state.range(0));
    if (pathIndex >= paths.size()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    UseSideTestPath(paths[pathIndex]);
    state.SetLabel(PathName(paths[pathIndex]));
    quietMode = -1;
    SegList initial;
    MakeSegs(initial);
    for (auto _ : state) benchmark::DoNotOptimize(PickPartition(initial, 0));
    state.counters["segs"] = initial.Count();
    UseSideTestPath(paths.back());
}

// Builds the tree of the loaded level once per iteration, starting each
// time from the loaded vertices and empty output arrays.
void TimeTreeBuilds(benchmark::State& state) {
    quietMode = -1;
    const std::int32_t loadedVertexes = vertexes.Count();
    SilencedStdout silence;
    for (auto _ : state) {
        vertexes.Shrink(loadedVertexes);
        subsectors.Create(1);
        nodes.Create(1);
        segs.Create(1);
        SegList initial;
        MakeSegs(initial);
        benchmark::DoNotOptimize(CreateNode(initial));
    }
    state.counters["segs"] = segs.Count() - 1;
    state.counters["nodes"] = nodes.Count() - 1;
    state.counters["subsectors"] = subsectors.Count() - 1;
    state.counters["splitVertexes"] = vertexes.Count() - loadedVertexes;
}

template <typename Load, typename Time>
void RunOnLevel(benchmark::State& state, Load load, Time time) {
    try {
        load();
        time(state);
    } catch (const UnhandledFailure& failure) {
        state.SkipWithError(failure.what());
    } catch (const RunStop&) {
        state.SkipWithError("the build stopped");
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

// The whole program on the level file `input`, its output removed before
// each run (an existing output is flushed to the disk before it is replaced).
void TimeWholeRuns(benchmark::State& state, const std::string& input) {
    const std::string output = ScratchFile("out.wad");
    const char* const arguments[] = {"korvane", input.c_str(), output.c_str(), "-Q"};
    SilencedStdout silence;
    for (auto _ : state) {
        std::filesystem::remove(output);
        if (RunKorvane(4, arguments) != 0) state.SkipWithError("the run failed");
    }
    std::filesystem::remove(output);
}

bool HaveFreedoom2(benchmark::State& state) {
    if (std::filesystem::exists(FREEDOOM2_WAD)) return true;
    state.SkipWithError("freedoom2.wad is not installed");
    return false;
}

// MAP01 as a level file of its own, as a map author has it.
std::string WriteMap01() {
    const std::string path = ScratchFile("map01.wad");
    LoadWad(FREEDOOM2_WAD);
    const char* const arguments[] = {"korvane", FREEDOOM2_WAD, path.c_str(), "-Q", "-L", "1"};
    SilencedStdout silence;
    if (RunKorvane(6, arguments) != 0) throw std::runtime_error("cannot build " + path);
    return path;
}

void BM_RatingMap01(benchmark::State& state) {
    if (HaveFreedoom2(state)) RunOnLevel(state, [] { LoadWad(FREEDOOM2_WAD); }, TimeRatings);
}

void BM_RatingGrid(benchmark::State& state) { RunOnLevel(state, LoadRoomGrid, TimeRatings); }

void BM_TreeMap01(benchmark::State& state) {
    if (HaveFreedoom2(state)) RunOnLevel(state, [] { LoadWad(FREEDOOM2_WAD); }, TimeTreeBuilds);
}

void BM_TreeGrid(benchmark::State& state) { RunOnLevel(state, LoadRoomGrid, TimeTreeBuilds); }

void BM_RunMap01(benchmark::State& state) {
    if (!HaveFreedoom2(state)) return;
    std::string input;
    RunOnLevel(state, [&] { input = WriteMap01(); }, [&](benchmark::State& s) { TimeWholeRuns(s, input); });
    std::filesystem::remove(input);
}

void BM_RunGrid(benchmark::State& state) {
    std::string input;
    RunOnLevel(state, [&] { input = WriteRoomGrid(); }, [&](benchmark::State& s) { TimeWholeRuns(s, input); });
    std::filesystem::remove(input);
}

// Argument: the side-test path, numbered from the narrowest available.
BENCHMARK(BM_RatingMap01)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RatingGrid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeMap01)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeGrid)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunMap01)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
