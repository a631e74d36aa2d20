// Feeds arbitrary bytes to korvane-inspect as its input WAD, with a picture
// asked for, and with --extended when the input's first byte, the first of
// the identification, which no reader looks at, is odd counted from 'P'
// ("QWAD", "SWAD"). Whatever the bytes, the run must end with one of its
// three exit statuses, an unreadable file with an "error:" line, and a
// readable one with a report.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inspect/run.h"

namespace {

std::string picturePath;

[[noreturn]] void Abort(const std::string& what) {
    std::fprintf(stderr, "fuzz_inspect: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Korvane's node build, run in memory, writes its warnings to standard
    // output; they would bury the fuzzer's own report.
    const int nullOutput = open("/dev/null", O_WRONLY);
    if (nullOutput < 0 || dup2(nullOutput, STDOUT_FILENO) < 0) Abort("cannot silence stdout");
    close(nullOutput);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvaneinspectfuzzXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Abort("cannot make a temporary directory");
    picturePath = pattern + "/level.svg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InspectOptions options;
    options.input = "fuzzed.wad";
    options.svgPath = picturePath;
    // A coarse grid keeps each input fast; the sampling code is the same.
    options.step = 64;
    options.extended = size > 0 && (data[0] - 'P') % 2 != 0;
    std::string output, errors;
    const int status =
        InspectBytes(std::vector<std::uint8_t>(data, data + size), options, output, errors);
    if (status == kExitUnreadable) {
        if (errors.find("error: ") == std::string::npos) Abort("status 1 without an error line");
    } else if (status == kExitClean || status == kExitProblem) {
        if (output.empty()) Abort("a readable file gave no report");
    } else {
        Abort("unexpected exit status " + std::to_string(status));
    }
    return 0;
}
