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

// The threads of one pool share it; it lives until the last of them, and
// its owner, have let it go.
struct PoolState {
    std::mutex lock;
    // Work offered, work done, or the pool ending: for the threads that
    // wait for work they offered.
    std::condition_variable changed;
    // Work offered, or the pool ending: for the workers without work. Work
    // done does not wake them, nor does one offer wake more than one: each
    // wakeup of a thread that finds nothing to do costs processor time,
    // and on a virtual machine a good deal of it.
    std::condition_variable offeredWork;
    std::deque<PoolWork*> offered;
    bool ending = false;
    int threads = 0;  // started, the caller not counted
    // Threads waiting for work: a hint, read without the lock.
    std::atomic<int> idle{0};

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

// Never destroyed: a worker may still be on its way out at exit.
std::mutex& PoolLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<PoolState>& CurrentSlot() {
    static auto* pool = new std::shared_ptr<PoolState>;
    return *pool;
}

// The threads a pool has, the caller included; 0 for as many as pay.
unsigned& ThreadsForTests() {
    static unsigned count = 0;
    return count;
}

// What a new worker needs: its pool, and the processors it may use once it
// has left its birth place (none known: it was born anywhere).
struct WorkerStart {
    std::shared_ptr<PoolState> pool;
    std::optional<cpu_set_t> usable;
};

void* RunWorker(void* argument) {
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(argument));
    if (start->usable) sched_setaffinity(0, sizeof *start->usable, &*start->usable);
    start->pool->Serve();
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
// runs; false when the system refuses a thread. Some schedulers (those of
// virtual machines that pack work onto few processors) place a new thread
// on the processor of the thread that starts it, busy with the tree, where
// it waited up to 3 ms, as long as a whole level's tree takes.
bool StartWorker(const std::shared_ptr<PoolState>& pool, const std::optional<cpu_set_t>& usable,
                 int birthCore) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (usable) {
        cpu_set_t birth;
        CPU_ZERO(&birth);
        CPU_SET(birthCore, &birth);
        pthread_attr_setaffinity_np(&attributes, sizeof birth, &birth);
    }
    auto start = std::make_unique<WorkerStart>(WorkerStart{pool, usable});
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, RunWorker, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started) start.release();
    return started;
}

std::shared_ptr<PoolState> StartPool(unsigned helpers, const std::optional<cpu_set_t>& usable) {
    auto pool = std::make_shared<PoolState>();
    int birthCore = std::max(0, sched_getcpu());
    for (unsigned i = 0; i < helpers; ++i) {
        if (usable) birthCore = NextUsable(*usable, birthCore);
        // A thread refused its birth place (by a sandbox that forbids
        // placing threads, or a processor taken away since) is started
        // wherever the system puts it; a system that refuses
        // another thread leaves the work to those already started, or to
        // the calling thread alone.
        if (!StartWorker(pool, usable, birthCore) &&
            !(usable && StartWorker(pool, std::nullopt, birthCore))) {
            break;
        }
        ++pool->threads;
    }
    return pool;
}

std::shared_ptr<PoolState> CurrentPool() {
    const std::lock_guard<std::mutex> guard(PoolLock());
    std::shared_ptr<PoolState>& pool = CurrentSlot();
    if (!pool) {
        const std::optional<cpu_set_t> usable = UsableSet();
        const unsigned threads = ThreadsForTests() != 0
                                     ? ThreadsForTests()
                                     : std::min(UsableCores(usable), kMostThreads);
        pool = StartPool(threads - 1, usable);
    }
    return pool;
}

}  // namespace

int WorkerCount() { return CurrentPool()->threads + 1; }

void StartWorkers() { CurrentPool(); }

bool AnyWorkerIdle() {
    const std::lock_guard<std::mutex> guard(PoolLock());
    const std::shared_ptr<PoolState>& pool = CurrentSlot();
    return pool && pool->idle.load(std::memory_order_relaxed) > 0;
}

void RunOnAllWorkers(const std::function<void()>& job) {
    const std::shared_ptr<PoolState> pool = CurrentPool();
    std::vector<PoolWork> shares(static_cast<std::size_t>(pool->threads));
    for (PoolWork& share : shares) {
        share.run = [&job] { job(); };
        pool->Offer(share, true);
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
        if (pool->TakeBackOrWait(share, false) && !failure) failure = share.failure;
    }
    if (failure) std::rethrow_exception(failure);
}

SideJob::SideJob(std::function<void()> work)
    : pool_(CurrentPool()), work_(std::make_unique<PoolWork>()) {
    work_->run = std::move(work);
    pool_->Offer(*work_, false);
}

SideJob::~SideJob() {
    if (!finished_) pool_->TakeBackOrWait(*work_, false);
}

bool SideJob::Finish() {
    finished_ = true;
    if (!pool_->TakeBackOrWait(*work_, true)) return false;
    if (work_->failure) std::rethrow_exception(work_->failure);
    return true;
}

void EndWorkers() {
    std::shared_ptr<PoolState> pool;
    {
        const std::lock_guard<std::mutex> guard(PoolLock());
        pool = std::exchange(CurrentSlot(), nullptr);
    }
    if (!pool) return;
    {
        const std::lock_guard<std::mutex> guard(pool->lock);
        pool->ending = true;
    }
    pool->offeredWork.notify_all();
    pool->changed.notify_all();
}

void UseWorkersForTests(int count) {
    EndWorkers();
    const std::lock_guard<std::mutex> guard(PoolLock());
    ThreadsForTests() = static_cast<unsigned>(std::max(count, 1));
}
