// What each of the programs makes sure of before it does anything else, so
// that the surroundings it was started in cannot turn a fault into damage.
#pragma once

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of a standard
// stream (a status line written into the output WAD); and ignores SIGPIPE
// and SIGXFSZ, so that a write to a pipe nobody reads or past the file-size
// limit fails with EPIPE or EFBIG, which the program reports and cleans up
// after, instead of ending the process on the spot. False when /dev/null
// cannot be opened.
bool PrepareStandardStreams();
