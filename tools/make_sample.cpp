// Writes the bundled sample level, MAP01, as a PWAD at the path given.
#include <cstdio>

#include "tools/wad_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_sample OUTPUT.WAD\n", stderr);
        return 2;
    }
    const auto bytes =
        wad_builder::WadBytes(wad_builder::LevelLumps("MAP01", wad_builder::SampleLevel()));
    if (!wad_builder::WriteFile(argv[1], bytes)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
