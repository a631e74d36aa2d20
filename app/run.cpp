#include "app/run.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <system_error>

#include "app/command_line.h"
#include "app/level_selection.h"
#include "app/whole_wad.h"
#include "bsp/node_builder.h"
#include "bsp/tree_build.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/failure_places.h"
#include "core/file_names.h"
#include "core/records.h"
#include "wad_input/level_loader.h"
#include "wad_input/replaced_output.h"
#include "wad_output/level_writer.h"
#include "wad_output/node_lumps.h"

namespace {

// What an in-place rewrite keeps: the marker and the ten lumps of the output.
constexpr std::int32_t kLumpsOfALevel = 11;

// An in-place rewrite leaves the file holding the one level: refused when
// the file holds anything else, before anything is written.
void CheckInPlaceRewrite(const LevelSource& source, const std::string& levelName) {
    if (source.lumpCount <= kLumpsOfALevel && source.markerIndex == 0) return;
    const std::int32_t kept =
        std::min(source.lumpCount, source.markerIndex + kLumpsOfALevel) - source.markerIndex;
    StopWithInputError("rewriting it in place would discard " +
                       std::to_string(source.lumpCount - kept) + " of its " +
                       std::to_string(source.lumpCount) + " lumps, all but level " + levelName +
                       "; name an output file");
}

// Acts on the command line: the usage text or a refusal, or the build of
// the level it names.
void RunCommand(const CommandLine& command) {
    if (command.showUsage) ShowUsage();
    if (!command.refusal.empty()) RefuseCommandLine(command);
    quietMode = command.quiet;
    const std::optional<std::vector<LevelRange>> mapList =
        command.mapGiven ? std::optional(ParseLevelList(command.mapList)) : std::nullopt;
    if (command.levelInvalid) StopWithError("error: Valid Levels are 1-32 ");
    const auto inputPath = FindFileIgnoringCase(command.inputTyped);
    if (!inputPath) StopWithError("error: " + command.inputName + " not found");
    const bool typedAsTheInput = !command.outputGiven || command.outputTyped == command.inputTyped;
    const std::string outputPath =
        typedAsTheInput ? ResolveOutputPath(*inputPath)
                        : ResolveOutputPath(command.outputTyped, command.outputExtensionAppended);
    if (!SameFile(*inputPath, outputPath)) {
        CheckOutputMayBeReplaced(outputPath, command.outputName, command.wholeWad);
    }
    const std::optional<std::int16_t> levelNumber =
        command.levelGiven ? std::optional(command.level) : std::nullopt;
    ConsoleReport console;
    int status = kExitSuccess;
    try {
        const BuildRules& rules = command.extended ? kExtendedRules : kClassicRules;
        if (command.wholeWad) {
            status = BuildWholeWad(*inputPath, outputPath, mapList, rules, console);
        } else {
            BuildLevel(*inputPath, outputPath, levelNumber, rules, console);
        }
    } catch (const InputError& error) {
        StopWithError(InputErrorLine(command.inputName, error));
    }
    if (status != kExitSuccess) throw RunStop{status};
}

}  // namespace

// The lumps are written in their directory order, so the tree is built
// between SIDEDEFS and VERTEXES: the status lines follow the same order.
void BuildLevel(const std::string& inputPath, const std::string& outputPath,
                std::optional<std::int16_t> levelNumber, const BuildRules& rules,
                BuildReport& report) {
    const bool inPlace = SameFile(inputPath, outputPath);
    const LoadedLevel loaded = LoadFoundLevel(inputPath, rules);
    const Level& level = loaded.level;
    if (inPlace) CheckInPlaceRewrite(loaded.source, level.name);
    const std::string levelName = levelNumber ? LevelName(*levelNumber)
                                  : rules.levelNaming == LevelNaming::kMarkerName
                                      ? level.name
                                      : LevelName(level.number);
    LevelOutput output;
    BeginLevel(output, outputPath, level, report);
    Tree tree;
    BuildTree(level, tree, rules, report);
    WriteNodeLumps(output, tree, report);
    WriteLumpsAfterTree(output, level, tree, rules, report);
    BeginDirectory(report);
    report.Line(VertexesLine(output.sizes));
    FinishLevel(output, levelName, report);
}

int RunReportingFailures(const std::function<void()>& run) {
    int status = kExitSuccess;
    try {
        run();
    } catch (const RunStop& stop) {
        status = stop.exitStatus;
    } catch (const UnhandledFailure& failure) {
        status = ReportUnhandledFailure(failure);
    } catch (const std::bad_alloc&) {
        status =
            ReportUnhandledFailure(UnhandledFailure("Out of memory", failure_places::kOutOfMemory));
    } catch (const std::system_error&) {
        // The system refused a resource the library asked for (a lock).
        status = ReportUnhandledFailure(
            UnhandledFailure("Out of memory", failure_places::kSystemRefused));
    } catch (const std::exception& error) {
        // A fault of the program's own: its text tells where to look.
        status = ReportUnhandledFailure(
            UnhandledFailure("Internal error", failure_places::kInternalError, error.what()));
    }
    FlushConsole();
    return status;
}

int RunKorvane(int argc, const char* const* argv) {
    return RunReportingFailures([&] {
        quietMode = false;
        DetectConsole();
        const std::vector<std::string> arguments = ArgumentWords(argc, argv);
        PrintBanner();
        RunCommand(ParseCommandLine(arguments));
    });
}
