// A small pool of threads that run one job at a time together with the
// calling thread. The node builder uses it to rate partition candidates of
// large seg lists side by side; the threads live for the whole run.
#pragma once

#include <functional>

// How many threads RunOnAllWorkers uses, the caller included; at least 1.
int WorkerCount();

// Runs `job` once on every worker thread and once on the calling thread,
// and returns when all of them have finished. `job` must not throw on a
// worker; a failure on the calling thread is passed on once the workers
// are done.
void RunOnAllWorkers(const std::function<void()>& job);

// For the tests: stops the pool's threads and starts `count` - 1 new ones,
// whatever the processors, so that thread counts can be compared on any
// machine. The program itself never calls it; not while a job runs.
void UseWorkersForTests(int count);
