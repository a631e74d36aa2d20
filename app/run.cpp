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
#include "core/binary_file.h"
#include "core/console.h"
#include "core/failure.h"
#include "core/failure_places.h"
#include "core/file_names.h"
#include "core/records.h"
#include "wad_input/level_loader.h"
#include "wad_input/level_lumps.h"
#include "wad_input/replaced_output.h"
#include "wad_input/wad_directory.h"
#include "wad_output/blockmap.h"
#include "wad_output/extended_node_lumps.h"
#include "wad_output/level_writer.h"

namespace {

bool IsWrittenAnew(const std::string& lumpName) {
    const auto written = LevelLumpList({});
    return std::any_of(written.begin(), written.end(),
                       [&](const NamedLumpSize& lump) { return lumpName == lump.name; });
}

// How many of the entries of `directory` an in-place rewrite of `level`
// keeps in some form: its marker, the lumps it writes anew, and its GL
// lumps, which held its old tree. Its other lumps (SCRIPTS) and every
// other entry would be lost.
std::int32_t EntriesKeptInPlace(const std::vector<DirEntry>& directory, const LevelEntries& level) {
    std::int32_t kept = 1 + level.end - level.lumpsEnd;
    for (std::int32_t i = level.marker + 1; i < level.lumpsEnd; ++i) {
        if (IsWrittenAnew(directory[static_cast<std::size_t>(i)].name)) ++kept;
    }
    return kept;
}

// An in-place rewrite leaves the file holding the one level: refused when
// the file holds anything else, before anything is written. Every entry the
// header announces counts, those after TEXTURE1 too.
void CheckInPlaceRewrite(const std::string& inputPath, std::int32_t markerIndex,
                         const std::string& levelName) {
    const WadReader wad(inputPath);
    const std::vector<DirEntry> directory = ReadDirectory(wad, DirectoryExtent::kWhole).entries;
    const auto lumpCount = static_cast<std::int32_t>(directory.size());
    const std::int32_t kept = EntriesKeptInPlace(directory, LevelAt(directory, markerIndex));
    if (kept == lumpCount) return;
    StopWithInputError("rewriting it in place would discard " + std::to_string(lumpCount - kept) +
                       " of its " + std::to_string(lumpCount) + " lumps, all but level " +
                       levelName + "; name an output file");
}

// The note after "Error: Level data not found", when a run over every
// level finds what the finding of `rules` (the classic one: a MAPxx marker
// up to TEXTURE1) did not; empty otherwise.
std::string EveryLevelNoteFor(const std::string& inputPath, const BuildRules& rules) {
    try {
        const WadReader wad(inputPath);
        const LevelFinding finding = rules.levelFinding;
        if (FindLevel(ReadDirectory(wad, DirectoryExtentFor(finding)).entries, finding)) return "";
        const std::vector<LevelEntries> levels =
            FindLevels(ReadDirectory(wad, DirectoryExtent::kWhole).entries);
        return levels.empty() ? "" : EveryLevelNote(levels.front().name);
    } catch (...) {
        // A hint only: reading the file again must never change how the
        // run ends.
        return "";
    }
}

// The rules the command line chooses: the classic or the extended ones; a
// run over every level keeps each level's REJECT where it fits, a run of one
// writes zeros, unless `--reject` says otherwise; the extended rules' node
// format unless `--nodes` gives one.
BuildRules RulesOf(const CommandLine& command) {
    BuildRules rules = command.extended ? kExtendedRules : kClassicRules;
    rules.reject = command.reject.value_or(command.wholeWad ? RejectRule::kKeepWhereItFits
                                                            : RejectRule::kZeros);
    return command.nodes ? WithNodeFormat(rules, *command.nodes) : rules;
}

// ZNOD needs zlib: a build without it refuses the format before anything is
// read or written.
void CheckNodeFormatAvailable(const BuildRules& rules) {
    if (rules.nodes == NodeFormat::kZnod && !CompressedNodesAvailable()) {
        StopWithError(
            "error: --nodes znod needs the zlib library, which this korvane was "
            "built without");
    }
}

// Acts on the command line: the usage text or a refusal, or the build of
// the level it names. `closingNote` gets the line that ends a run which
// another mode would have built.
void RunCommand(const CommandLine& command, std::string& closingNote) {
    if (command.showUsage) ShowUsage(command.showAddedOptions);
    if (!command.refusal.empty()) RefuseCommandLine(command);
    quietMode = command.quiet;
    const BuildRules rules = RulesOf(command);
    CheckNodeFormatAvailable(rules);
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
        const std::optional<WholeWadSource> source =
            command.wholeWad ? std::optional(WholeWadSource{*inputPath, command.inputName})
                             : std::nullopt;
        CheckOutputMayBeReplaced(outputPath, command.outputName, source);
    }
    const std::optional<std::int16_t> levelNumber =
        command.levelGiven ? std::optional(command.level) : std::nullopt;
    ConsoleReport console;
    int status = kExitSuccess;
    try {
        if (command.wholeWad) {
            status = BuildWholeWad(*inputPath, outputPath, mapList, rules, console);
        } else {
            BuildLevel(*inputPath, outputPath, levelNumber, rules, console);
        }
    } catch (const InputError& error) {
        if (OverDoomNodes(error, rules)) closingNote = kExtendedNodesNote;
        StopWithError(InputErrorLine(command.inputName, error));
    } catch (const OutputPastWadLimit&) {
        StopWithError("error: " + command.outputName + " would pass " +
                      std::to_string(kLargestWad) + " bytes, the most a WAD holds");
    } catch (const UnhandledFailure& failure) {
        if (failure.overLimit) closingNote = kExtendedRulesNote;
        throw;
    } catch (const RunStop& stop) {
        if (!command.wholeWad && stop.exitStatus == kExitError)
            closingNote = EveryLevelNoteFor(*inputPath, rules);
        throw;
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
    if (inPlace) CheckInPlaceRewrite(inputPath, loaded.source.markerIndex, level.name);
    const std::string levelName = levelNumber ? LevelName(*levelNumber)
                                  : rules.levelNaming == LevelNaming::kMarkerName
                                      ? level.name
                                      : LevelName(level.number);
    LevelOutput output;
    BeginLevel(output, outputPath, level, report);
    Tree tree;
    BuildTree(level, tree, rules, report);
    const BuildRules settled = RulesToWrite(rules, level, tree);
    WriteTreeLumps(output, tree, level.vertexes.Count(), settled, report);
    WriteLumpsAfterTree(output, level, tree, settled, report);
    BeginDirectory(report);
    report.Line(VertexesLine(output.sizes));
    FinishLevel(output, levelName, level, report);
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
    std::string closingNote;
    const int status = RunReportingFailures([&] {
        quietMode = false;
        DetectConsole();
        const CommandLine command = ParseCommandLine(ArgumentWords(argc, argv));
        if (command.showVersion) {
            PrintVersion();
            return;
        }
        PrintBanner();
        RunCommand(command, closingNote);
    });
    if (!closingNote.empty()) {
        PrintLine(closingNote);
        FlushConsole();
    }
    return status;
}
