/*
 * Hands the command line to RunKorvane, whose result becomes the exit status.
 */
#include "core/command_line.h"

int main(int argc, char** argv) {
    return RunKorvane(argc, argv);
}
