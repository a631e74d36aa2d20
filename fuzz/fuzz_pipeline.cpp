// Feeds arbitrary bytes to the whole program as its input WAD, in every
// mode: the input's first byte, the first of the identification, which no
// reader looks at, picks a one-level run ("PWAD"), --all ("QWAD"), --map
// MAP01 ("RWAD") or --extended ("SWAD"). Whatever the bytes, a run must end
// in one of the program's own outcomes (a built level or WAD, one with
// levels kept, an error stop, or the unhandled-failure report) and must
// leave nothing in the directory but the input, unchanged, and the output
// of a run that wrote one.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run.h"
#include "core/failure.h"

namespace {

namespace fs = std::filesystem;

fs::path workDirectory;

[[noreturn]] void Abort(const std::string& what) {
    std::fprintf(stderr, "fuzz_pipeline: %s\n", what.c_str());
    std::abort();
}

void MakeWorkDirectory() {
    std::string pattern = (fs::temp_directory_path() / "korvanefuzzXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Abort("cannot make a temporary directory");
    workDirectory = pattern;
}

void WriteInput(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!stream) Abort("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBack(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A mode: its options, after the names, and whether it runs over every
// level, and so may end with levels kept as they were.
struct Mode {
    std::vector<const char*> options;
    bool everyLevel;
};

const std::vector<Mode> kModes{{{"-Q"}, false},
                               {{"--all", "-Q"}, true},
                               {{"--map", "MAP01", "-Q"}, true},
                               {{"--extended", "-Q"}, false}};

const Mode& ModeOf(const std::uint8_t* data, std::size_t size) {
    const unsigned first = size == 0 ? 'P' : data[0];
    return kModes[(first - 'P') % kModes.size()];
}

int RunProgramOn(const fs::path& input, const fs::path& output,
                 const std::vector<const char*>& options) {
    const std::string inputName = input.string();
    const std::string outputName = output.string();
    std::vector<const char*> arguments{"korvane", inputName.c_str(), outputName.c_str()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunKorvane(static_cast<int>(arguments.size()), arguments.data());
}

bool WritesOutput(int status) { return status == kExitSuccess || status == kExitLevelsKept; }

// Only a run that wrote its output leaves it behind; a stop or a failure
// must have removed its temporary file and written nothing else.
void CheckDirectoryAfter(int status, const fs::path& input, const fs::path& output) {
    for (const fs::directory_entry& entry : fs::directory_iterator(workDirectory)) {
        if (entry.path() == input) continue;
        if (entry.path() == output && WritesOutput(status)) continue;
        Abort("exit status " + std::to_string(status) + " left " + entry.path().string());
    }
    if (WritesOutput(status) && !fs::exists(output)) Abort("a finished run wrote no output");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The program's console lines would bury the fuzzer's own report.
    const int nullOutput = open("/dev/null", O_WRONLY);
    if (nullOutput < 0 || dup2(nullOutput, STDOUT_FILENO) < 0) Abort("cannot silence stdout");
    close(nullOutput);
    MakeWorkDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path input = workDirectory / "in.wad";
    const fs::path output = workDirectory / "out.wad";
    WriteInput(input, data, size);
    const Mode& mode = ModeOf(data, size);
    const int status = RunProgramOn(input, output, mode.options);
    if (status != kExitSuccess && status != kExitError && status != kExitUnhandledFailure &&
        !(mode.everyLevel && status == kExitLevelsKept)) {
        Abort("unexpected exit status " + std::to_string(status));
    }
    CheckDirectoryAfter(status, input, output);
    if (ReadBack(input) != std::vector<std::uint8_t>(data, data + size)) {
        Abort("the run changed its input file");
    }
    fs::remove(output);
    return 0;
}
