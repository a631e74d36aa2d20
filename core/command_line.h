// The command line: KORVANE <inputfile> [<outputfile>] [-Q] [-L x].
#pragma once

#include <cstdint>
#include <string>

// What the command text asks for. Names come in two spellings cut at the
// same positions: upper case, for messages and parsing, and as typed, for
// finding the files.
struct CommandLine {
    bool showUsage = false;
    bool quiet = false;
    bool levelGiven = false;
    bool levelInvalid = false;
    std::int16_t level = 0;
    std::string inputName;
    std::string inputTyped;
    std::string outputName;
    std::string outputTyped;
};

// The arguments joined by single blanks, as the command text is formed.
std::string JoinArguments(int argc, const char* const* argv);

// Parses the command text (as typed; it is upper-cased here).
CommandLine ParseCommandLine(const std::string& typedText);

// The whole run; returns the exit status.
int RunKorvane(int argc, const char* const* argv);
