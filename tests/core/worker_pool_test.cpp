// The worker team: the threads a job runs on, a system that refuses
// threads or their placing, failures in the calling thread's share or a
// worker's, side jobs (run by a worker, taken back, helped along, failing),
// and threads that have ended with their team.
#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/test_seams.h"

namespace {

using std::chrono::milliseconds;

// Waits until `count` threads have arrived, for a few seconds at most: a
// job whose shares meet there has been begun by that many threads.
class Meeting {
  public:
    explicit Meeting(int count) : count_(count) {}
    void Arrive() {
        std::unique_lock<std::mutex> guard(lock_);
        ++arrived_;
        all_.notify_all();
        all_.wait_for(guard, std::chrono::seconds(5), [&] { return arrived_ >= count_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable all_;
    int count_;
    int arrived_ = 0;
};

// The threads a job ran on, each counted once, when `count` idle threads
// meet in it.
std::set<std::thread::id> ThreadsOfOneJob(WorkerTeam& team, int count) {
    std::mutex lock;
    std::set<std::thread::id> seen;
    Meeting meeting(count);
    team.RunOnAll([&] {
        meeting.Arrive();
        const std::lock_guard<std::mutex> guard(lock);
        seen.insert(std::this_thread::get_id());
    });
    return seen;
}

TEST(WorkerPool, RunsAJobOnceOnEachOfTheThreadsAskedFor) {
    for (const int count : {1, 2, 3, 8}) {
        WorkerTeam team(count);
        EXPECT_EQ(team.Count(), count);
        const std::set<std::thread::id> threads = ThreadsOfOneJob(team, count);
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
    void TearDown() override { SetDefaultStackSize(savedStackSize_); }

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
    WorkerTeam team(4);
    EXPECT_EQ(team.Count(), 1);
    const std::set<std::thread::id> threads = ThreadsOfOneJob(team, 1);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    bool ran = false;
    SideJob job(team, [&] { ran = true; });
    EXPECT_FALSE(job.Finish()) << "no thread can take it";
    EXPECT_FALSE(ran);
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVANE_CLANG_TSAN 1
#endif
#endif

#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
constexpr std::uint32_t kThisArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t kThisArch = AUDIT_ARCH_AARCH64;
#endif

// Makes every sched_setaffinity of this process fail with EPERM, as some
// sandboxes' seccomp filters do; a thread then cannot be started on a
// processor of the caller's choosing. Calls made for another architecture
// (an emulator's own) are left alone.
bool ForbidPlacingThreads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kThisArch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sched_setaffinity, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Workers are born on a processor of their own; where the system forbids
// placing a thread, they are started wherever it puts them. In a child
// process, whose filter the test's own process keeps clear of.
TEST(WorkerPool, StartsItsWorkersWhereThreadsCannotBePlaced) {
#if defined(__SANITIZE_THREAD__) || defined(KORVANE_CLANG_TSAN)
    GTEST_SKIP() << "ThreadSanitizer stops a child that starts threads after a fork";
#endif
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (!ForbidPlacingThreads()) _exit(2);
        WorkerTeam team(2);
        _exit(team.Count() == 2 && ThreadsOfOneJob(team, 2).size() == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no seccomp filter can be set here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no worker started";
}
#endif

TEST(WorkerPool, AFailingShareIsPassedOnOnlyOnceTheWorkersAreDone) {
    WorkerTeam team(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> finished{0};
    Meeting meeting(4);
    const auto job = [&] {
        meeting.Arrive();
        if (std::this_thread::get_id() == caller)
            throw std::runtime_error("the caller's share failed");
        std::this_thread::sleep_for(milliseconds(50));
        ++finished;
    };
    EXPECT_THROW(team.RunOnAll(job), std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(ThreadsOfOneJob(team, 4).size(), 4u) << "the team serves the next job";
}

// A worker's failure reaches the caller as the caller's own would, once
// every share is done; the caller's own comes first.
TEST(WorkerPool, AFailingWorkerIsPassedOnToTheCallerOnceAllAreDone) {
    WorkerTeam team(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> finished{0};
    Meeting all(4);
    const auto workersFail = [&] {
        all.Arrive();
        std::this_thread::sleep_for(milliseconds(20));
        ++finished;
        if (std::this_thread::get_id() != caller) throw std::length_error("a worker's share");
    };
    EXPECT_THROW(team.RunOnAll(workersFail), std::length_error);
    EXPECT_EQ(finished.load(), 4);
    Meeting again(4);
    const auto allFail = [&] {
        again.Arrive();
        if (std::this_thread::get_id() == caller) throw std::domain_error("the caller's share");
        throw std::length_error("a worker's share");
    };
    EXPECT_THROW(team.RunOnAll(allFail), std::domain_error);
    EXPECT_EQ(ThreadsOfOneJob(team, 4).size(), 4u) << "the team serves the next job";
    EXPECT_NO_THROW(team.RunOnAll([] {})) << "no failure is left over for the next job";
}

// Waits until `flag` is set, for a few seconds at most; whether it was.
bool WaitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    return flag.load();
}

TEST(SideJob, RunsOnAWorkerAndPassesItsFailureOn) {
    WorkerTeam team(2);
    std::atomic<bool> begun{false};
    std::thread::id ranOn;
    SideJob job(team, [&] {
        begun = true;
        ranOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(WaitFor(begun));
    EXPECT_TRUE(job.Finish());
    EXPECT_NE(ranOn, std::this_thread::get_id());

    std::atomic<bool> failing{false};
    SideJob failure(team, [&] {
        failing = true;
        throw std::length_error("the side job's");
    });
    ASSERT_TRUE(WaitFor(failing));
    EXPECT_THROW(failure.Finish(), std::length_error);
}

// With the only worker busy, a job offered is taken back when it is
// needed, and never run.
TEST(SideJob, NoWorkerHasBegunIsTakenBack) {
    WorkerTeam team(2);
    std::atomic<bool> busy{false}, release{false};
    SideJob holding(team, [&] {
        busy = true;
        WaitFor(release);
    });
    ASSERT_TRUE(WaitFor(busy));
    bool ran = false;
    {
        SideJob waiting(team, [&] { ran = true; });
        EXPECT_FALSE(waiting.Finish());
    }
    EXPECT_FALSE(ran);
    release = true;
    EXPECT_TRUE(holding.Finish());
}

// The caller of Finish runs work offered meanwhile: here the very work the
// job it waits for waits for.
TEST(SideJob, TheCallerHelpsWhileItWaits) {
    WorkerTeam team(2);
    std::atomic<bool> begun{false}, helped{false};
    std::thread::id helper;
    SideJob waitsForHelp(team, [&] {
        begun = true;
        WaitFor(helped);
    });
    ASSERT_TRUE(WaitFor(begun));
    SideJob help(team, [&] {
        helper = std::this_thread::get_id();
        helped = true;
    });
    EXPECT_TRUE(waitsForHelp.Finish());
    EXPECT_TRUE(helped.load());
    EXPECT_EQ(helper, std::this_thread::get_id());
    EXPECT_TRUE(help.Finish()) << "begun, by the caller itself";
}

// A caller that leaves without Finish, as by a failure of its own, waits
// for the worker: what the job uses lives until it is done.
TEST(SideJob, LeftUnfinishedIsWaitedFor) {
    WorkerTeam team(2);
    std::atomic<bool> begun{false}, done{false};
    {
        SideJob job(team, [&] {
            begun = true;
            std::this_thread::sleep_for(milliseconds(30));
            done = true;
        });
        ASSERT_TRUE(WaitFor(begun));
    }
    EXPECT_TRUE(done.load());
}

// A team's workers have ended, not merely been told to, once it is gone,
// even straight after they were started; a team of one starts no thread.
TEST(WorkerTeam, HasEveryWorkerEndedOnceItIsDestroyed) {
    std::atomic<int> ended{0};
    SeamsForTests().workerEnds = [&] { ++ended; };
    int started = 0;
    for (int round = 0; round < 50; ++round) {
        {
            const WorkerTeam team(round % 2 == 0 ? 3 : 1);
            started += team.Count() - 1;
        }
        ASSERT_EQ(ended.load(), started) << "round " << round;
    }
    SeamsForTests().workerEnds = {};
    EXPECT_EQ(started, 50);
}

// The tests' number of threads is the size of a team of as many as pay;
// a team of a given size keeps its own.
TEST(WorkerTeam, OfAsManyAsPayTakesTheTestsNumber) {
    SeamsForTests().threads = 3;
    EXPECT_EQ(WorkerTeam(kThreadsThatPay).Count(), 3);
    EXPECT_EQ(WorkerTeam(2).Count(), 2);
    SeamsForTests().threads = 0;
    EXPECT_GE(WorkerTeam(kThreadsThatPay).Count(), 1);
}

// Two teams at once share no thread: one ending leaves the other's work
// running, and its workers serving.
TEST(WorkerTeam, TwoTeamsShareNothing) {
    WorkerTeam team(2);
    std::atomic<bool> begun{false}, release{false};
    std::thread::id first;
    SideJob holding(team, [&] {
        first = std::this_thread::get_id();
        begun = true;
        WaitFor(release);
    });
    ASSERT_TRUE(WaitFor(begun));
    std::thread::id second;
    {
        WorkerTeam other(2);
        std::atomic<bool> otherBegun{false};
        SideJob job(other, [&] {
            second = std::this_thread::get_id();
            otherBegun = true;
        });
        ASSERT_TRUE(WaitFor(otherBegun));
        EXPECT_TRUE(job.Finish());
    }
    EXPECT_NE(first, second);
    release = true;
    EXPECT_TRUE(holding.Finish()) << "the first team's work outlives the other team";
    EXPECT_EQ(ThreadsOfOneJob(team, 2).size(), 2u);
}

}  // namespace
