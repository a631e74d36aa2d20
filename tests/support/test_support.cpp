/*
 * Runs programs in forked children and collects what they print, and gives tests scratch
 * directories, WAD files, case names, and levels or trees held in memory. A run goes from building
 * the command words, through fork or forkpty, to redirection and exec in the child, while the
 * parent reads the output to its end and only then reaps the child. Child-side code leaves through
 * exec or _exit when something fails, so that a forked copy does not carry on as a second test
 * process. Drawn levels travel either as WAD bytes to a file or straight into a Level, from which
 * a TreeBuilding starts its tree.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "bsp/node_builder.h"
#include "bsp/seg_generation.h"
#include "core/failure.h"
#include "core/little_endian.h"
#include "core/records.h"
#include "core/wad_format.h"
#include "wad_input/level_loader.h"
#include "wad_input/wad_directory.h"

namespace test_support {

namespace {

// The pointers lead into the strings of `storage`, so it must outlive the result and stay
// unchanged until exec. The closing null pointer is how execv finds the end of the list.
std::vector<char*> ArgumentVector(std::vector<std::string>& storage) {
    std::vector<char*> argv;
    for (std::string& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Blocks until the child ends. A child ended by a signal has no exit status and gives -1, the same
// as a failed wait.
int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal handled by the parent can interrupt the wait while the child still runs, so
        // that case waits again.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a forked child: standard input from /dev/null, standard output and
// standard error into `descriptor`, which is closed.
void RedirectStandardStreamsInto(int descriptor) {
    const int nullInput = open("/dev/null", O_RDONLY);
    dup2(nullInput, STDIN_FILENO);
    dup2(descriptor, STDOUT_FILENO);
    dup2(descriptor, STDERR_FILENO);
    // The duplicates keep the target open. Dropping the original leaves the child's standard
    // streams as the holders of it, so closing them in the program really closes that end.
    close(descriptor);
}

}  // namespace

// For a pipe, the end comes only when every copy of the write end is closed, including the
// caller's own, so a caller that forked must close its copy first or this blocks for good.
std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // end of file, or EIO once a pseudo-terminal's child has gone
        }
    }
    return text;
}

// The emulator setting is split at white space, so a quoted word with a blank in it would not stay
// whole; a setting without words leaves just the program.
std::vector<std::string> CommandFor(const std::string& program) {
    std::vector<std::string> command;
    std::istringstream emulator(KORVANE_EMULATOR);
    for (std::string word; emulator >> word;) command.push_back(word);
    command.push_back(program);
    return command;
}

[[noreturn]] void ExecCommand(const std::vector<std::string>& command,
                              const std::string& workingDirectory) {
    // Copying the words may throw, and an exception that left this function would unwind into the
    // test code that the child inherited. It is swallowed here, and the child ends with 127.
    try {
        std::vector<std::string> storage = command;
        std::vector<char*> argv = ArgumentVector(storage);
        // The directory changes before the exec, so a relative program path is looked up from
        // `workingDirectory`. Status 126 tells a bad directory from the 127 of a program that
        // could not be started.
        if (chdir(workingDirectory.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
    } catch (...) {
    }
    // execv returns only when it fails, so reaching this line means the program never began.
    _exit(127);
}

[[noreturn]] void ExecProgram(const std::vector<std::string>& arguments,
                              const std::string& workingDirectory) {
    std::vector<std::string> command = CommandFor(KORVANE_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    ExecCommand(command, workingDirectory);
}

[[noreturn]] void ExecProgramWritingTo(int descriptor, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory) {
    RedirectStandardStreamsInto(descriptor);
    ExecProgram(arguments, workingDirectory);
}

ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) {
    return RunProgramPreparedBy([] {}, arguments, workingDirectory);
}

ProgramRun RunProgramPreparedBy(const std::function<void()>& prepare,
                                const std::vector<std::string>& arguments,
                                const std::string& workingDirectory) {
    std::vector<std::string> command = CommandFor(KORVANE_BINARY);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommandPreparedBy(prepare, command, workingDirectory);
}

void PointStandardOutputAtAPipeWithoutReader() {
    int ends[2];
    if (pipe(ends) != 0) _exit(124);
    // The read end closes after the duplicate is made, and this process holds the only copies, so
    // the pipe has no reader left by the time the program writes. Status 124 marks a pipe that
    // could not be made.
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
}

ProgramRun RunCommandPreparedBy(const std::function<void()>& prepare,
                                const std::vector<std::string>& command,
                                const std::string& workingDirectory) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        RedirectStandardStreamsInto(pipeEnds[1]);
        // Running after the redirection lets `prepare` replace or close the new streams; run
        // earlier, its changes to them would be overwritten.
        prepare();
        ExecCommand(command, workingDirectory);
    }
    // While the parent held this write end, ReadAll would never see the end of the output.
    close(pipeEnds[1]);
    // Reading comes before waiting: a child with more output than the pipe holds blocks until
    // someone reads, and a parent already waiting for it would never do so.
    std::string output = ReadAll(pipeEnds[0]);
    close(pipeEnds[0]);
    return {WaitFor(child), output};
}

ProgramRun RunProgramOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& workingDirectory, unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int controller = -1;
    // forkpty makes the terminal the child's standard input, output and error. Passing no size
    // leaves the terminal reporting zero columns, which is how a width of 0 is passed on.
    const pid_t child = forkpty(&controller, nullptr, nullptr, columns == 0 ? nullptr : &size);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        // Standard input stays off the terminal, so that a failure report
        // never waits for a key press that no test will give.
        const int nullInput = open("/dev/null", O_RDONLY);
        dup2(nullInput, STDIN_FILENO);
        ExecProgram(arguments, workingDirectory);
    }
    std::string output = ReadAll(controller);
    close(controller);
    return {WaitFor(child), output};
}

ProgramRun RunProgramOnTerminalPressingKey(const std::vector<std::string>& arguments,
                                           const std::string& workingDirectory,
                                           const std::string& prompt) {
    int controller = -1;
    const pid_t child = forkpty(&controller, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) ExecProgram(arguments, workingDirectory);
    std::string output;
    bool prompted = false;
    int presses = 0;
    char buffer[4096];
    // Only a key that was really written counts towards the limit of 50.
    const auto press = [&] { presses += write(controller, "k", 1) == 1 ? 1 : 0; };
    for (;;) {
        // The program discards what was typed before it began to wait, which
        // may be after the prompt is shown: once it has been, a key is
        // pressed every 200 ms until the program ends. A program that never
        // ends is killed, so the test fails instead of hanging.
        pollfd ready{controller, POLLIN, 0};
        // Before the prompt the program may stay silent for 10 seconds. Afterwards each silence of
        // 200 ms brings another key, so 50 presses, the first made on seeing the prompt, allow
        // about 10 seconds more.
        if (poll(&ready, 1, prompted ? 200 : 10000) == 0) {
            if (prompted && presses < 50) {
                press();
                continue;
            }
            // A killed child has no exit status, so the run comes back with -1 and the output
            // gathered so far.
            kill(child, SIGKILL);
            break;
        }
        const ssize_t got = read(controller, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        // The search covers all the output so far, not just the last piece, so a prompt split
        // between two reads is still found.
        if (!prompted && output.find(prompt) != std::string::npos) {
            prompted = true;
            press();
        }
    }
    close(controller);
    return {WaitFor(child), output};
}

pid_t ForkChild(const std::function<void()>& body, int exitStatus) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        try {
            body();
        } catch (...) {
            _exit(125);
        }
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be written a second time.
        _exit(exitStatus);
    }
    return child;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real directory name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane_test_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken write or search permission from the directory, and without these its
    // entries cannot be removed. Only the top directory is restored, not those inside it. The
    // error code keeps both calls from throwing out of the destructor.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

// A file that cannot be opened gives an empty vector, not a failure, so a caller cannot tell it
// from an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (!wad_builder::WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void WriteLevelWad(const std::string& path, const wad_builder::Level& level,
                   const std::string& marker) {
    WriteFileBytes(path, wad_builder::WadBytes(wad_builder::LevelLumps(marker, level)));
}

std::string Freedoom2Path() {
    const char* chosen = std::getenv("KORVANE_TEST_FREEDOOM2");
    return chosen != nullptr ? chosen : FREEDOOM2_WAD;
}

bool HaveFreedoom2() { return FileExists(Freedoom2Path()); }

// Works character by character, with `wordStart` telling whether the next letter is capitalised.
// For example, "it's a -2.5 test" becomes "ItsAMinus2Point5Test".
std::string NameFromWords(const std::string& description) {
    const auto isDigit = [&](std::size_t at) {
        return at < description.size() &&
               std::isdigit(static_cast<unsigned char>(description[at])) != 0;
    };
    std::string name;
    bool wordStart = true;
    for (std::size_t at = 0; at < description.size(); ++at) {
        const char c = description[at];
        const bool inWord = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (inWord)
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        // Numbers keep their sign and their point: -2.5 is "Minus2Point5".
        if (c == '-' && isDigit(at + 1)) name += "Minus";
        if (c == '.' && at > 0 && isDigit(at - 1) && isDigit(at + 1)) name += "Point";
        // An apostrophe is dropped without starting a new word, so "it's" gives "Its" and not
        // "ItS".
        wordStart = !inWord && c != '\'';
    }
    return name;
}

// For example, "-L 3" becomes "DashL_3", and a character outside the table gives its code, so "("
// is "Char40".
std::string NameFromText(const std::string& text) {
    static const std::map<char, const char*> kSpelled{
        {' ', "_"},    {'-', "Dash"},  {'.', "Dot"},  {'/', "Slash"}, {'&', "Amp"},
        {'+', "Plus"}, {'_', "Under"}, {'\t', "Tab"}, {',', "Comma"}};
    if (text.empty()) return "Empty";
    std::string name;
    for (const char c : text) {
        const auto spelled = kSpelled.find(c);
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        } else if (spelled != kSpelled.end()) {
            name += spelled->second;
        } else {
            // Without the cast, a byte above 127 could be negative where char is signed, and the
            // minus sign would end up in the name.
            name += "Char" + std::to_string(static_cast<unsigned char>(c));
        }
    }
    return name;
}

// For example, -3 and 12 give "Neg3_12"; an empty list gives an empty name.
std::string NameFromNumbers(std::initializer_list<long long> numbers) {
    std::string name;
    for (const long long number : numbers) {
        if (!name.empty()) name += '_';
        name += (number < 0 ? "Neg" : "") + std::to_string(number < 0 ? -number : number);
    }
    return name;
}

std::vector<LumpView> ReadLumps(const std::vector<std::uint8_t>& wad) {
    const WadReader reader(wad);
    std::vector<LumpView> lumps;
    for (const DirEntry& entry : ReadDirectory(reader, DirectoryExtent::kWhole).entries) {
        lumps.push_back(
            {entry.filePos, entry.size, entry.name, reader.Read(entry.filePos, entry.size)});
    }
    return lumps;
}

std::vector<std::uint8_t> ExtractLevel(const std::string& wadPath, const std::string& marker) {
    const std::vector<LumpView> lumps = ReadLumps(ReadFileBytes(wadPath));
    const auto at = std::find_if(lumps.begin(), lumps.end(),
                                 [&](const LumpView& lump) { return lump.name == marker; });
    // The marker and ten more lumps must remain in the directory. Only their number is checked,
    // not their names, and the first lump named `marker` is the one taken.
    if (at == lumps.end() || lumps.end() - at < 11) throw std::runtime_error("no level " + marker);
    std::vector<wad_builder::Lump> level;
    for (auto lump = at; lump != at + 11; ++lump) level.push_back({lump->name, lump->data});
    return wad_builder::WadBytes(level);
}

// Only UnhandledFailure is turned into a result; any other exception passes on to the caller.
SeenFailure FailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UnhandledFailure& failure) {
        return {failure.what(), failure.explanation};
    }
    return {};
}

::Level LevelOf(const wad_builder::Level& drawn, const std::string& name) {
    ::Level level;
    level.name = name;
    level.things.elements = drawn.things;
    level.linedefs.elements = drawn.linedefs;
    level.sidedefs.elements = drawn.sidedefs;
    level.sectors.elements = drawn.sectors;
    // Vertices beyond this count are left out, and `drawn` must hold at least this many, as the
    // loop reads them without a check of its own.
    const std::int32_t count = LoadedVertexCount(drawn.linedefs);
    level.vertexes.Create(count);
    for (std::int32_t i = 0; i < count; ++i)
        level.vertexes[i] = drawn.vertexes[static_cast<std::size_t>(i)];
    return level;
}

// `build` is given `level` and `tree` as members already constructed, so their declaration order
// before it matters. The tree's contents arrive afterwards by assignment, which fills the same
// object that `build` was given.
TreeBuilding::TreeBuilding(::Level loaded, const BuildRules& rules)
    : level(std::move(loaded)), build(level, tree, rules, console) {
    tree = TreeToBuild(level, rules);
}

SegList TreeBuilding::InitialSegs() const {
    SegList initial(build.rules.limits);
    MakeSegs(level, initial);
    return initial;
}

// Seg 3, for example, takes vertices 6 and 7, so no two placed segs share a vertex. The indices
// are stored in 16 bits, which limits `i` to 16,383.
void PlaceSeg(VertexArray& vertexes, SegList& list, std::int32_t i, VertexRecord start,
              VertexRecord end) {
    vertexes[2 * i] = start;
    vertexes[2 * i + 1] = end;
    list[i] = SegRecord{static_cast<std::int16_t>(2 * i),
                        static_cast<std::int16_t>(2 * i + 1),
                        SegAngle(start.x, start.y, end.x, end.y),
                        static_cast<std::int16_t>(i),
                        0,
                        0};
}

wad_builder::Level OutwardPolygon(int longest) {
    // The edges are the vectors (a, b) of whole numbers, a and b at most
    // `longest` across and with no common divisor, in the order of their
    // angles: their sum is zero, so they close, and every turn is a left
    // one. 37 spans 32,553 units, 38 would span 34,605.
    std::vector<std::pair<int, int>> edges;
    for (int a = -longest; a <= longest; ++a) {
        for (int b = -longest; b <= longest; ++b) {
            // The common divisor leaves one vector for each direction: (1, 1) stays and (2, 2)
            // goes. It also drops (0, 0), whose divisor is 0, and keeps (1, 0) and (0, 1). With
            // `longest` 1 this gives 8 edges.
            if (std::gcd(a, b) == 1) edges.emplace_back(a, b);
        }
    }
    std::sort(edges.begin(), edges.end(), [](const auto& one, const auto& other) {
        return std::atan2(one.second, one.first) < std::atan2(other.second, other.first);
    });
    std::vector<std::pair<int, int>> corners{{0, 0}};
    // The last edge is left out because it would only lead back to the first corner at (0, 0), so
    // there are as many corners as edges.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i)
        corners.emplace_back(corners.back().first + edges[i].first,
                             corners.back().second + edges[i].second);
    const auto [left, right] = std::minmax_element(corners.begin(), corners.end());
    const auto [bottom, top] = std::minmax_element(
        corners.begin(), corners.end(),
        [](const auto& one, const auto& other) { return one.second < other.second; });
    // Centring spreads the span evenly around zero. With `longest` 1, x runs from -1 to 2 and y
    // from -3 to 0; the middles round towards zero to 0 and -1, so y becomes -2 to 1.
    const int middleX = (left->first + right->first) / 2;
    const int middleY = (bottom->second + top->second) / 2;
    wad_builder::Level level;
    const std::int16_t outside = wad_builder::AddSector(level);
    const auto at = [&](std::size_t i, int middle, auto coordinate) {
        // The remainder takes the corner after the last one back to corner 0, which closes the
        // polygon.
        return static_cast<std::int16_t>(coordinate(corners[i % corners.size()]) - middle);
    };
    const auto x = [](const std::pair<int, int>& corner) { return corner.first; };
    const auto y = [](const std::pair<int, int>& corner) { return corner.second; };
    // Counter-clockwise, so that the right side of each wall is outside.
    for (std::size_t i = 0; i < corners.size(); ++i)
        wad_builder::AddWall(level, at(i, middleX, x), at(i, middleY, y), at(i + 1, middleX, x),
                             at(i + 1, middleY, y), outside);
    return level;
}

// Keeps its own list of nodes still to visit instead of recursing, so a chain thousands of nodes
// deep does not use up the call stack. The root counts as 1, so a root with two subsectors has
// depth 1. Node 0 must exist.
std::int32_t TreeDepth(const Tree& tree) {
    std::int32_t deepest = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> pending{{0, 1}};
    while (!pending.empty()) {
        // The pair is copied out, since a reference to it would be left dangling by pop_back.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const std::int32_t child : {tree.nodes[node].rightChild, tree.nodes[node].leftChild}) {
            if (!IsSubsectorChild(child)) pending.emplace_back(child, depth + 1);
        }
    }
    return deepest;
}

// Changes the default thread attributes of the whole process for the length of the run, so threads
// that `body` starts get the small stack too, as would any started elsewhere meanwhile.
void RunOnStackOf(std::size_t bytes, const std::function<void()>& body) {
    pthread_attr_t defaults, attributes;
    if (pthread_getattr_default_np(&defaults) != 0 || pthread_attr_init(&attributes) != 0)
        throw std::runtime_error("no thread attributes");
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_setattr_default_np(&attributes);
    // Lives on the caller's stack and is shared with the thread by pointer; the join below keeps
    // it alive until the thread has finished with it.
    struct Run {
        const std::function<void()>& body;
        std::exception_ptr failure;
    } run{body, nullptr};
    const auto start = [](void* argument) -> void* {
        Run& started = *static_cast<Run*>(argument);
        try {
            started.body();
        } catch (...) {
            // An exception that escaped a thread's start function would end the process, so it is
            // carried back to the caller here.
            started.failure = std::current_exception();
        }
        return nullptr;
    };
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, start, &run);
    if (started == 0) pthread_join(thread, nullptr);
    // The defaults come back before either throw below, so a failing body does not leave later
    // threads with the small stack.
    pthread_setattr_default_np(&defaults);
    pthread_attr_destroy(&attributes);
    pthread_attr_destroy(&defaults);
    if (started != 0) throw std::runtime_error("no thread with a small stack");
    if (run.failure) std::rethrow_exception(run.failure);
}

}  // namespace test_support
