// The command line: KORVANE <inputfile> [<outputfile>] [-Q] [-L x] [--extended],
// or with --all or --map LIST every level of the input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/build_rules.h"
#include "core/failure.h"

// What the command line asks for. Names come in two spellings cut at the
// same positions: upper case, for messages and parsing, and as typed, for
// finding the files.
struct CommandLine {
    bool showUsage = false;
    // "--help": the usage text followed by the options Korvane added.
    bool showAddedOptions = false;
    // "--version": the program's name and version alone.
    bool showVersion = false;
    // When not empty, the command line would be misread: the error line to
    // print instead of building anything, followed by the usage text's
    // syntax line when `refusalShowsSyntax`.
    std::string refusal;
    bool refusalShowsSyntax = false;
    bool quiet = false;
    // "--extended": the level is built under the extended rules.
    bool extended = false;
    // "--all", or "--map" (which implies it): every level of the input is
    // built, or those the list names, and every other lump kept.
    bool wholeWad = false;
    bool mapGiven = false;
    // The word after "--map", upper case: names and ranges, comma-separated.
    std::string mapList;
    // "--reject keep" or "--reject zero": what is written as each level's
    // REJECT, when given.
    std::optional<RejectRule> reject;
    // "--nodes auto|classic|xnod|znod", given with --extended only: how the
    // node tree is written, when given.
    std::optional<NodeFormat> nodes;
    bool levelGiven = false;
    bool levelInvalid = false;
    std::int16_t level = 0;
    // False when no output name was typed: the input is the output.
    bool outputGiven = false;
    // True when the output name got its ".WAD" from the program.
    bool outputExtensionAppended = false;
    std::string inputName;
    std::string inputTyped;
    std::string outputName;
    std::string outputTyped;
};

// The arguments after the program name, one word each.
std::vector<std::string> ArgumentWords(int argc, const char* const* argv);

// Parses the command line, one argument a word: blanks inside an argument
// belong to the name it gives. Options are whole words, found wherever they
// stand and in either case: "-H" ("-HELP", "--HELP", which adds the new
// options to the usage text), "--VERSION", the first word that
// begins with "-Q" (the rest of the word, if any, is a name) and the first
// that begins with "-L" (its number follows in the same word or is the next
// word), "--all" and "--map" with its list in the next word, "--reject"
// with "keep" or "zero" in the next word, "--nodes" with "auto", "classic",
// "xnod" or "znod" in the next word (with "--extended" alone). Every other
// word is a name, whatever it holds ("map-l7.wad",
// "work-lq/a.wad"), unless it begins with "-": a word that would be lost or
// misread (a third name, an unknown or repeated option) gives `refusal`.
// A new option is one more step that takes its word out before the names
// are read.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The banner every run begins with, but for --version.
void PrintBanner();

// Prints the program's name and version: "korvane 2.0".
void PrintVersion();

// Prints the usage text, then, when `withAddedOptions`, a line for each
// option Korvane added, and stops the run with success.
[[noreturn]] void ShowUsage(bool withAddedOptions);

// The run's last line after a level over the classic limits.
inline constexpr const char* kExtendedRulesNote =
    "note: korvane --extended builds levels up to the DOOM format's limits";

// The run's last line after a level over the DOOM format's limits, which
// `--nodes classic` holds an extended build to.
inline constexpr const char* kExtendedNodesNote =
    "note: korvane --extended --nodes xnod builds levels past the DOOM format's limits, for "
    "crispy-doom, woof and dsda-doom";

// Whether `error` is a level over the DOOM format's limits, to which
// `--nodes classic` held it where XNOD would not.
inline bool OverDoomNodes(const InputError& error, const BuildRules& rules) {
    return error.overLimit && rules.limits == ArrayLimits::kFormat;
}

// The run's last line after "Error: Level data not found" for a file whose
// first level, `levelName`, a run over every level finds.
std::string EveryLevelNote(const std::string& levelName);

// Prints the command line's refusal (and the syntax line when it asks for
// it) and stops the run as an error.
[[noreturn]] void RefuseCommandLine(const CommandLine& command);
