// korvane-inspect: a level's limits and its node tree's faults, as a
// report and as a picture. It only reads the WAD it is given.
#include <cstdio>
#include <string>
#include <vector>

#include "inspect/run.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string output, errors;
    const std::optional<InspectOptions> options = ParseInspectArguments(arguments, errors);
    const int status = options ? RunInspect(*options, output, errors) : kExitUnreadable;
    std::fputs(output.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(errors.c_str(), stderr);
    return status;
}
