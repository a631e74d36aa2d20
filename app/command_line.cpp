#include "app/command_line.h"

#include <algorithm>

#include "core/console.h"
#include "core/failure.h"
#include "core/number_reading.h"
#include "core/wad_format.h"

namespace {

constexpr const char* kSyntaxLine = "KORVANE <inputfile> [<outputfile>] [-Q] [-L x]";
constexpr const char* kVersion = "2.0";

// One argument in its two spellings; every cut is made to both.
struct Word {
    std::string upper;
    std::string typed;
};

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The arguments without the blanks at their ends; an argument of blanks
// alone is no word, as the command text is trimmed.
std::vector<Word> WordsOf(const std::vector<std::string>& arguments) {
    std::vector<Word> words;
    for (const std::string& argument : arguments) {
        const std::string trimmed = TrimBlanks(argument);
        if (!trimmed.empty()) words.push_back({UpperAscii(trimmed), trimmed});
    }
    return words;
}

// The text up to its first blank, all of it when it holds none.
std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

Word WithWadExtension(Word name, bool& appended) {
    appended = name.upper.find('.') == std::string::npos;
    if (appended) {
        name.upper += ".WAD";
        name.typed += ".WAD";
    }
    return name;
}

bool IsHelpWord(const std::string& upper) {
    return upper == "-H" || upper == "-HELP" || upper == "--HELP";
}

bool HasWord(const std::vector<Word>& words, const std::string& upper) {
    return std::any_of(words.begin(), words.end(),
                       [&](const Word& word) { return word.upper == upper; });
}

void Refuse(CommandLine& command, const std::string& line, bool showSyntax) {
    command.refusal = line;
    command.refusalShowsSyntax = showSyntax;
}

// The index of the first word that begins with `option`, or the number of
// words when none does. An option is a word of its own (its value may follow
// in the same word): the letters inside a name, as in "map-l7.wad", are part
// of the name.
std::size_t FindOption(const std::vector<Word>& words, const char* option) {
    const auto found = std::find_if(words.begin(), words.end(), [option](const Word& word) {
        return word.upper.rfind(option, 0) == 0;
    });
    return static_cast<std::size_t>(found - words.begin());
}

// The first "-Q": quiet mode, its two characters cut from the word.
void TakeQuietOption(std::vector<Word>& words, CommandLine& command) {
    const std::size_t index = FindOption(words, "-Q");
    if (index == words.size()) return;
    command.quiet = true;
    Word& word = words[index];
    word = {TrimBlanks(word.upper.substr(2)), TrimBlanks(word.typed.substr(2))};
    if (word.upper.empty()) words.erase(words.begin() + static_cast<std::ptrdiff_t>(index));
}

// The first "-L" and its number, which follows it in the same word or is
// the next word.
void TakeLevelOption(std::vector<Word>& words, CommandLine& command) {
    const std::size_t index = FindOption(words, "-L");
    if (index == words.size()) return;
    std::string levelText = TrimBlanks(words[index].upper.substr(2));
    auto next = words.erase(words.begin() + static_cast<std::ptrdiff_t>(index));
    if (levelText.empty() && next != words.end()) {
        levelText = next->upper;
        words.erase(next);
    }
    const double value = ReadNumber(FirstWord(levelText));
    command.levelGiven = true;
    command.levelInvalid = !(value >= 1 && value <= 32);
    command.level = command.levelInvalid ? 0 : static_cast<std::int16_t>(value);
}

// Takes every word that is exactly `option` out of `words`; false, with the
// refusal, when it is given more than once.
bool TakeFlag(std::vector<Word>& words, const std::string& option, bool& given,
              CommandLine& command) {
    const auto isOption = [&](const Word& word) { return word.upper == option; };
    const auto count = std::count_if(words.begin(), words.end(), isOption);
    if (count > 1) {
        Refuse(command, "error: " + option + " is given twice", true);
        return false;
    }
    given = count == 1;
    words.erase(std::remove_if(words.begin(), words.end(), isOption), words.end());
    return true;
}

// "--all" and "--map LIST", each a word of its own in any case, at most
// once; the list is the word after "--map".
bool TakeWholeWadOptions(std::vector<Word>& words, CommandLine& command) {
    bool all = false;
    if (!TakeFlag(words, "--ALL", all, command)) return false;
    const auto isMap = [](const Word& word) { return word.upper == "--MAP"; };
    const auto map = std::find_if(words.begin(), words.end(), isMap);
    if (map != words.end()) {
        if (std::find_if(map + 1, words.end(), isMap) != words.end()) {
            Refuse(command, "error: --MAP is given twice", true);
            return false;
        }
        const auto list = map + 1;
        if (list == words.end() || list->upper[0] == '-') {
            Refuse(command, "error: --map needs a list of levels, such as MAP01,MAP03-MAP05",
                   false);
            return false;
        }
        command.mapGiven = true;
        command.mapList = list->upper;
        words.erase(map, list + 1);
    }
    command.wholeWad = all || command.mapGiven;
    return true;
}

// An option and its value in the next word, one of `values` (upper case),
// at most once; `taken` is the index of the value given, if it is.
bool TakeChoiceOption(std::vector<Word>& words, const std::string& option,
                      const std::vector<std::string>& values, const std::string& refusal,
                      std::optional<std::size_t>& taken, CommandLine& command) {
    const auto isOption = [&](const Word& word) { return word.upper == option; };
    const auto given = std::find_if(words.begin(), words.end(), isOption);
    if (given == words.end()) return true;
    if (std::find_if(given + 1, words.end(), isOption) != words.end()) {
        Refuse(command, "error: " + option + " is given twice", true);
        return false;
    }
    const auto choice = given + 1;
    const auto value = choice == words.end()
                           ? values.end()
                           : std::find(values.begin(), values.end(), choice->upper);
    if (value == values.end()) {
        Refuse(command, refusal, false);
        return false;
    }
    taken = static_cast<std::size_t>(value - values.begin());
    words.erase(given, choice + 1);
    return true;
}

// "--reject keep" or "--reject zero", at most once.
bool TakeRejectOption(std::vector<Word>& words, CommandLine& command) {
    std::optional<std::size_t> taken;
    if (!TakeChoiceOption(words, "--REJECT", {"KEEP", "ZERO"}, "error: --reject needs keep or zero",
                          taken, command)) {
        return false;
    }
    if (taken) command.reject = *taken == 0 ? RejectRule::kKeepWhereItFits : RejectRule::kZeros;
    return true;
}

// "--nodes auto|classic|xnod|znod", at most once, and with --extended only:
// the classic rules write DOOM nodes.
bool TakeNodesOption(std::vector<Word>& words, CommandLine& command) {
    constexpr NodeFormat kFormats[] = {NodeFormat::kAuto, NodeFormat::kClassic, NodeFormat::kXnod,
                                       NodeFormat::kZnod};
    std::optional<std::size_t> taken;
    if (!TakeChoiceOption(words, "--NODES", {"AUTO", "CLASSIC", "XNOD", "ZNOD"},
                          "error: --nodes needs auto, classic, xnod or znod", taken, command)) {
        return false;
    }
    if (!taken) return true;
    if (!command.extended) {
        Refuse(command, "error: --nodes is an option of the extended rules; give --extended too",
               false);
        return false;
    }
    command.nodes = kFormats[*taken];
    return true;
}

// -L names the one level a run writes; a run over every level keeps each
// level's name.
bool CheckLevelOptionAlone(CommandLine& command) {
    if (!command.levelGiven || !command.wholeWad) return true;
    Refuse(command,
           std::string("error: -L cannot be given with ") + (command.mapGiven ? "--map" : "--all") +
               ": each level keeps its name",
           false);
    return false;
}

// The names among the words left once the options are taken: at most two,
// and no word that looks like an option.
bool TakeNames(const std::vector<Word>& words, std::vector<Word>& names, CommandLine& command) {
    for (const Word& word : words) {
        if (word.upper.rfind("-Q", 0) == 0 || word.upper.rfind("-L", 0) == 0) {
            Refuse(command, "error: " + word.upper.substr(0, 2) + " is given twice", true);
            return false;
        }
        if (word.upper[0] == '-') {
            Refuse(command, "error: " + word.upper + " is not an option", true);
            return false;
        }
        if (names.size() == 2) {
            Refuse(command,
                   "error: " + word.upper +
                       " is a third name; give an input file and at most one output file",
                   true);
            return false;
        }
        names.push_back(word);
    }
    return true;
}

}  // namespace

std::vector<std::string> ArgumentWords(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    std::vector<Word> words = WordsOf(arguments);
    if (words.empty() || std::any_of(words.begin(), words.end(),
                                     [](const Word& w) { return IsHelpWord(w.upper); })) {
        command.showUsage = true;
        command.showAddedOptions = HasWord(words, "--HELP");
        return command;
    }
    if (HasWord(words, "--VERSION")) {
        command.showVersion = true;
        return command;
    }
    if (!TakeFlag(words, "--EXTENDED", command.extended, command) ||
        !TakeWholeWadOptions(words, command) || !TakeRejectOption(words, command) ||
        !TakeNodesOption(words, command)) {
        return command;
    }
    TakeQuietOption(words, command);
    TakeLevelOption(words, command);
    if (!CheckLevelOptionAlone(command)) return command;
    std::vector<Word> names;
    if (!TakeNames(words, names, command)) return command;
    bool inputAppended = false;
    const Word input = WithWadExtension(names.empty() ? Word{} : names[0], inputAppended);
    Word output = input;
    command.outputGiven = names.size() == 2;
    if (command.outputGiven) output = WithWadExtension(names[1], command.outputExtensionAppended);
    command.inputName = input.upper;
    command.inputTyped = input.typed;
    command.outputName = output.upper;
    command.outputTyped = output.typed;
    return command;
}

void PrintBanner() {
    PrintLine(" ");
    PrintLine(std::string("Vantrel Korvane ") + kVersion);
    PrintLine("Node builder for DOOM II levels");
    PrintLine(" ");
    PrintLine(" ");
}

void PrintVersion() { PrintLine(std::string("korvane ") + kVersion); }

void ShowUsage(bool withAddedOptions) {
    PrintLine("Usage:");
    PrintLine(kSyntaxLine);
    PrintLine("     -Q: quiet mode ");
    PrintLine("     -L: Output WAD as Level x (1-32)");
    PrintLine("     <arguments must be in order>");
    if (withAddedOptions) {
        PrintLine("     --extended: the DOOM format's limits, every crossing seg cut");
        PrintLine("     --all: build every level of the WAD, keep every other lump");
        PrintLine("     --map LIST: build the levels LIST names (MAP01,MAP03-MAP05)");
        PrintLine("     --reject keep|zero: keep each level's REJECT where it fits, or zeros");
        PrintLine("     --nodes auto|classic|xnod|znod: with --extended, the node format");
        PrintLine("     --help: this text; -H: the usage text alone");
        PrintLine("     --version: print the program's name and version");
    }
    throw RunStop{kExitSuccess};
}

std::string EveryLevelNote(const std::string& levelName) {
    return "note: the file holds " + levelName + "; korvane --all builds every level";
}

void RefuseCommandLine(const CommandLine& command) {
    PrintLine(command.refusal);
    if (command.refusalShowsSyntax) PrintLine(kSyntaxLine);
    throw RunStop{kExitError};
}
