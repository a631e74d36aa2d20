// Feeds arbitrary bytes to the whole program as its input WAD. Whatever the
// bytes, a run must end in one of the program's own outcomes (a built level,
// an error stop, or the unhandled-failure report) and must leave nothing in
// the directory but the input, unchanged, and the output of a built level.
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

int RunProgramOn(const fs::path& input, const fs::path& output) {
    const std::string inputName = input.string();
    const std::string outputName = output.string();
    const char* const arguments[] = {"korvane", inputName.c_str(), outputName.c_str(), "-Q"};
    return RunKorvane(4, arguments);
}

// Only a built level leaves an output behind; a stop or a failure must have
// removed its temporary file and written nothing else.
void CheckDirectoryAfter(int status, const fs::path& input, const fs::path& output) {
    for (const fs::directory_entry& entry : fs::directory_iterator(workDirectory)) {
        if (entry.path() == input) continue;
        if (entry.path() == output && status == kExitSuccess) continue;
        Abort("exit status " + std::to_string(status) + " left " + entry.path().string());
    }
    if (status == kExitSuccess && !fs::exists(output)) Abort("a built level wrote no output");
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
    const int status = RunProgramOn(input, output);
    if (status != kExitSuccess && status != kExitError && status != kExitUnhandledFailure) {
        Abort("unexpected exit status " + std::to_string(status));
    }
    CheckDirectoryAfter(status, input, output);
    if (ReadBack(input) != std::vector<std::uint8_t>(data, data + size)) {
        Abort("the run changed its input file");
    }
    fs::remove(output);
    return 0;
}
