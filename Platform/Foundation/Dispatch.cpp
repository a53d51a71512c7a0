#include "Platform/Foundation/Dispatch.h"

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

namespace pf {

namespace {

// The process-wide pool behind every global, serial and operation queue.
// It keeps max(4, hardware threads) workers. A worker that blocks in a
// queue's sync(), a semaphore wait or waitUntilAllOperationsAreFinished()
// lends its place to a compensating worker, so queued work that the blocked
// task waits for can still run (the pool never starves itself).
class ThreadPool {
public:
    static ThreadPool& shared() {
        // Leaked on purpose: workers outlive static destruction at exit.
        static ThreadPool* pool = new ThreadPool();
        return *pool;
    }

    void submit(Task job) {
        detail::backgroundWorkBegan();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            spawnIfNeededLocked();
        }
        cv_.notify_one();
    }

    // Marks the calling worker as blocked for the scope.
    struct BlockingScope {
        BlockingScope() : active(isWorker()) {
            if (active) ThreadPool::shared().blocked(+1);
        }
        ~BlockingScope() {
            if (active) ThreadPool::shared().blocked(-1);
        }
        bool active;
    };

    static bool isWorker() { return tlsWorker(); }
    std::size_t baseSize() const { return base_; }

private:
    static constexpr std::size_t kMaxThreads = 128;

    ThreadPool() : base_(std::max<std::size_t>(4, std::thread::hardware_concurrency())) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < base_; ++i) startWorkerLocked();
    }

    static bool& tlsWorker() {
        static thread_local bool worker = false;
        return worker;
    }

    void blocked(int delta) {
        std::lock_guard lock(mutex_);
        blocked_ += delta;
        if (delta > 0) spawnIfNeededLocked();
    }

    // Starts a worker when queued jobs exceed the idle workers and fewer than
    // base_ workers are free to run (not blocked).
    void spawnIfNeededLocked() {
        std::size_t runnable = threads_ - blocked_;
        if (jobs_.size() > idle_ && runnable < base_ && threads_ < kMaxThreads) startWorkerLocked();
    }

    void startWorkerLocked() {
        ++threads_;
        std::thread([this] { workerLoop(); }).detach();
    }

    void workerLoop() {
        tlsWorker() = true;
        std::unique_lock lock(mutex_);
        while (true) {
            ++idle_;
            cv_.wait(lock, [&] { return !jobs_.empty(); });
            --idle_;
            Task job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            detail::backgroundWorkEnded();
            lock.lock();
            // Compensating workers retire once the pool is back to its size.
            if (threads_ - blocked_ > base_) {
                --threads_;
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Task> jobs_;
    std::size_t base_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
};

const DispatchQueue*& tlsCurrentQueue() {
    static thread_local const DispatchQueue* current = nullptr;
    return current;
}

class MainQueue final : public DispatchQueue {
public:
    MainQueue() : DispatchQueue("main") {}
    void async(Task task) override { RunLoop::main().async(std::move(task)); }
};

class GlobalQueue final : public DispatchQueue {
public:
    explicit GlobalQueue(std::string label) : DispatchQueue(std::move(label)) {}
    void async(Task task) override {
        if (!task) return;
        ThreadPool::shared().submit([this, task = std::move(task)] {
            CurrentScope scope(this);
            task();
        });
    }
};

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}

    void async(Task task) override {
        if (!task) return;
        bool start = false;
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            if (!draining_) draining_ = start = true;
        }
        if (start) schedule();
    }

private:
    // A serial queue drains on one pool thread at a time; it hands the
    // thread back after a batch so one busy queue cannot hold a worker
    // forever.
    static constexpr int kBatch = 32;

    void schedule() {
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        ThreadPool::shared().submit([self] { self->drain(); });
    }

    void drain() {
        CurrentScope scope(this);
        for (int n = 0; n < kBatch; ++n) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) {
                    draining_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                draining_ = false;
                return;
            }
        }
        schedule();
    }

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool draining_ = false;
};

}  // namespace

DispatchQueue::CurrentScope::CurrentScope(const DispatchQueue* q) : previous(tlsCurrentQueue()) {
    tlsCurrentQueue() = q;
}

DispatchQueue::CurrentScope::~CurrentScope() { tlsCurrentQueue() = previous; }

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static std::shared_ptr<DispatchQueue> queue = std::make_shared<MainQueue>();
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QoS qos) {
    static const std::shared_ptr<DispatchQueue> queues[] = {
        std::make_shared<GlobalQueue>("pf.global.background"),
        std::make_shared<GlobalQueue>("pf.global.utility"),
        std::make_shared<GlobalQueue>("pf.global.default"),
        std::make_shared<GlobalQueue>("pf.global.user-initiated"),
        std::make_shared<GlobalQueue>("pf.global.user-interactive"),
    };
    auto index = static_cast<std::size_t>(qos);
    return queues[index < std::size(queues) ? index : 2];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label) {
    return std::make_shared<SerialQueue>(label);
}

bool DispatchQueue::isCurrent() const {
    if (this == main().get()) return RunLoop::isMainThread();
    return tlsCurrentQueue() == this;
}

void DispatchQueue::sync(Task task) {
    if (!task) return;
    if (isCurrent()) {
        // Waiting on ourselves would deadlock: run inline.
        task();
        return;
    }
    Semaphore done;
    async([&] {
        task();
        done.signal();
    });
    done.wait();
}

void DispatchQueue::asyncAfter(double seconds, Task task) {
    if (!task) return;
    if (this == main().get()) {
        RunLoop::main().asyncAfter(seconds, std::move(task));
        return;
    }
    auto self = shared_from_this();
    RunLoop::main().asyncAfter(seconds, [self, task = std::move(task)]() mutable { self->async(std::move(task)); });
}

void runOnMain(Task task) {
    if (!task) return;
    if (RunLoop::isMainThread()) {
        task();
        return;
    }
    RunLoop::main().async(std::move(task));
}

void Semaphore::signal() {
    // Notify under the lock: a waiter that wakes may destroy the semaphore
    // (sync() keeps it on its stack) as soon as the lock is free.
    std::lock_guard lock(m_);
    ++count_;
    cv_.notify_one();
}

void Semaphore::wait() {
    ThreadPool::BlockingScope blocking;
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return count_ > 0; });
    --count_;
}

bool Semaphore::wait(double timeoutSeconds) {
    ThreadPool::BlockingScope blocking;
    std::unique_lock lock(m_);
    auto timeout = std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
    if (!cv_.wait_for(lock, timeout, [&] { return count_ > 0; })) return false;
    --count_;
    return true;
}

struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Task> queued;
    int running = 0;
    int width = 1;

    // Starts queued operations while fewer than `width` run.
    void pump(std::unique_lock<std::mutex>& lock) {
        while (running < width && !queued.empty()) {
            Task task = std::move(queued.front());
            queued.pop_front();
            ++running;
            auto self = shared_from_this();
            ThreadPool::shared().submit([self, task = std::move(task)]() mutable {
                {
                    OperationScope scope(self.get());
                    task();
                    task = nullptr;
                }
                std::unique_lock l(self->mutex);
                --self->running;
                self->pump(l);
                self->idle.notify_all();
            });
        }
    }

    struct OperationScope {
        explicit OperationScope(const State* s) : previous(current()) { current() = s; }
        ~OperationScope() { current() = previous; }
        const State* previous;
        static const State*& current() {
            static thread_local const State* cur = nullptr;
            return cur;
        }
    };
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount, std::string name)
    : state_(std::make_shared<State>()),
      width_(maxConcurrentOperationCount > 0 ? maxConcurrentOperationCount : INT_MAX),
      name_(std::move(name)) {
    state_->width = width_;
}

// Operations already added still run: each holds the shared state.
OperationQueue::~OperationQueue() = default;

void OperationQueue::addOperation(Task task) {
    if (!task) return;
    std::unique_lock lock(state_->mutex);
    state_->queued.push_back(std::move(task));
    state_->pump(lock);
}

void OperationQueue::pump(std::unique_lock<std::mutex>& lock) { state_->pump(lock); }

void OperationQueue::waitUntilAllOperationsAreFinished() {
    ThreadPool::BlockingScope blocking;
    std::unique_lock lock(state_->mutex);
    // From inside one of our own operations, that operation is not waited for.
    int self = isCurrent() ? 1 : 0;
    state_->idle.wait(lock, [&] { return state_->queued.empty() && state_->running <= self; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->queued.size() + static_cast<std::size_t>(state_->running);
}

bool OperationQueue::isCurrent() const { return State::OperationScope::current() == state_.get(); }

}  // namespace pf
