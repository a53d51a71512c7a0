/*
 * Runs posted tasks and timers one at a time for the thread that drives the loop, on either the
 * real monotonic clock or a virtual one. async() appends to ready_, asyncAfter() puts a timer on a
 * heap, and a due timer moves to the end of ready_ before it runs, so both kinds leave through
 * runOneReady(). One mutex guards the queue, the heap, the clock and the counters; it is released
 * while a task runs, so a task may post, cancel or stop. runFor(), runUntil() and run() differ in
 * when they end and how they wait.
 */
#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace pf {

namespace {

// A default id stands for no thread, so isMainThread() is false everywhere until main() has been
// called once.
std::atomic<std::thread::id> gMainThread{};

// Min-heap order on (due, seq): the earliest timer first, and of timers due
// at the same moment the one posted first.
struct LaterTimer {
    template <class T>
    bool operator()(const T& a, const T& b) const {
        // The standard heap functions keep the largest element in front, so the later timer must
        // compare as larger. With due 2 for both, seq 3 comes out before seq 5.
        if (a.due != b.due) return a.due > b.due;
        return a.seq > b.seq;
    }
};

using RealClock = std::chrono::steady_clock;

constexpr auto kDonePollInterval = std::chrono::milliseconds(5);

}  // namespace

namespace detail {

void backgroundWorkBegan() {
    auto& loop = RunLoop::main();
    std::lock_guard lock(loop.mutex_);
    ++loop.backgroundWork_;
}

void backgroundWorkEnded() {
    auto& loop = RunLoop::main();
    {
        std::lock_guard lock(loop.mutex_);
        --loop.backgroundWork_;
    }
    loop.cv_.notify_all();
}

}  // namespace detail

RunLoop::RunLoop() : start_(RealClock::now()) {}

RunLoop& RunLoop::main() {
    // Leaked on purpose: pool threads may still post while static objects
    // are destroyed at exit.
    static RunLoop* loop = [] {
        gMainThread.store(std::this_thread::get_id());
        return new RunLoop();
    }();
    return *loop;
}

bool RunLoop::isMainThread() {
    auto id = gMainThread.load();
    return id != std::thread::id() && id == std::this_thread::get_id();
}

double RunLoop::realNow() const {
    return std::chrono::duration<double>(RealClock::now() - start_).count();
}

// The mutex must be held: virtual_ and virtualNow_ can change under another thread, and now()
// would lock the non-recursive mutex a second time.
double RunLoop::nowLocked() const { return virtual_ ? virtualNow_ : realNow(); }

double RunLoop::now() const {
    std::lock_guard lock(mutex_);
    return nowLocked();
}

void RunLoop::async(Task task) {
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(task));
    }
    cv_.notify_all();
}

std::uint64_t RunLoop::asyncAfter(double seconds, Task task) {
    if (!task) return 0;
    std::uint64_t id;
    {
        std::lock_guard lock(mutex_);
        if (!(seconds > 0)) seconds = 0;  // negative and NaN delays mean "now"
        std::uint64_t seq = nextSeq_++;
        id = seq + 1;
        timers_.push_back(Timer{nowLocked() + seconds, seq, id, std::move(task)});
        std::push_heap(timers_.begin(), timers_.end(), LaterTimer{});
    }
    cv_.notify_all();
    return id;
}

// Reaches only timers still on the heap. Once fireDueTimers() has moved the task to ready_, its id
// is gone and the task runs.
void RunLoop::cancel(std::uint64_t id) {
    Task dropped;  // destroyed outside the lock: its captures may post
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
        if (it == timers_.end()) return;
        dropped = std::move(it->task);
        timers_.erase(it);
        std::make_heap(timers_.begin(), timers_.end(), LaterTimer{});
    }
}

void RunLoop::rebaseTimers(double from, double to) {
    // With from 100 and to 0, a timer due at 103 becomes due at 3 and still has 3 seconds to go.
    // Every timer shifts alike, so the heap is not rebuilt.
    for (auto& t : timers_) t.due = t.due - from + to;
}

void RunLoop::setVirtualTime(bool on) {
    {
        std::lock_guard lock(mutex_);
        if (on == virtual_) return;
        // Read before virtual_ changes, since nowLocked() picks its clock by that flag.
        double from = nowLocked();
        if (on) {
            virtual_ = true;
            rebaseTimers(from, virtualNow_);
        } else {
            virtual_ = false;
            rebaseTimers(from, realNow());
        }
    }
    cv_.notify_all();  // a waiting loop re-reads its clock
}

bool RunLoop::isVirtualTime() const {
    std::lock_guard lock(mutex_);
    return virtual_;
}

// Moves due tasks behind those already ready, in (due, seq) order, and runs none of them. The
// caller holds the lock.
bool RunLoop::fireDueTimers(std::unique_lock<std::mutex>& lock, double now) {
    bool any = false;
    while (!timers_.empty() && timers_.front().due <= now) {
        std::pop_heap(timers_.begin(), timers_.end(), LaterTimer{});
        ready_.push_back(std::move(timers_.back().task));
        timers_.pop_back();
        any = true;
    }
    return any;
}

bool RunLoop::runOneReady(std::unique_lock<std::mutex>& lock) {
    fireDueTimers(lock, nowLocked());
    if (ready_.empty()) return false;
    Task task = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    // Takes the lock again on the way out even when the task throws, since callers go on using the
    // locked state.
    struct Relock {
        std::unique_lock<std::mutex>& l;
        ~Relock() { l.lock(); }
    } relock{lock};
    task();
    task = nullptr;  // captures die before the lock is taken again
    return true;
}

// Only moves the clock; the timer itself fires in the next runOneReady(). A timer beyond limit
// leaves the clock alone, and an overdue one does not turn it back.
bool RunLoop::advanceToNextTimer(std::unique_lock<std::mutex>& lock, double limit) {
    if (timers_.empty()) return false;
    double due = timers_.front().due;
    if (due > limit) return false;
    if (due > virtualNow_) virtualNow_ = due;
    return true;
}

int RunLoop::backgroundWorkInFlight() const {
    std::lock_guard lock(mutex_);
    return backgroundWork_;
}

std::size_t RunLoop::runUntilIdle() {
    std::unique_lock lock(mutex_);
    std::size_t count = 0;
    while (runOneReady(lock)) ++count;
    return count;
}

void RunLoop::runFor(double seconds) {
    std::unique_lock lock(mutex_);
    if (!(seconds > 0)) seconds = 0;
    if (virtual_) {
        // From 10, runFor(5) with timers at 12 and 14 stops the clock at 12, 14 and then 15. The
        // target is fixed up front, so a timer posted by a task on the way also fires if it is due
        // by 15.
        double target = virtualNow_ + seconds;
        while (true) {
            while (runOneReady(lock)) {
            }
            if (!virtual_) break;  // a task switched clocks: stop here
            if (!advanceToNextTimer(lock, target)) break;
        }
        if (virtual_ && virtualNow_ < target) virtualNow_ = target;
        while (runOneReady(lock)) {
        }
        return;
    }
    auto deadline = RealClock::now() + std::chrono::duration_cast<RealClock::duration>(
                                           std::chrono::duration<double>(seconds));
    while (true) {
        while (runOneReady(lock)) {
        }
        auto nowReal = RealClock::now();
        if (nowReal >= deadline || virtual_) break;
        auto wakeAt = deadline;
        if (!timers_.empty()) {
            auto dueAt = start_ + std::chrono::duration_cast<RealClock::duration>(
                                      std::chrono::duration<double>(timers_.front().due));
            wakeAt = std::min(wakeAt, dueAt);
        }
        auto seq = nextSeq_;  // a timer added meanwhile may be due sooner
        cv_.wait_until(lock, wakeAt, [&] { return !ready_.empty() || nextSeq_ != seq || virtual_; });
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    auto deadline = RealClock::now() + std::chrono::duration_cast<RealClock::duration>(
                                           std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    std::unique_lock lock(mutex_);
    while (true) {
        // done is called without the lock, so it may call the loop's own methods.
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) return true;
        // Ready work goes ahead of the deadline check, so a timeout of 0 still drains what is
        // queued.
        if (runOneReady(lock)) continue;
        if (RealClock::now() >= deadline) break;
        if (virtual_ && backgroundWork_ == 0 &&
            advanceToNextTimer(lock, std::numeric_limits<double>::infinity()))
            continue;
        // Wait for work from other threads (or, in real time, the next timer).
        auto wakeAt = deadline;
        if (!virtual_ && !timers_.empty()) {
            auto dueAt = start_ + std::chrono::duration_cast<RealClock::duration>(
                                      std::chrono::duration<double>(timers_.front().due));
            wakeAt = std::min(wakeAt, dueAt);
        }
        // `done` may turn true from another thread without anything posted
        // here, so it is looked at again at least every kDonePollInterval.
        wakeAt = std::min(wakeAt, RealClock::now() + kDonePollInterval);
        // A change in the count must end the wait: when the last job finishes, virtual time may
        // jump to the next timer.
        int busy = backgroundWork_;
        auto seq = nextSeq_;
        cv_.wait_until(lock, wakeAt,
                       [&] { return !ready_.empty() || backgroundWork_ != busy || nextSeq_ != seq; });
    }
    lock.unlock();
    return done();
}

void RunLoop::run() {
    std::unique_lock lock(mutex_);
    // stop() is noticed between tasks; what is still queued stays for a later run().
    while (!stopped_) {
        if (runOneReady(lock)) continue;
        if (virtual_) {
            if (backgroundWork_ == 0 && advanceToNextTimer(lock, std::numeric_limits<double>::infinity())) continue;
            int busy = backgroundWork_;
            cv_.wait(lock, [&] { return stopped_ || !ready_.empty() || backgroundWork_ != busy || !virtual_; });
            continue;
        }
        if (timers_.empty()) {
            cv_.wait(lock, [&] { return stopped_ || !ready_.empty() || !timers_.empty() || virtual_; });
        } else {
            auto dueAt = start_ + std::chrono::duration_cast<RealClock::duration>(
                                      std::chrono::duration<double>(timers_.front().due));
            auto seq = nextSeq_;
            cv_.wait_until(lock, dueAt, [&] {
                return stopped_ || !ready_.empty() || timers_.empty() || nextSeq_ != seq || virtual_;
            });
        }
    }
    // Cleared on the way out rather than on entry, so that a stop() made before run() still counts
    // and the next run() starts afresh.
    stopped_ = false;
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    cv_.notify_all();
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + timers_.size();
}

}  // namespace pf
