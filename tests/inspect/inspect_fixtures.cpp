/*
 * Makes test levels and turns them into decoded ones by way of real files and processes. A level
 * is written to a temporary WAD, korvane rebuilds it, and the resulting bytes are parsed and their
 * first level loaded. The inspector itself is run through a shell, so its command line is quoted
 * word by word and its output read from a pipe.
 */
#include "tests/inspect/inspect_fixtures.h"

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/test_support.h"

namespace inspect_fixtures {

std::vector<std::uint8_t> BuiltByKorvane(const wad_builder::Level& level) {
    test_support::TempDir dir;
    test_support::WriteLevelWad(dir.File("in.wad"), level);
    const test_support::ProgramRun run =
        test_support::RunProgram({dir.File("in.wad"), dir.File("out.wad"), "-Q"});
    if (run.exitStatus != 0) return {};
    return test_support::ReadFileBytes(dir.File("out.wad"));
}

InspectedLevel FirstLevel(const std::vector<std::uint8_t>& bytes) {
    const auto wad = ParseWad(bytes);
    // at(0) throws if the WAD holds no level, so a failed build does not pass for an empty level.
    return LoadInspectedLevel(wad, FindLevels(wad->directory).at(0));
}

InspectedLevel TwoSquaresWithTree() {
    return FirstLevel(BuiltByKorvane(wad_builder::TwoSquares()));
}

wad_builder::Level RoomWithSelfReferencingSquare() {
    wad_builder::Level level;
    const std::int16_t room = wad_builder::AddSector(level);
    const std::int16_t inner = wad_builder::AddSector(level, 8);
    wad_builder::AddRoom(level, {{0, 0}, {0, 256}, {256, 256}, {256, 0}}, room);
    const VertexRecord corners[] = {{96, 96}, {96, 160}, {160, 160}, {160, 96}};
    for (int i = 0; i < 4; ++i) {
        const VertexRecord& a = corners[i];
        // The modulo closes the square: for i = 3 the line runs from (160, 96) back to (96, 96).
        const VertexRecord& b = corners[(i + 1) % 4];
        wad_builder::AddTwoSidedLine(level, a.x, a.y, b.x, b.y, inner, inner);
    }
    wad_builder::AddThing(level, 32, 32, 1);
    wad_builder::AddThing(level, 128, 32, 2);
    return level;
}

std::string InspectProgram() {
    const std::string korvane = KORVANE_BINARY;
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, leaving the bare program
    // name.
    return korvane.substr(0, korvane.find_last_of('/') + 1) + "korvane-inspect";
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A quote cannot be escaped inside single quotes, so close them, add an escaped quote
            // and reopen: it's becomes 'it'\''s'.
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

InspectRun RunInspectProgram(const std::vector<std::string>& arguments) {
    std::string command;
    for (const std::string& word : test_support::CommandFor(InspectProgram())) {
        command.append(ShellQuoted(word)).append(" ");
    }
    for (const std::string& argument : arguments) command.append(ShellQuoted(argument)).append(" ");
    command.append(" 2>&1");
    std::FILE* pipe = popen(command.c_str(), "r");
    InspectRun run{-1, ""};
    if (pipe == nullptr) return run;
    char buffer[4096];
    // Read to the end before pclose, which waits for the shell; closing early could cut the
    // program off in mid-write.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    // This is the shell's status: 127 if it cannot find the program, -1 if it did not exit
    // normally.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace inspect_fixtures
