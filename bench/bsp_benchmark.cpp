// Time per build of the node tree (initial segs and the whole recursion, in
// memory, in quiet mode) for freedoom2's MAP01 and for a synthetic level of
// about 5,000 segs: a grid of 24 by 24 rooms, each its own sector. Times
// are wall-clock, so that work done on other threads counts too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/records.h"
#include "tools/wad_builder.h"
#include "wad_input/level_loader.h"

namespace {

constexpr std::int16_t kGridRooms = 24;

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

// Loads the first level of the WAD at `path`, as a run does.
void LoadWad(const std::string& path) {
    ResetLevelData();
    LoadLevel(path);
}

void LoadRoomGrid() {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("korvane-bench-" + std::to_string(getpid()) + ".wad");
    if (!wad_builder::WriteFile(
            path.string(), wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", wad_builder::RoomGrid(kGridRooms))))) {
        throw std::runtime_error("cannot write " + path.string());
    }
    LoadWad(path.string());
    std::filesystem::remove(path);
}

// Builds the tree of the loaded level once per iteration, starting each
// time from the loaded vertices and empty output arrays.
void TimeTreeBuilds(benchmark::State& state) {
    quietMode = true;
    const std::int32_t loadedVertexes = vertexes.Count();
    SilencedStdout silence;
    for (auto _ : state) {
        vertexes.Shrink(loadedVertexes);
        subsectors.Create(0);
        nodes.Create(0);
        segs.Create(0);
        SegList initial;
        MakeSegs(initial);
        benchmark::DoNotOptimize(CreateNode(initial));
    }
    state.counters["segs"] = segs.Count();
    state.counters["nodes"] = nodes.Count();
    state.counters["subsectors"] = subsectors.Count();
    state.counters["splitVertexes"] = vertexes.Count() - loadedVertexes;
}

template <typename Load>
void RunOnLevel(benchmark::State& state, Load load) {
    try {
        load();
        TimeTreeBuilds(state);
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

void BM_Freedoom2Map01(benchmark::State& state) {
    if (!std::filesystem::exists(FREEDOOM2_WAD)) {
        state.SkipWithError("freedoom2.wad is not installed");
        return;
    }
    RunOnLevel(state, [] { LoadWad(FREEDOOM2_WAD); });
}

void BM_RoomGrid(benchmark::State& state) { RunOnLevel(state, LoadRoomGrid); }

BENCHMARK(BM_Freedoom2Map01)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoomGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
