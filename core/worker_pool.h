// A team of threads that work beside the thread of one build: on the shares
// of one job (the rating of a large seg list) and on side jobs (a subtree
// built apart). The team is the build's own: its threads are started with
// it and have ended when it is destroyed, so two builds share no thread.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

struct PoolState;
struct PoolWork;

// A team's size that stands for as many threads as pay on the processors
// the process may use (or the tests' choice, core/test_seams.h).
inline constexpr int kThreadsThatPay = 0;

class WorkerTeam {
  public:
    // A team of `threads` threads, the calling one included: the others are
    // started now, fewer when the system refuses one.
    explicit WorkerTeam(int threads);
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;
    // Ends the workers and waits until every one has ended. Not while work
    // is offered.
    ~WorkerTeam();

    // How many threads a job may run on, the caller included; at least 1.
    int Count() const;

    // Whether a worker waits for work: work offered now would be begun at
    // once.
    bool AnyIdle() const;

    // Runs `job` on the calling thread and once on each worker that is free
    // to begin it before the calling thread's own share is done; returns
    // when every share begun has finished. A failure of any share is passed
    // on on the calling thread once every share begun is done: the calling
    // thread's own failure if it has one, otherwise the first of the
    // workers'.
    void RunOnAll(const std::function<void()>& job);

    // From now on no side job is worth its work: no more are offered, and
    // those running give up at their next look (SideJobsAbandoned). For an
    // owner that knows their results would be thrown away.
    void AbandonSideJobs();
    bool SideJobsAbandoned() const;

  private:
    friend class SideJob;

    std::unique_ptr<PoolState> state_;
    std::vector<pthread_t> workers_;
};

// Work offered to a team's free workers while the calling thread goes on
// with its own. No worker may have begun it by the time it is needed: then
// the caller takes it back and does the work itself.
class SideJob {
  public:
    SideJob(WorkerTeam& team, std::function<void()> work);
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
    PoolState& pool_;
    std::unique_ptr<PoolWork> work_;
    bool finished_ = false;
};
