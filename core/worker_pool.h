// A small pool of threads that run one job at a time together with the
// calling thread. The node builder uses it to rate partition candidates of
// large seg lists side by side; the threads live for the whole run.
#pragma once

#include <functional>

// How many threads RunOnAllWorkers uses, the caller included; at least 1.
int WorkerCount();

// Runs `job` once on every worker thread and once on the calling thread,
// and returns when all of them have finished. A failure of any share is
// passed on on the calling thread once every share is done: the calling
// thread's own failure if it has one, otherwise the first of the workers'.
void RunOnAllWorkers(const std::function<void()>& job);

// For the tests: stops the pool's threads and starts `count` - 1 new ones,
// whatever the processors, so that thread counts can be compared on any
// machine. The program itself never calls it; not while a job runs.
void UseWorkersForTests(int count);
