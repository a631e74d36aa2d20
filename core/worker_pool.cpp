#include "core/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/test_seams.h"

namespace {

// The threads a pool has, the caller included, on a machine with enough
// processors. With each worker born on a processor of its own, a third
// thread took no more time off freedoom2's levels than the second and cost
// a tenth more processor time (HACKING.md, "Thread rules").
constexpr unsigned kMostThreads = 2;

// The processors this process may run on, which a container or taskset can
// make fewer than the machine has; none when the system does not say.
std::optional<cpu_set_t> UsableSet() {
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) != 0) return std::nullopt;
    return usable;
}

unsigned UsableCores(const std::optional<cpu_set_t>& usable) {
    if (usable) return static_cast<unsigned>(std::max(1, CPU_COUNT(&*usable)));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

struct PoolWork {
    enum class State { kOffered, kRunning, kDone, kTakenBack };

    std::function<void()> run;
    State state = State::kOffered;
    std::exception_ptr failure;
};

// What the threads of one team share; it lives until they have ended.
struct PoolState {
    std::mutex lock;
    // Work offered, or work done: for the threads that wait for work they
    // offered.
    std::condition_variable changed;
    // Work offered, or the team ending: for the workers without work. Work
    // done does not wake them, nor does one offer wake more than one: each
    // wakeup of a thread that finds nothing to do costs processor time,
    // and on a virtual machine a good deal of it.
    std::condition_variable offeredWork;
    std::deque<PoolWork*> offered;
    bool ending = false;
    // Threads waiting for work: a hint, read without the lock.
    std::atomic<int> idle{0};
    std::atomic<bool> sideJobsAbandoned{false};

    void Serve() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            WaitIdle(guard, offeredWork, [&] { return ending || !offered.empty(); });
            if (offered.empty()) return;
            RunFirstOffered(guard);
        }
    }

    template <typename Done>
    void WaitIdle(std::unique_lock<std::mutex>& guard, std::condition_variable& told, Done done) {
        if (done()) return;
        idle.fetch_add(1, std::memory_order_relaxed);
        told.wait(guard, done);
        idle.fetch_sub(1, std::memory_order_relaxed);
    }

    // Runs the first work offered, with `guard` released meanwhile. A
    // failure must not end the thread, which would end the process: it is
    // kept for the work's owner.
    void RunFirstOffered(std::unique_lock<std::mutex>& guard) {
        PoolWork* work = offered.front();
        offered.pop_front();
        work->state = PoolWork::State::kRunning;
        guard.unlock();
        std::exception_ptr failure;
        try {
            work->run();
        } catch (...) {
            failure = std::current_exception();
        }
        guard.lock();
        work->failure = failure;
        work->state = PoolWork::State::kDone;
        changed.notify_all();
    }

    // Shares of a job waiting for it go before side jobs, which can wait.
    void Offer(PoolWork& work, bool first) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (first) {
                offered.push_front(&work);
            } else {
                offered.push_back(&work);
            }
        }
        offeredWork.notify_one();
        changed.notify_all();
    }

    // Takes `work` back when no thread has begun it (false); otherwise
    // waits until it is done (true), running other work offered meanwhile
    // when `help` is set.
    bool TakeBackOrWait(PoolWork& work, bool help) {
        std::unique_lock<std::mutex> guard(lock);
        if (work.state == PoolWork::State::kOffered) {
            offered.erase(std::find(offered.begin(), offered.end(), &work));
            work.state = PoolWork::State::kTakenBack;
            return false;
        }
        const auto done = [&] { return work.state == PoolWork::State::kDone; };
        if (!help) {
            changed.wait(guard, done);
            return true;
        }
        while (!done()) {
            if (offered.empty()) {
                WaitIdle(guard, changed, [&] { return done() || !offered.empty(); });
            } else {
                RunFirstOffered(guard);
            }
        }
        return true;
    }
};

namespace {

// What a new worker needs: its pool, and the processors it may use once it
// has left its birth place (none known: it was born anywhere).
struct WorkerStart {
    PoolState* pool;
    std::optional<cpu_set_t> usable;
};

void* RunWorker(void* argument) {
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
    if (start->usable) sched_setaffinity(0, sizeof *start->usable, &*start->usable);
    start->pool->Serve();
    if (Seams().workerEnds) Seams().workerEnds();
    return nullptr;
}

// The first processor of `usable` after `core`, round the set.
int NextUsable(const cpu_set_t& usable, int core) {
    for (int step = 1; step <= CPU_SETSIZE; ++step) {
        const int next = (core + step) % CPU_SETSIZE;
        if (CPU_ISSET(next, &usable)) return next;
    }
    return core;
}

// Starts a worker born on `birthCore`, which lets go of it as soon as it
// runs; none when the system refuses a thread. Some schedulers (those of
// virtual machines that pack work onto few processors) place a new thread
// on the processor of the thread that starts it, busy with the tree, where
// it waited up to 3 ms, as long as a whole level's tree takes.
std::optional<pthread_t> StartWorker(PoolState& pool, const std::optional<cpu_set_t>& usable,
                                     int birthCore) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return std::nullopt;
    if (usable) {
        cpu_set_t birth;
        CPU_ZERO(&birth);
        CPU_SET(birthCore, &birth);
        pthread_attr_setaffinity_np(&attributes, sizeof birth, &birth);
    }
    auto start = std::make_unique<WorkerStart>(WorkerStart{&pool, usable});
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, RunWorker, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return std::nullopt;
    start.release();
    return thread;
}

}  // namespace

WorkerTeam::WorkerTeam(int threads) : state_(std::make_unique<PoolState>()) {
    if (threads == 1) return;
    const std::optional<cpu_set_t> usable = UsableSet();
    if (threads == kThreadsThatPay) {
        threads = Seams().threads != 0
                      ? Seams().threads
                      : static_cast<int>(std::min(UsableCores(usable), kMostThreads));
    }
    int birthCore = std::max(0, sched_getcpu());
    for (int i = 1; i < threads; ++i) {
        if (usable) birthCore = NextUsable(*usable, birthCore);
        // A thread refused its birth place (by a sandbox that forbids
        // placing threads, or a processor taken away since) is started
        // wherever the system puts it; a system that refuses another thread
        // leaves the work to those already started, or to the calling
        // thread alone.
        std::optional<pthread_t> worker = StartWorker(*state_, usable, birthCore);
        if (!worker && usable) worker = StartWorker(*state_, std::nullopt, birthCore);
        if (!worker) break;
        workers_.push_back(*worker);
    }
}

WorkerTeam::~WorkerTeam() {
    {
        const std::lock_guard<std::mutex> guard(state_->lock);
        state_->ending = true;
    }
    state_->offeredWork.notify_all();
    for (const pthread_t worker : workers_) pthread_join(worker, nullptr);
}

int WorkerTeam::Count() const { return static_cast<int>(workers_.size()) + 1; }

bool WorkerTeam::AnyIdle() const { return state_->idle.load(std::memory_order_relaxed) > 0; }

void WorkerTeam::AbandonSideJobs() {
    state_->sideJobsAbandoned.store(true, std::memory_order_relaxed);
}

bool WorkerTeam::SideJobsAbandoned() const {
    return state_->sideJobsAbandoned.load(std::memory_order_relaxed);
}

void WorkerTeam::RunOnAll(const std::function<void()>& job) {
    std::vector<PoolWork> shares(workers_.size());
    for (PoolWork& share : shares) {
        share.run = [&job] { job(); };
        state_->Offer(share, true);
    }
    std::exception_ptr failure;
    try {
        job();
    } catch (...) {
        failure = std::current_exception();
    }
    // The shares use what the job refers to: each one begun is waited for,
    // even when the caller's own share has failed.
    for (PoolWork& share : shares) {
        if (state_->TakeBackOrWait(share, false) && !failure) failure = share.failure;
    }
    if (failure) std::rethrow_exception(failure);
}

SideJob::SideJob(WorkerTeam& team, std::function<void()> work)
    : pool_(*team.state_), work_(std::make_unique<PoolWork>()) {
    work_->run = std::move(work);
    pool_.Offer(*work_, false);
}

SideJob::~SideJob() {
    if (!finished_) pool_.TakeBackOrWait(*work_, false);
}

bool SideJob::Finish() {
    finished_ = true;
    if (!pool_.TakeBackOrWait(*work_, true)) return false;
    if (work_->failure) std::rethrow_exception(work_->failure);
    return true;
}
