#include "core/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// More threads than this rarely pay for lists of a few thousand segs.
constexpr unsigned kMostWorkers = 8;

// The processors this process may run on, which a container or taskset can
// make fewer than the machine has.
unsigned UsableCores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

struct WorkerPool {
    std::mutex lock;
    std::condition_variable jobReady;
    std::condition_variable jobDone;
    const std::function<void()>* job = nullptr;
    unsigned long generation = 0;
    int running = 0;
    bool stopping = false;
    // The first failure of a worker's share of the current job.
    std::exception_ptr workerFailure;
    std::vector<std::thread> threads;

    explicit WorkerPool(unsigned helpers) {
        threads.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i) {
            // A system that refuses another thread leaves the work to
            // those already started, or to the calling thread alone.
            try {
                threads.emplace_back([this] { Serve(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    ~WorkerPool() {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        jobReady.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

    void Serve() {
        unsigned long seen = 0;
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            jobReady.wait(guard, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            const std::function<void()>* current = job;
            guard.unlock();
            // A failure must not end the thread, which would end the
            // process: it is handed to the caller.
            std::exception_ptr failure;
            try {
                (*current)();
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            if (failure && !workerFailure) workerFailure = failure;
            if (--running == 0) jobDone.notify_one();
        }
    }

    void Run(const std::function<void()>& work) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            job = &work;
            running = static_cast<int>(threads.size());
            workerFailure = nullptr;
            ++generation;
        }
        jobReady.notify_all();
        // The workers use what the job refers to, so they are waited for
        // even if the caller's share of the work fails. The caller's own
        // failure is passed on first, then a worker's.
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> guard(lock);
        jobDone.wait(guard, [&] { return running == 0; });
        if (!failure) failure = std::exchange(workerFailure, nullptr);
        guard.unlock();
        if (failure) std::rethrow_exception(failure);
    }
};

// Started once, at the first use, and never stopped by the program: the
// workers sleep between jobs, and at exit the process simply ends with
// them, where joining them would cost a good part of a short run. Only the
// tests' UseWorkersForTests stops a pool, to start another.
std::optional<WorkerPool>& PoolSlot() {
    static auto* pool =
        new std::optional<WorkerPool>{std::in_place, std::min(UsableCores(), kMostWorkers) - 1};
    return *pool;
}

WorkerPool& Pool() { return *PoolSlot(); }

}  // namespace

int WorkerCount() { return static_cast<int>(Pool().threads.size()) + 1; }

void RunOnAllWorkers(const std::function<void()>& job) { Pool().Run(job); }

void UseWorkersForTests(int count) {
    std::optional<WorkerPool>& pool = PoolSlot();
    pool.reset();
    pool.emplace(static_cast<unsigned>(std::max(count, 1) - 1));
}
