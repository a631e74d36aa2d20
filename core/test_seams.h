// Every setting the tests change for the whole process, in one place. The
// program never sets any of them: its only configuration is its command
// line. Set them between builds, never while one runs.
#pragma once

#include <cstdint>
#include <functional>

struct TestSeams {
    // The threads of every build's team, the caller included, whatever the
    // processors; 0 for as many as pay.
    int threads = 0;
    // Lists of this many segs or more on both sides of a node have the right
    // one built apart, and levels of twice as many start a team; 0 for the
    // program's own sizes.
    std::int32_t buildApartFrom = 0;
    // Runs before every read of an input file, so that a test can change
    // the file between two reads, as another program could.
    std::function<void()> beforeEachRead;
    // Runs on each worker of a team as the last thing it does, so that a
    // test can tell that it has ended; the system may still list the
    // thread for a moment after that.
    std::function<void()> workerEnds;
};

// The settings as the program reads them.
const TestSeams& Seams();

// The settings for a test to change.
TestSeams& SeamsForTests();
