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

#include "app/run.h"
#include "bsp/node_builder.h"
#include "bsp/partition.h"
#include "bsp/seg_generation.h"
#include "bsp/tree_build.h"
#include "core/build_report.h"
#include "core/failure.h"
#include "core/records.h"
#include "tools/wad_builder.h"
#include "wad_input/level_loader.h"

namespace {

// The largest room grid within the seg limit: 5,189 segs.
constexpr std::int16_t kGridRooms = 25;

// A whole run prints its banner and lines, in quiet mode too; they are sent
// to /dev/null while the benchmark runs so that only the report is shown.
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

// The first level of the WAD at `path`, loaded as a run loads it.
Level LoadWad(const std::string& path) { return LoadFoundLevel(path).level; }

std::string ScratchFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("korvane_bench_" + std::to_string(getpid()) + name))
        .string();
}

// Writes the grid level to a scratch file and returns its name.
std::string WriteRoomGrid() {
    const std::string path = ScratchFile("grid.wad");
    if (!wad_builder::WriteFile(path, wad_builder::WadBytes(wad_builder::LevelLumps(
                                          "MAP01", wad_builder::RoomGrid(kGridRooms))))) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

Level LoadRoomGrid() {
    const std::string path = WriteRoomGrid();
    Level level = LoadWad(path);
    std::filesystem::remove(path);
    return level;
}

const char* PathName(SideTestPath path) {
    switch (path) {
        case SideTestPath::kPortable:
            return "portable";
        case SideTestPath::kSse2:
            return "SSE2";
        case SideTestPath::kAvx2:
            return "AVX2";
        case SideTestPath::kNeon:
            return "NEON";
    }
    return "?";
}

// Rates the level's initial seg list once per iteration.
void TimeRatings(benchmark::State& state, const Level& level) {
    const auto paths = AvailableSideTestPaths();
    const auto pathIndex = static_cast<std::size_t>(state.range(0));
    if (pathIndex >= paths.size()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    UseSideTestPath(paths[pathIndex]);
    state.SetLabel(PathName(paths[pathIndex]));
    SegList initial;
    MakeSegs(level, initial);
    Tree tree{level.vertexes, {}, {}, {}, {}};
    CollectedReport report;
    TreeBuild build(level, tree, kClassicRules, report);
    for (auto _ : state) benchmark::DoNotOptimize(PickPartition(build, initial, 0));
    state.counters["segs"] = initial.Count();
    UseSideTestPath(paths.back());
}

// Builds the tree of the level once per iteration, each time from nothing.
void TimeTreeBuilds(benchmark::State& state, const Level& level) {
    Tree tree;
    CollectedReport report;
    for (auto _ : state) BuildTree(level, tree, kClassicRules, report);
    state.counters["segs"] = tree.segs.Count();
    state.counters["nodes"] = tree.nodes.Count();
    state.counters["subsectors"] = tree.subsectors.Count();
    state.counters["splitVertexes"] = tree.vertexes.Count() - level.vertexes.Count();
}

// Times `time` on what `load` gives.
template <typename Load, typename Time>
void RunOnLevel(benchmark::State& state, Load load, Time time) {
    try {
        time(state, load());
    } catch (const UnhandledFailure& failure) {
        state.SkipWithError(failure.what());
    } catch (const InputError& error) {
        state.SkipWithError(error.reason.c_str());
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
    const char* const arguments[] = {"korvane", FREEDOOM2_WAD, path.c_str(), "-Q", "-L", "1"};
    SilencedStdout silence;
    if (RunKorvane(6, arguments) != 0) throw std::runtime_error("cannot build " + path);
    return path;
}

void BM_RatingMap01(benchmark::State& state) {
    if (HaveFreedoom2(state))
        RunOnLevel(
            state, [] { return LoadWad(FREEDOOM2_WAD); }, TimeRatings);
}

void BM_RatingGrid(benchmark::State& state) { RunOnLevel(state, LoadRoomGrid, TimeRatings); }

void BM_TreeMap01(benchmark::State& state) {
    if (HaveFreedoom2(state))
        RunOnLevel(
            state, [] { return LoadWad(FREEDOOM2_WAD); }, TimeTreeBuilds);
}

void BM_TreeGrid(benchmark::State& state) { RunOnLevel(state, LoadRoomGrid, TimeTreeBuilds); }

void BM_RunMap01(benchmark::State& state) {
    if (!HaveFreedoom2(state)) return;
    std::string input;
    RunOnLevel(
        state, [&] { return input = WriteMap01(); }, TimeWholeRuns);
    std::filesystem::remove(input);
}

void BM_RunGrid(benchmark::State& state) {
    std::string input;
    RunOnLevel(
        state, [&] { return input = WriteRoomGrid(); }, TimeWholeRuns);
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
