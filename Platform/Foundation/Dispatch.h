#pragma once
// Dispatch queues: the main queue, global concurrent queues on a shared
// thread pool, serial queues, and an operation queue of bounded width.

#include "Platform/Foundation/RunLoop.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace pf {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class QoS { Background, Utility, Default, UserInitiated, UserInteractive };

    virtual ~DispatchQueue() = default;
    // The main queue posts to RunLoop::main().
    static std::shared_ptr<DispatchQueue> main();
    // Concurrent queues backed by one process-wide thread pool.
    static std::shared_ptr<DispatchQueue> global(QoS qos = QoS::Default);
    // A new serial queue: its tasks run one at a time, in order, on pool
    // threads.
    static std::shared_ptr<DispatchQueue> serial(const std::string& label);

    virtual void async(Task task) = 0;
    // Runs the task and waits for it. On the main queue from the main thread,
    // and on a serial queue from inside itself, the task runs inline.
    virtual void sync(Task task);
    // Post after a delay on the main loop's clock (the delay is measured by
    // the main run loop, then the task is posted to this queue).
    void asyncAfter(double seconds, Task task);

    const std::string& label() const { return label_; }
    // True when the calling thread is running a task of this queue.
    bool isCurrent() const;

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}
    // Marks the calling thread as running this queue's task for the scope.
    struct CurrentScope {
        explicit CurrentScope(const DispatchQueue* q);
        ~CurrentScope();
        const DispatchQueue* previous;
    };

private:
    std::string label_;
};

// Run `task` on the main thread: inline when already there, else async.
void runOnMain(Task task);

// A counting semaphore with a timed wait.
class Semaphore {
public:
    explicit Semaphore(long initial = 0) : count_(initial) {}
    void signal();
    void wait();
    // False when the timeout passed first (real seconds).
    bool wait(double timeoutSeconds);

private:
    std::mutex m_;
    std::condition_variable cv_;
    long count_;
};

// Runs operations on pool threads, at most `maxConcurrentOperationCount` at
// once, in the order they were added.
class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    explicit OperationQueue(int maxConcurrentOperationCount, std::string name = {});
    ~OperationQueue();
    void addOperation(Task task);
    void waitUntilAllOperationsAreFinished();
    int maxConcurrentOperationCount() const { return width_; }
    std::size_t operationCount() const;  // queued plus running
    // True when the calling thread is running an operation of this queue.
    bool isCurrent() const;
    const std::string& name() const { return name_; }

private:
    void pump(std::unique_lock<std::mutex>& lock);
    struct State;
    std::shared_ptr<State> state_;
    int width_;
    std::string name_;
};

}  // namespace pf
