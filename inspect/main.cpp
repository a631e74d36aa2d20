// korvane-inspect: a level's limits and its node tree's faults, as a
// report and as a picture. It only reads the WAD it is given.
#include <string>
#include <vector>

#include "core/standard_streams.h"
#include "inspect/run.h"

int main(int argc, char** argv) {
    if (!PrepareStandardStreams()) return kExitUnreadable;
    return RunInspectCommand(std::vector<std::string>(argv + 1, argv + argc));
}
