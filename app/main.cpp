/*
 * Starts the run only once the standard streams are ready.
 */
#include "app/run.h"
#include "core/failure.h"
#include "core/standard_streams.h"

int main(int argc, char** argv) {
    if (!PrepareStandardStreams()) return kExitUnhandledFailure;
    return RunKorvane(argc, argv);
}
