/*
 * Turns a command line into an inspection, its reports and an exit status. The arguments become
 * options, the input is read and parsed as a WAD, the chosen levels are inspected in turn, and the
 * results are rendered as text or JSON and, on request, as a picture file. Report text and error
 * lines gather in two strings passed down the calls, and RunInspectCommand sends them to the
 * standard streams once the run is over. An InspectError becomes an error line in RunInspect or
 * InspectBytes; other exceptions travel up to RunInspectCommand.
 */
#include "inspect/run.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>

#include "core/failure.h"
#include "inspect/classic_run.h"
#include "inspect/input_file.h"
#include "inspect/inspection.h"
#include "inspect/json_report.h"
#include "inspect/svg_picture.h"
#include "inspect/text_report.h"

const char* const kInspectUsage =
    "usage: korvane-inspect FILE.WAD [--map MAPxx|ExMy] [--svg OUT.svg] [--json] [--step N]\n"
    "       [--max-wrong-area PERCENT] [--extended]\n"
    "       korvane-inspect --help\n";

namespace {

constexpr std::int32_t kLargestStep = 4096;

// --map names a level in any case, whatever the case of its marker.
std::string UpperCase(std::string text) {
    // toupper takes only EOF and values of unsigned char, so a negative char passed without the
    // cast would be undefined behaviour.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The report goes out whole and standard output is closed, so that a full
// device or a pipe with no reader is seen. False with errno set when the
// report did not reach it.
bool WriteReport(const std::string& report) {
    // A short report may still sit in the stream's buffer after fwrite, so the flush is what
    // brings a device error to light.
    const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size() &&
                         std::fflush(stdout) == 0;
    // fclose may change errno, so the failed write's value is kept across it and put back. When
    // the write went well, errno is left as fclose set it.
    const int writeError = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (!written) errno = writeError;
    return written && closed;
}

std::optional<std::int32_t> ParseStep(const std::string& text) {
    std::int32_t step = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), step);
    // The end check refuses trailing text: from_chars would read "8x" as 8 and stop at the x. A
    // number too large for 32 bits comes back as an error.
    if (error != std::errc{} || end != text.data() + text.size() || step < 1 || step > kLargestStep)
        return std::nullopt;
    return step;
}

std::optional<double> ParsePercent(const std::string& text) {
    double percent = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), percent);
    // Written as a negated comparison so that "nan", which from_chars parses, is refused too; a
    // plain percent < 0 would be false for it.
    if (error != std::errc{} || end != text.data() + text.size() || !(percent >= 0) ||
        percent > 100)
        return std::nullopt;
    return percent;
}

struct Inspected {
    std::vector<LevelInspection> inspections;
    // The level the picture draws, with korvane's tree in place of none.
    std::optional<InspectedLevel> pictured;
};

// The levels to inspect: every one, or the one --map names.
std::vector<LevelEntries> ChosenLevels(const WadFile& wad, const InspectOptions& options) {
    std::vector<LevelEntries> levels = FindLevels(wad.directory);
    if (options.map.empty()) return levels;
    std::vector<LevelEntries> chosen;
    for (const LevelEntries& entry : levels) {
        if (UpperCase(entry.name) == UpperCase(options.map)) chosen.push_back(entry);
    }
    // Several levels may match the name; the first in directory search order is the one kept.
    if (!chosen.empty()) chosen.resize(1);
    return chosen;
}

Inspected InspectLevels(const std::shared_ptr<const WadFile>& wad,
                        const std::vector<LevelEntries>& levels, const InspectOptions& options) {
    Inspected result;
    const ClassicRun classicRun = ClassicRunOf(*wad);
    for (const LevelEntries& entry : levels) {
        // A level in another format still gets an entry, so the results hold one inspection for
        // each level chosen.
        if (entry.format != LevelFormat::kDoom) {
            result.inspections.push_back(SkippedLevel(entry));
            continue;
        }
        InspectedLevel level = LoadInspectedLevel(wad, entry);
        // An empty text means that the classic run does not skip this level, and only then is the
        // run's place passed on in the rules.
        const std::string skips = ClassicRunSkips(classicRun, entry);
        const InspectRules rules{options.extended, skips,
                                 skips.empty() ? classicRun.place : std::nullopt};
        // The reference stays valid through this pass, since nothing more is appended to the
        // vector before the next one.
        LevelInspection& inspection = result.inspections.emplace_back(
            InspectLevel(level, options.step, options.maxWrongArea, rules));
        // Only the first DOOM-format level is kept for the picture. It is moved out, not copied,
        // so this has to follow InspectLevel, which reads the level.
        if (!options.svgPath.empty() && !result.pictured) {
            result.pictured = inspection.withKorvaneTree ? std::move(*inspection.withKorvaneTree)
                                                         : std::move(level);
        }
        // Dropped once the picture has had its chance to take it, so that a WAD of many levels
        // does not hold a second tree for each until the end.
        inspection.withKorvaneTree.reset();
    }
    return result;
}

int Report(const std::shared_ptr<const WadFile>& file, const InspectOptions& options,
           std::string& output, std::string& errors) {
    const WadFile& wad = *file;
    const std::vector<LevelEntries> levels = ChosenLevels(wad, options);
    if (levels.empty()) {
        errors += "error: " + options.input + ": " +
                  (options.map.empty() ? std::string("no level in the file")
                                       : "no level " + options.map) +
                  "\n";
        return kExitUnreadable;
    }
    const Inspected inspected = InspectLevels(file, levels, options);
    // A nonempty directory line is a problem by itself, even when no level has one.
    bool problem = !DirectoryLine(wad.lumpCount).empty();
    for (const LevelInspection& inspection : inspected.inspections)
        problem = problem || inspection.HasProblem();
    if (options.json) {
        output += JsonReport(inspected.inspections);
    } else {
        output += DirectoryLine(wad.lumpCount);
        for (const LevelInspection& inspection : inspected.inspections)
            output += TextReport(inspection);
    }
    // The report is already in output, so a picture that fails does not lose it; the status is
    // then kExitUnreadable, whether or not the levels had problems.
    if (!options.svgPath.empty()) {
        if (!inspected.pictured) {
            errors += "error: " + options.input + ": no DOOM-format level to draw\n";
            return kExitUnreadable;
        }
        const LevelInspection* pictured = nullptr;
        for (const LevelInspection& inspection : inspected.inspections) {
            if (inspection.name == inspected.pictured->name && !pictured) pictured = &inspection;
        }
        const std::string failure =
            WriteFileInPlaceOf(options.svgPath, SvgPicture(*inspected.pictured, *pictured));
        if (!failure.empty()) {
            errors += "error: " + options.svgPath + ": cannot be written: " + failure + "\n";
            return kExitUnreadable;
        }
    }
    return problem ? kExitProblem : kExitClean;
}

}  // namespace

// Arguments are read from left to right and the first bad one ends the parse. So --help works only
// if nothing before it was refused, and what follows it is not looked at. The word after an option
// that takes a value is its value, even if it begins with dashes.
std::optional<InspectOptions> ParseInspectArguments(const std::vector<std::string>& arguments,
                                                    std::string& errors) {
    InspectOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool takesValue = argument == "--map" || argument == "--svg" ||
                                argument == "--step" || argument == "--max-wrong-area";
        // This guards the ++i steps below, which would otherwise read past the end of the
        // arguments.
        if (takesValue && i + 1 == arguments.size()) {
            errors += "error: " + argument + " needs a value\n" + kInspectUsage;
            return std::nullopt;
        }
        if (argument == "--help" || argument == "-h") {
            options.showUsage = true;
            return options;
        }
        if (argument == "--map") {
            options.map = UpperCase(arguments[++i]);
        } else if (argument == "--svg") {
            options.svgPath = arguments[++i];
        } else if (argument == "--step") {
            const std::optional<std::int32_t> step = ParseStep(arguments[++i]);
            if (!step) {
                errors += "error: --step takes a whole number of map units from 1 to 4096\n";
                return std::nullopt;
            }
            options.step = *step;
        } else if (argument == "--max-wrong-area") {
            const std::optional<double> percent = ParsePercent(arguments[++i]);
            if (!percent) {
                errors += "error: --max-wrong-area takes a percentage from 0 to 100\n";
                return std::nullopt;
            }
            options.maxWrongArea = *percent;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--extended") {
            options.extended = true;
        } else if (argument.starts_with("--") || !options.input.empty()) {
            // A second file name ends up here as well, since one run takes a single input.
            errors += "error: unexpected argument " + argument + "\n" + kInspectUsage;
            return std::nullopt;
        } else {
            options.input = argument;
        }
    }
    if (options.input.empty()) {
        errors += std::string("error: no input file\n") + kInspectUsage;
        return std::nullopt;
    }
    return options;
}

int InspectBytes(std::vector<std::uint8_t> bytes, const InspectOptions& options,
                 std::string& output, std::string& errors) {
    try {
        return Report(ParseWad(std::move(bytes)), options, output, errors);
    } catch (const InspectError& error) {
        errors += "error: " + options.input + ": " + error.reason + "\n";
        return kExitUnreadable;
    }
}

int RunInspect(const InspectOptions& options, std::string& output, std::string& errors) {
    if (options.showUsage) {
        output += kInspectUsage;
        return kExitClean;
    }
    InputBytes input;
    try {
        input = ReadInputFile(options.input);
    } catch (const InspectError& error) {
        errors += "error: " + options.input + ": " + error.reason + "\n";
        return kExitUnreadable;
    }
    // Tested before any inspection begins, because writing the picture would replace the very WAD
    // being inspected.
    if (!options.svgPath.empty() && IsInputFile(options.svgPath, input)) {
        errors += "error: " + options.svgPath +
                  " is the input file; name another file for the "
                  "picture\n";
        return kExitUnreadable;
    }
    return InspectBytes(std::move(input.bytes), options, output, errors);
}

int RunInspectCommand(const std::vector<std::string>& arguments) {
    std::string output, errors;
    // This status stands when the arguments are refused; the error line is then already in errors.
    int status = kExitUnreadable;
    try {
        const std::optional<InspectOptions> options = ParseInspectArguments(arguments, errors);
        if (options) status = RunInspect(*options, output, errors);
    } catch (const std::bad_alloc&) {
        // No report is better than part of one; the line needs no memory.
        output.clear();
        // This handler has to precede the one for std::exception, from which bad_alloc derives. It
        // returns at once, so error lines gathered earlier are not printed.
        std::fputs("error: out of memory\n", stderr);
        return kExitUnreadable;
    } catch (const std::exception& error) {
        // WriteReport still runs after this, with nothing to write, and closes standard output.
        output.clear();
        errors += std::string("error: internal error (") + error.what() + ")\n";
        status = kExitUnreadable;
    }
    // The report goes out before the error lines, so that a failed write can still add its own
    // line and turn a finished run's status into kExitUnreadable.
    if (!WriteReport(output)) {
        errors += "error: the report cannot be written: " + FailureMessageForErrno(errno) + "\n";
        status = kExitUnreadable;
    }
    std::fputs(errors.c_str(), stderr);
    return status;
}
