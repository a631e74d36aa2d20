// Shared helpers for the tests: running the real program, scratch
// directories, files, freedoom2 levels, and levels loaded straight into
// Level values and trees begun from them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "bsp/tree_build.h"
#include "core/console.h"
#include "core/records.h"
#include "tools/wad_builder.h"

namespace test_support {

// The banner every run of korvane begins with, its usage text, and the
// usage's syntax line that a refused command line ends with.
inline const std::string kBanner =
    " \nVantrel Korvane 2.0\nNode builder for DOOM II levels\n \n \n";
inline const std::string kSyntaxLine = "KORVANE <inputfile> [<outputfile>] [-Q] [-L x]\n";
inline const std::string kUsage = "Usage:\n" + kSyntaxLine +
                                  "     -Q: quiet mode \n"
                                  "     -L: Output WAD as Level x (1-32)\n"
                                  "     <arguments must be in order>\n";

struct ProgramRun {
    int exitStatus;      // the exit status, or -1 when the program did not exit normally
    std::string output;  // standard output and standard error, interleaved as written
};

// Runs the korvane binary with `arguments` in `workingDirectory`, standard
// input from /dev/null and standard output into a pipe.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = ".");

// The same with `prepare` run in the child just before the program starts,
// after the redirections (to close a descriptor, set a limit, or point
// standard output elsewhere).
ProgramRun RunProgramPreparedBy(const std::function<void()>& prepare,
                                const std::vector<std::string>& arguments,
                                const std::string& workingDirectory = ".");

// For `prepare`: standard output into a pipe whose reader has gone, so
// every write to it fails (with EPIPE, or the signal).
void PointStandardOutputAtAPipeWithoutReader();

// The same for any program: `command` is its words (CommandFor gives them)
// and its arguments.
ProgramRun RunCommandPreparedBy(const std::function<void()>& prepare,
                                const std::vector<std::string>& command,
                                const std::string& workingDirectory = ".");

// The same with standard output on a pseudo-terminal, so that status output
// is shown; standard input comes from /dev/null. A terminal of `columns`
// columns, or, with 0, one that does not tell its width.
ProgramRun RunProgramOnTerminal(const std::vector<std::string>& arguments,
                                const std::string& workingDirectory = ".",
                                unsigned short columns = 0);

// The same with standard input on the terminal too; once `prompt` has
// appeared in the output, one key is pressed.
ProgramRun RunProgramOnTerminalPressingKey(const std::vector<std::string>& arguments,
                                           const std::string& workingDirectory,
                                           const std::string& prompt);

// The words that start `program`, built for this build's target: the
// emulator's words first in a cross build (its tests run under an emulator
// that would not start another program of the target by itself), then the
// program's path.
std::vector<std::string> CommandFor(const std::string& program);

// Everything that can be read from `descriptor` until its end (or, for a
// pseudo-terminal, until its child has gone).
std::string ReadAll(int descriptor);

// In a forked child: standard input from /dev/null, standard output and
// standard error into `descriptor`, then ExecProgram.
[[noreturn]] void ExecProgramWritingTo(int descriptor, const std::vector<std::string>& arguments,
                                       const std::string& workingDirectory);

// In a forked child: runs the korvane binary with `arguments` in
// `workingDirectory`; a failure before the program starts ends the child.
[[noreturn]] void ExecProgram(const std::vector<std::string>& arguments,
                              const std::string& workingDirectory);

// In a forked child: runs `command` (its words, then its arguments) in
// `workingDirectory`; a failure before it starts ends the child.
[[noreturn]] void ExecCommand(const std::vector<std::string>& command,
                              const std::string& workingDirectory);

// Forks a child that runs `body` and exits with `exitStatus`, or with 125
// if `body` throws: a child must never go on to run the rest of the tests.
pid_t ForkChild(const std::function<void()>& body, int exitStatus);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct TempDir {
    std::string path;

    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }
};

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes `level` as a one-level PWAD with the marker `marker`.
void WriteLevelWad(const std::string& path, const wad_builder::Level& level,
                   const std::string& marker = "MAP01");

// Path of Debian's freedoom2.wad, or of the file KORVANE_TEST_FREEDOOM2
// names (a path that does not exist runs the tests as without the IWAD),
// and whether it is there.
std::string Freedoom2Path();
bool HaveFreedoom2();

// The level `marker` of the WAD at `wadPath` as a PWAD of its own: the
// marker and the ten lumps after it.
std::vector<std::uint8_t> ExtractLevel(const std::string& wadPath, const std::string& marker);

// `drawn` as the level loader would load it: its records, and its vertices
// up to the highest index a linedef uses.
::Level LevelOf(const wad_builder::Level& drawn, const std::string& name = "MAP01");

// A tree being built of a level, as BuildTree starts one (the tree's
// vertices the level's), by `rules` (the classic ones unless given) and
// with the console as its report: for the tests of the builder's stages.
// `level` and `tree` may be changed before the stage is run.
struct TreeBuilding {
    ::Level level;
    Tree tree;
    ConsoleReport console;
    TreeBuild build;

    explicit TreeBuilding(::Level loaded, const BuildRules& rules = kClassicRules);
    explicit TreeBuilding(const wad_builder::Level& drawn, const BuildRules& rules = kClassicRules)
        : TreeBuilding(LevelOf(drawn), rules) {}
    TreeBuilding(const TreeBuilding&) = delete;
    TreeBuilding& operator=(const TreeBuilding&) = delete;

    // The level's initial segs, as BuildTree makes them.
    SegList InitialSegs() const;
};

// The unhandled failure `action` ends with: its message ("Subscript out of
// range") and explanation, or an empty message when `action` returns.
struct SeenFailure {
    std::string message;
    std::string explanation;
};
SeenFailure FailureOf(const std::function<void()>& action);

// Names for the cases of parameterised tests, of letters, digits and "_"
// only, so that ctest -R can pick a case by its name.
// From a description: its words run together, each capitalised; a number
// keeps its sign and point ("-2.5" as "Minus2Point5").
std::string NameFromWords(const std::string& description);
// From a text the case reads as it stands (a command line, a number):
// letters and digits kept, a blank as "_", every other character spelled
// out ("-" as "Dash"), so that different texts get different names; ""
// is "Empty".
std::string NameFromText(const std::string& text);
// From integers, joined by "_"; a negative one is "Neg" and its magnitude.
std::string NameFromNumbers(std::initializer_list<long long> numbers);

// One lump of a WAD file, found by name in its directory.
struct LumpView {
    std::int32_t filePos = 0, size = 0;
    std::string name;
    std::vector<std::uint8_t> data;
};
std::vector<LumpView> ReadLumps(const std::vector<std::uint8_t>& wad);

// Makes seg `i` of `list` run from `start` to `end`, with vertices 2i and
// 2i + 1 of `vertexes` of its own (which must hold them), linedef i and
// its angle.
void PlaceSeg(VertexArray& vertexes, SegList& list, std::int32_t i, VertexRecord start,
              VertexRecord end);

// One sector outside a convex polygon of whole coordinates, walled by its
// edges facing out, one edge for each direction (a, b) of whole numbers at
// most `longest` across: every edge's line has all the other edges behind
// it, so the tree is a chain that peels one edge at a time, about as deep
// as the level has walls. The default, 37, gives 3,456 walls, the most of
// any such polygon whose span the blockmap holds (32,759 units); 20 gives
// 1,024.
wad_builder::Level OutwardPolygon(int longest = 37);

// The longest path of the tree from its root node to a subsector, in nodes.
std::int32_t TreeDepth(const Tree& tree);

// Runs `body` on a thread of its own whose stack holds `bytes`, as does
// every thread started meanwhile with the system's default stack; passes
// its failure on.
void RunOnStackOf(std::size_t bytes, const std::function<void()>& body);

}  // namespace test_support
