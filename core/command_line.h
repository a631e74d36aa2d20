// The command line: KORVANE <inputfile> [<outputfile>] [-Q] [-L x] [--extended].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"

// What the command line asks for. Names come in two spellings cut at the
// same positions: upper case, for messages and parsing, and as typed, for
// finding the files.
struct CommandLine {
    bool showUsage = false;
    // The exit status after the usage text: success when it was asked for,
    // an error when "-H" stood inside a name (nothing was built).
    int usageStatus = kExitSuccess;
    // When not empty, the command line would be misread: the error line to
    // print instead of building anything, followed by the usage text's
    // syntax line when `refusalShowsSyntax`.
    std::string refusal;
    bool refusalShowsSyntax = false;
    bool quiet = false;
    // "--extended": the level is built under the extended rules.
    bool extended = false;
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
// belong to the name it gives. The options are found and cut as they always
// were from the command text formed of the words (upper-cased, the first
// "-Q" and the first "-L" with its number), so a command line whose
// arguments hold no blank reads as it always has; where that cutting would
// take an option out of the middle of a name, or a word would be lost or
// misread (a third name, an unknown or repeated option), `refusal` says so.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The banner every run begins with.
void PrintBanner();

// Prints the usage text and stops the run with `exitStatus`.
[[noreturn]] void ShowUsage(int exitStatus);

// Prints the command line's refusal (and the syntax line when it asks for
// it) and stops the run as an error.
[[noreturn]] void RefuseCommandLine(const CommandLine& command);
