// The worker pool: the number of threads a job runs on, a system that
// refuses threads, and a failure in the calling thread's share or a
// worker's.
#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// The threads a job ran on, each counted once.
std::set<std::thread::id> ThreadsOfOneJob() {
    std::mutex lock;
    std::set<std::thread::id> seen;
    RunOnAllWorkers([&] {
        const std::lock_guard<std::mutex> guard(lock);
        seen.insert(std::this_thread::get_id());
    });
    return seen;
}

TEST(WorkerPool, RunsAJobOnceOnEachOfTheThreadsAskedFor) {
    for (const int count : {1, 2, 3, 8}) {
        UseWorkersForTests(count);
        EXPECT_EQ(WorkerCount(), count);
        const std::set<std::thread::id> threads = ThreadsOfOneJob();
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the caller takes a share";
    }
}

// Threads whose stack no address space can hold: the system refuses every
// one, as it does when the process is out of threads or memory.
class RefusedThreads : public testing::Test {
  protected:
    void SetUp() override {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attributes, &savedStackSize_), 0);
        pthread_attr_destroy(&attributes);
        SetDefaultStackSize(std::size_t{1} << 60);
    }
    void TearDown() override {
        SetDefaultStackSize(savedStackSize_);
        UseWorkersForTests(2);
    }

    static void SetDefaultStackSize(std::size_t size) {
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_attr_init(&attributes), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attributes, size), 0);
        ASSERT_EQ(pthread_setattr_default_np(&attributes), 0);
        pthread_attr_destroy(&attributes);
    }

  private:
    std::size_t savedStackSize_ = 0;
};

TEST_F(RefusedThreads, LeaveTheWorkToTheCallingThread) {
    UseWorkersForTests(4);
    EXPECT_EQ(WorkerCount(), 1);
    const std::set<std::thread::id> threads = ThreadsOfOneJob();
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(WorkerPool, AFailingShareIsPassedOnOnlyOnceTheWorkersAreDone) {
    UseWorkersForTests(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> finished{0};
    const auto job = [&] {
        if (std::this_thread::get_id() == caller)
            throw std::runtime_error("the caller's share failed");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++finished;
    };
    EXPECT_THROW(RunOnAllWorkers(job), std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(ThreadsOfOneJob().size(), 4u) << "the pool serves the next job";
}

// A worker's failure reaches the caller as the caller's own would, once
// every share is done; the caller's own comes first.
TEST(WorkerPool, AFailingWorkerIsPassedOnToTheCallerOnceAllAreDone) {
    UseWorkersForTests(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> finished{0};
    const auto workersFail = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
        if (std::this_thread::get_id() != caller) throw std::length_error("a worker's share");
    };
    EXPECT_THROW(RunOnAllWorkers(workersFail), std::length_error);
    EXPECT_EQ(finished.load(), 4);
    const auto allFail = [&] {
        if (std::this_thread::get_id() == caller) throw std::domain_error("the caller's share");
        throw std::length_error("a worker's share");
    };
    EXPECT_THROW(RunOnAllWorkers(allFail), std::domain_error);
    EXPECT_EQ(ThreadsOfOneJob().size(), 4u) << "the pool serves the next job";
    EXPECT_NO_THROW(RunOnAllWorkers([] {})) << "no failure is left over for the next job";
}

}  // namespace
