// A small pool of threads that work beside the calling thread: on the
// shares of one job (the rating of a large seg list) and on side jobs (a
// subtree built apart). The threads are started at the first use and end
// with EndWorkers; the next use starts them again.
#pragma once

#include <exception>
#include <functional>
#include <memory>

// How many threads a job may run on, the caller included; at least 1.
// Starts the pool's threads when they are not running.
int WorkerCount();

// Starts the pool's threads when they are not running.
void StartWorkers();

// Whether a thread of the pool waits for work: work offered now would be
// begun at once. False when the pool's threads are not running.
bool AnyWorkerIdle();

// Runs `job` on the calling thread and once on each worker that is free to
// begin it before the calling thread's own share is done; returns when
// every share begun has finished. A failure of any share is passed on on
// the calling thread once every share begun is done: the calling thread's
// own failure if it has one, otherwise the first of the workers'.
void RunOnAllWorkers(const std::function<void()>& job);

struct PoolState;
struct PoolWork;

// Work offered to the pool's free workers while the calling thread goes on
// with its own. No worker may have begun it by the time it is needed: then
// the caller takes it back and does the work itself.
class SideJob {
  public:
    explicit SideJob(std::function<void()> work);
    SideJob(const SideJob&) = delete;
    SideJob& operator=(const SideJob&) = delete;
    // Takes the job back, or waits for the worker that runs it, without
    // passing its failure on: for a caller that leaves by a failure of its
    // own.
    ~SideJob();

    // True once a worker has run the job, its failure passed on here;
    // false when no worker had begun it: it is taken back, not run. While
    // the job runs, the calling thread helps with other work offered.
    bool Finish();

  private:
    std::shared_ptr<PoolState> pool_;
    std::unique_ptr<PoolWork> work_;
    bool finished_ = false;
};

// Ends the workers once they are idle; a process whose workers have ended
// leaves no thread behind for its exit to stop. Not while work is offered.
void EndWorkers();

// For the tests: every pool from now on has `count` threads, the caller
// included, whatever the processors, so that thread counts can be compared
// on any machine. Ends the current workers. The program itself never calls
// it; not while work is offered.
void UseWorkersForTests(int count);
