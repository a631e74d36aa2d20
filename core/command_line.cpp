#include "core/command_line.h"

#include <exception>
#include <new>

#include "core/console.h"
#include "core/failure.h"
#include "core/file_names.h"
#include "core/number_reading.h"
#include "core/records.h"
#include "wad_input/level_loader.h"
#include "wad_output/level_writer.h"

namespace {

// The command text in its two spellings; every cut is made to both.
struct CommandText {
    std::string upper;
    std::string typed;
};

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

CommandText Substring(const CommandText& text, std::size_t start,
                      std::size_t length = std::string::npos) {
    return {text.upper.substr(start, length), text.typed.substr(start, length)};
}

CommandText TrimLeadingBlanks(const CommandText& text) {
    const std::size_t start = text.upper.find_first_not_of(' ');
    return start == std::string::npos ? CommandText{} : Substring(text, start);
}

CommandText Trim(const CommandText& text) {
    const CommandText left = TrimLeadingBlanks(text);
    const std::size_t end = left.upper.find_last_not_of(' ');
    return end == std::string::npos ? CommandText{} : Substring(left, 0, end + 1);
}

// The text up to its first blank, all of it when it holds none.
CommandText FirstWord(const CommandText& text) {
    return Substring(text, 0, text.upper.find(' '));
}

// The text after its first blank, empty when it holds none.
CommandText AfterFirstBlank(const CommandText& text) {
    const std::size_t blank = text.upper.find(' ');
    return blank == std::string::npos ? CommandText{} : Substring(text, blank + 1);
}

CommandText WithWadExtension(CommandText name) {
    if (name.upper.find('.') == std::string::npos) {
        name.upper += ".WAD";
        name.typed += ".WAD";
    }
    return name;
}

void TakeQuietOption(CommandText& text, CommandLine& command) {
    const std::size_t at = text.upper.find("-Q");
    if (at == std::string::npos) return;
    command.quiet = true;
    text = TrimLeadingBlanks({text.upper.erase(at, 2), text.typed.erase(at, 2)});
}

// Cuts "-L x" and everything after it from the text; returns what follows
// the level word, where a misplaced output name may stand.
CommandText TakeLevelOption(CommandText& text, CommandLine& command) {
    const std::size_t at = text.upper.find("-L");
    if (at == std::string::npos) return {};
    const CommandText levelText = TrimLeadingBlanks(Substring(text, at + 2));
    text = Substring(text, 0, at);
    const double value = ReadNumber(FirstWord(levelText).upper);
    command.levelGiven = true;
    command.levelInvalid = !(value >= 1 && value <= 32);
    command.level = command.levelInvalid ? 0 : static_cast<std::int16_t>(value);
    return AfterFirstBlank(levelText);
}

// A word that reads as an option ("-L 6" typed a second time, a second
// "-Q"), not as a name.
bool IsOptionWord(const std::string& upperWord) {
    return upperWord.size() >= 2 && upperWord[0] == '-' && (upperWord[1] == 'L' || upperWord[1] == 'Q');
}

// A name typed out of order (after "-L x", or with extra blanks before it
// once "-Q" was cut out) is still the output name: a typed name must never
// turn into a silent in-place rewrite of the input.
CommandText MisplacedOutputName(const CommandText& rest, const CommandText& afterLevel) {
    for (const CommandText& text : {rest, afterLevel}) {
        const CommandText name = FirstWord(TrimLeadingBlanks(text));
        if (!name.upper.empty() && !IsOptionWord(name.upper)) return name;
    }
    return {};
}

void PrintBanner() {
    PrintLine(" ");
    PrintLine("Vantrel Korvane 2.0");
    PrintLine("Node builder for DOOM II levels");
    PrintLine(" ");
    PrintLine(" ");
}

[[noreturn]] void ShowUsage() {
    PrintLine("Usage:");
    PrintLine("KORVANE <inputfile> [<outputfile>] [-Q] [-L x]");
    PrintLine("     -Q: quiet mode ");
    PrintLine("     -L: Output WAD as Level x (1-32)");
    PrintLine("     <arguments must be in order>");
    throw RunStop{0};
}

void RunBuild(const CommandLine& command) {
    if (command.showUsage) ShowUsage();
    quietMode = command.quiet ? -1 : 0;
    if (command.levelInvalid) StopWithError("error: Valid Levels are 1-32 ");
    if (command.levelGiven) levelNumber = command.level;
    const auto inputPath = FindFileIgnoringCase(command.inputTyped);
    if (!inputPath) StopWithError("error: " + command.inputName + " not found");
    const bool inPlace = command.outputTyped == command.inputTyped;
    const std::string outputPath = ResolveOutputPath(inPlace ? *inputPath : command.outputTyped);
    reportedInputName = command.inputName;
    LoadLevel(*inputPath);
    WriteLevel(outputPath);
}

}  // namespace

std::string JoinArguments(int argc, const char* const* argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

CommandLine ParseCommandLine(const std::string& typedText) {
    CommandLine command;
    CommandText text = Trim({UpperAscii(typedText), typedText});
    if (text.upper.empty() || text.upper.find("-H") != std::string::npos) {
        command.showUsage = true;
        return command;
    }
    TakeQuietOption(text, command);
    const CommandText afterLevel = TakeLevelOption(text, command);
    const CommandText input = WithWadExtension(FirstWord(text));
    const CommandText rest = AfterFirstBlank(text);
    CommandText output = FirstWord(rest);
    if (output.upper.empty()) output = MisplacedOutputName(rest, afterLevel);
    output = output.upper.empty() ? input : WithWadExtension(output);
    command.inputName = input.upper;
    command.inputTyped = input.typed;
    command.outputName = output.upper;
    command.outputTyped = output.typed;
    return command;
}

int RunKorvane(int argc, const char* const* argv) {
    int status = 0;
    try {
        ComputePi();
        DetectConsole();
        const std::string text = JoinArguments(argc, argv);
        PrintBanner();
        RunBuild(ParseCommandLine(text));
    } catch (const RunStop& stop) {
        status = stop.exitStatus;
    } catch (const UnhandledFailure& failure) {
        status = ReportUnhandledFailure(failure);
    } catch (const std::bad_alloc&) {
        status = ReportUnhandledFailure(UnhandledFailure("Out of memory", 0x0BAD, 0x0A11));
    } catch (const std::exception&) {
        // The library ran out of some resource (a thread, a lock).
        status = ReportUnhandledFailure(UnhandledFailure("Out of memory", 0x0BAD, 0x0E11));
    }
    FlushConsole();
    return status;
}
