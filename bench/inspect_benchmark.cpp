// Time per level of korvane-inspect's work on each of freedoom2's 32
// levels: decoding the level, korvane's node build in memory (for the
// levels that fit its limits), the tree checks and the sector check at the
// default step. The file is read once, outside the timing. Run on one core
// (taskset -c 0) to compare with the two-second budget for all 32 levels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "inspect/input_file.h"
#include "inspect/inspection.h"
#include "inspect/level_data.h"
#include "inspect/wad_file.h"

namespace {

const std::shared_ptr<const WadFile>& Freedoom2() {
    static const std::shared_ptr<const WadFile> wad = ParseWad(ReadInputFile(FREEDOOM2_WAD).bytes);
    return wad;
}

void InspectOneLevel(benchmark::State& state, const LevelEntries entry) {
    for (auto _ : state) {
        const LevelInspection inspection =
            InspectLevel(LoadInspectedLevel(Freedoom2(), entry), kDefaultStep);
        benchmark::DoNotOptimize(inspection.sectors.judgedPoints);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::filesystem::exists(FREEDOOM2_WAD)) {
        std::fprintf(stderr, "%s is not installed\n", FREEDOOM2_WAD);
        return 1;
    }
    for (const LevelEntries& entry : FindLevels(Freedoom2()->directory)) {
        benchmark::RegisterBenchmark(("inspect/" + entry.name).c_str(), InspectOneLevel, entry)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
