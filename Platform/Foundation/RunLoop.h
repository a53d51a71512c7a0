#pragma once
// The main run loop and its clock.
//
// All UI, notifications and completions happen on the main thread, which
// drains the main run loop. The thread that first calls RunLoop::main()
// becomes the main thread. Work posted from any thread with async() runs on
// the main thread the next time the loop is drained.
//
// Time is read from the loop's clock. By default it is the real monotonic
// clock; tests switch to virtual time, in which nothing waits: runFor(s)
// advances the clock by s and fires the timers due on the way, in order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pf {

using Task = std::function<void()>;

namespace detail {
// Background queues report work they have taken on and finished, so that a
// loop in virtual time waits for that work (which may post to the main loop)
// before it jumps the clock to the next timer.
void backgroundWorkBegan();
void backgroundWorkEnded();
}  // namespace detail

class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    // Queue work for the main thread (thread-safe).
    void async(Task task);
    // Run work on the main thread once `seconds` have passed on the loop's
    // clock. Work due at the same moment runs in the order it was posted.
    // Returns an id that cancel() accepts.
    std::uint64_t asyncAfter(double seconds, Task task);
    void cancel(std::uint64_t id);

    // Seconds on the loop's clock (virtual or monotonic real time).
    double now() const;

    // Virtual time: on switches the clock to a virtual one starting at 0 (or
    // where it stands). Off returns to real time.
    void setVirtualTime(bool on);
    bool isVirtualTime() const;
    // Jobs of global, serial and operation queues taken on and not finished.
    int backgroundWorkInFlight() const;

    // Run everything that is ready now, including work that ready work posts,
    // without advancing the clock. Returns the number of tasks run.
    std::size_t runUntilIdle();
    // Run for `seconds` of loop time: in virtual time the clock jumps from one
    // due timer to the next; in real time the call waits for work.
    void runFor(double seconds);
    // Run until `done` is true or `timeoutSeconds` of real time have passed
    // (work from other threads is waited for, and `done` is looked at again
    // every few milliseconds). In virtual time the clock jumps to the next
    // timer only once nothing is ready and no work of a global, serial or
    // operation queue is in flight, since that work may still post here.
    // Returns done().
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10.0);
    // Drive the loop until stop() is called (the app host's main loop). A
    // stop() from another thread that comes before run() is not lost: that
    // run() returns at once.
    void run();
    void stop();

    std::size_t pendingCount() const;  // ready tasks plus timers

private:
    friend void detail::backgroundWorkBegan();
    friend void detail::backgroundWorkEnded();
    RunLoop();
    struct Timer {
        double due;
        std::uint64_t seq;
        std::uint64_t id;
        Task task;
    };
    bool runOneReady(std::unique_lock<std::mutex>& lock);
    bool fireDueTimers(std::unique_lock<std::mutex>& lock, double now);
    double nowLocked() const;
    double realNow() const;
    // Moves the clock to `t`, keeping every timer's remaining delay.
    void rebaseTimers(double from, double to);
    // Virtual time: jumps to the earliest timer when nothing is ready and no
    // background work is in flight; false when there is no timer.
    bool advanceToNextTimer(std::unique_lock<std::mutex>& lock, double limit);

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> ready_;
    std::vector<Timer> timers_;  // heap ordered by (due, seq)
    std::uint64_t nextSeq_ = 0;
    int backgroundWork_ = 0;  // guarded by mutex_
    bool virtual_ = false;
    double virtualNow_ = 0;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace pf
