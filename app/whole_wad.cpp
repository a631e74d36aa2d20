#include "app/whole_wad.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "app/command_line.h"
#include "bsp/node_builder.h"
#include "core/binary_file.h"
#include "core/failure.h"
#include "core/wad_format.h"
#include "wad_input/level_loader.h"
#include "wad_input/level_lumps.h"
#include "wad_input/wad_directory.h"
#include "wad_output/blockmap.h"
#include "wad_output/extended_node_lumps.h"
#include "wad_output/level_writer.h"

namespace {

// The input: its reader, its whole directory with the name fields as they
// stand, and its levels.
struct WholeWadInput {
    WadReader wad;
    WadHeader header{};
    std::vector<DirEntry> directory;
    std::vector<std::string> nameFields;
    std::vector<LevelEntries> levels;

    explicit WholeWadInput(const std::string& path) : wad(path) {}
};

struct OutputEntry {
    std::int32_t filePos;
    std::int32_t size;
    std::string nameField;
};

// The output: the file, the sizes of the level being written, the
// directory so far.
struct WholeWadOutput {
    LevelOutput level;
    std::vector<OutputEntry> directory;
    // What the line of the level just built says of its REJECT, if anything.
    std::string rejectClause;
};

// What the run did with the levels.
struct LevelTally {
    int built = 0;
    int kept = 0;
    bool selectedKept = false;
    bool keptOverALimit = false;
    bool keptOverDoomNodes = false;
};

// Why a level is kept, and whether it was an array over its limit, which
// only the classic limits report so.
struct LevelFault {
    std::string reason;
    bool overALimit = false;
    bool overDoomNodes = false;
};

void ReadInput(WholeWadInput& input) {
    WadDirectory directory = ReadDirectory(input.wad, DirectoryExtent::kWhole);
    input.header = directory.header;
    input.directory = std::move(directory.entries);
    input.nameFields = ReadNameFields(input.wad, input.header);
    for (std::size_t i = 0; i < input.directory.size(); ++i) {
        if (!LiesWithinFile(input.wad, input.directory[i])) {
            StopWithInputError("lump " + std::to_string(i) + " lies beyond the end of the file");
        }
    }
    input.levels = FindLevels(input.directory);
    if (input.levels.empty()) StopWithError("Error: Level data not found");
}

// The length of the output counting only what is copied whatever becomes
// of the levels built: every entry but the lumps of a selected level, each
// with its directory entry.
std::int64_t LeastOutputLength(const WholeWadInput& input, const std::vector<bool>& selected) {
    constexpr std::int64_t kDirectoryEntrySize = 16;
    std::vector<bool> copied(input.directory.size(), true);
    for (std::size_t k = 0; k < input.levels.size(); ++k) {
        if (!selected[k]) continue;
        const LevelEntries& level = input.levels[k];
        std::fill(copied.begin() + level.marker + 1, copied.begin() + level.end, false);
    }
    std::int64_t length = kWadHeaderSize;
    for (std::size_t i = 0; i < copied.size(); ++i) {
        if (copied[i]) length += input.directory[i].size + kDirectoryEntrySize;
    }
    return length;
}

// Appends entry `index` of the input, its data read piece by piece straight
// into the output's block, so no lump is held whole.
void CopyEntry(const WholeWadInput& input, std::int32_t index, WholeWadOutput& output) {
    const DirEntry& entry = input.directory[static_cast<std::size_t>(index)];
    OutputFile& file = output.level.file;
    const std::int32_t position = OutputLength(file);
    for (std::int64_t done = 0; done < entry.size;) {
        const auto piece =
            std::min(static_cast<std::int64_t>(RoomInBlock(file)), entry.size - done);
        AppendFilled(file, static_cast<std::size_t>(piece), [&](std::uint8_t* bytes) {
            input.wad.ReadInto(entry.filePos + done, piece, bytes);
        });
        done += piece;
    }
    output.directory.push_back(
        {position, entry.size, input.nameFields[static_cast<std::size_t>(index)]});
}

void CopyEntries(const WholeWadInput& input, std::int32_t first, std::int32_t end,
                 WholeWadOutput& output) {
    for (std::int32_t i = first; i < end; ++i) CopyEntry(input, i, output);
}

// The report of one level's build: everything goes to the run's report but
// the line of a stop, which becomes the reason the level is kept.
struct LevelReport final : BuildReport {
    BuildReport& shown;
    std::string stop;

    explicit LevelReport(BuildReport& runReport) : shown(runReport) {}
    bool ShowsStatus() const override { return shown.ShowsStatus(); }
    void Status(const std::string& text) override { shown.Status(text); }
    void Spinner(int statusLength, char glyph) override { shown.Spinner(statusLength, glyph); }
    void Line(const std::string& text) override { shown.Line(text); }
    void Warning(const std::string& text) override { shown.Warning(text); }
    void Stop(const std::string& text) override { stop = text; }
};

// The level's own lumps that the build neither writes nor drops (SCRIPTS),
// after the ten it writes, in their order; its GL lumps are not among them.
void CopyUnwrittenLumps(const WholeWadInput& input, const LevelEntries& entries,
                        const std::array<NamedLumpSize, 10>& written, WholeWadOutput& output) {
    for (std::int32_t i = entries.marker + 1; i < entries.lumpsEnd; ++i) {
        const std::string& name = input.directory[static_cast<std::size_t>(i)].name;
        const auto isWritten = [&](const NamedLumpSize& lump) { return lump.name == name; };
        if (std::none_of(written.begin(), written.end(), isWritten)) CopyEntry(input, i, output);
    }
}

// Loads and builds the level and appends its marker and ten lumps, as a
// run on the level alone writes them, then its lumps of other kinds.
void WriteBuiltLevel(const WholeWadInput& input, const LevelEntries& entries,
                     const BuildRules& rules, WholeWadOutput& output, BuildReport& report) {
    const Level level = LoadLevelAt(input.wad, input.directory, PlaceOf(entries), rules);
    output.rejectClause = RejectClearedClause(level);
    CopyEntry(input, entries.marker, output);
    LevelOutput& lumps = output.level;
    lumps.sizes = {};
    WriteLumpsBeforeTree(lumps, level, report);
    Tree tree;
    BuildTree(level, tree, rules, report);
    const BuildRules settled = RulesToWrite(rules, level, tree);
    WriteTreeLumps(lumps, tree, level.vertexes.Count(), settled, report);
    WriteLumpsAfterTree(lumps, level, tree, settled, report);
    std::int32_t position = output.directory.back().filePos + output.directory.back().size;
    const auto written = LevelLumpList(lumps.sizes);
    for (const auto& [name, size] : written) {
        output.directory.push_back({position, size, name});
        position += size;
    }
    CopyUnwrittenLumps(input, entries, written, output);
}

// Builds the level into the output; when a fault of the level stops the
// build, cuts the output back to where the level began and returns the
// reason, as a run on the level alone would give it. A failure of the
// file system or of memory ends the run.
std::optional<LevelFault> TryBuildLevel(const WholeWadInput& input, const LevelEntries& entries,
                                        const BuildRules& rules, WholeWadOutput& output,
                                        BuildReport& report) {
    LevelReport levelReport(report);
    const std::int32_t start = OutputLength(output.level.file);
    const std::size_t entriesBefore = output.directory.size();
    LevelFault fault;
    try {
        WriteBuiltLevel(input, entries, rules, output, levelReport);
        return std::nullopt;
    } catch (const InputError& error) {
        fault.reason = error.reason;
        fault.overDoomNodes = OverDoomNodes(error, rules);
    } catch (const UnhandledFailure& failure) {
        if (!OfTheLevel(failure)) throw;
        fault.reason = failure.what();
        if (!failure.explanation.empty()) fault.reason += " (" + failure.explanation + ")";
        fault.overALimit = failure.overLimit.has_value();
    } catch (const RunStop&) {
        if (levelReport.stop.empty()) throw;
        fault.reason = levelReport.stop;
    }
    CutOutput(output.level.file, start);
    output.directory.resize(entriesBefore);
    return fault;
}

std::string Counted(int count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "Level MAP01 built.", and after a semicolon what was left out, cleared
// or left empty.
std::string BuiltLine(const LevelEntries& entries, const WholeWadOutput& output) {
    const std::string glClause =
        entries.glMarker < 0
            ? ""
            : "its " + Counted(entries.end - entries.glMarker, "GL lump was", "GL lumps were") +
                  " left out";
    return LevelBuiltLine(entries.name,
                          {glClause, output.rejectClause, output.level.blockmapClause});
}

// On a terminal a status line takes the row of the line before it; a
// level's line must stay, so a blank row is given for the status to take.
void MakeRoomForStatus(BuildReport& report) {
    if (report.ShowsStatus()) report.Line("");
}

void KeepLevel(const WholeWadInput& input, const LevelEntries& entries, const std::string& reason,
               WholeWadOutput& output, BuildReport& report) {
    report.Line("Level " + entries.name + " kept as it was: " + reason);
    CopyEntries(input, entries.marker, entries.end, output);
}

void BuildOrKeepLevel(const WholeWadInput& input, const LevelEntries& entries, bool selected,
                      const BuildRules& rules, WholeWadOutput& output, LevelTally& tally,
                      BuildReport& report) {
    if (!selected) {
        KeepLevel(input, entries, "not in the --map list", output, report);
        ++tally.kept;
        return;
    }
    if (tally.built + tally.kept > 0) MakeRoomForStatus(report);
    const std::optional<LevelFault> fault = TryBuildLevel(input, entries, rules, output, report);
    if (!fault) report.Line(VertexesLine(output.level.sizes));
    report.Status(" ");
    if (fault) {
        KeepLevel(input, entries, fault->reason, output, report);
        ++tally.kept;
        tally.selectedKept = true;
        tally.keptOverALimit |= fault->overALimit;
        tally.keptOverDoomNodes |= fault->overDoomNodes;
        return;
    }
    ++tally.built;
    report.Line(BuiltLine(entries, output));
}

// The directory, then the header with the final count and offset, and the
// file put in place.
void FinishWad(const WholeWadInput& input, WholeWadOutput& output, BuildReport& report) {
    OutputFile& file = output.level.file;
    MakeRoomForStatus(report);
    BeginDirectory(report);
    const std::int32_t directoryOffset = OutputLength(file);
    for (const OutputEntry& entry : output.directory) {
        WriteDirectoryEntry(file, entry.filePos, entry.size, entry.nameField);
    }
    const auto header =
        WadHeaderBytes(input.header.identification,
                       static_cast<std::int32_t>(output.directory.size()), directoryOffset);
    WriteBytesAt(file, 0, header.data(), header.size());
    CommitOutput(file);
    report.Status(" ");
}

}  // namespace

bool OfTheLevel(const UnhandledFailure& failure) { return failure.overLimit || failure.tooShort; }

int BuildWholeWad(const std::string& inputPath, const std::string& outputPath,
                  const std::optional<std::vector<LevelRange>>& mapList, const BuildRules& rules,
                  BuildReport& report) {
    WholeWadInput input(inputPath);
    ReadInput(input);
    const std::vector<bool> selected = mapList ? SelectLevels(*mapList, input.levels)
                                               : std::vector<bool>(input.levels.size(), true);
    if (LeastOutputLength(input, selected) > kLargestWad) throw OutputPastWadLimit{};
    WholeWadOutput output;
    CreateOutput(output.level.file, outputPath);
    const auto placeholder = WadHeaderBytes(input.header.identification, 0, 0);
    WriteBytes(output.level.file, placeholder.data(), placeholder.size());
    LevelTally tally;
    std::int32_t next = 0;
    for (std::size_t k = 0; k < input.levels.size(); ++k) {
        const LevelEntries& entries = input.levels[k];
        CopyEntries(input, next, entries.marker, output);
        BuildOrKeepLevel(input, entries, selected[k], rules, output, tally, report);
        next = entries.end;
    }
    CopyEntries(input, next, static_cast<std::int32_t>(input.directory.size()), output);
    FinishWad(input, output, report);
    report.Line(Counted(tally.built, "level", "levels") + " built, " +
                Counted(tally.kept, "level kept as it was", "levels kept as they were") + ", " +
                Counted(static_cast<int>(output.directory.size()), "lump", "lumps") + " written.");
    if (tally.keptOverALimit) report.Line(kExtendedRulesNote);
    if (tally.keptOverDoomNodes) report.Line(kExtendedNodesNote);
    return tally.selectedKept ? kExitLevelsKept : kExitSuccess;
}
