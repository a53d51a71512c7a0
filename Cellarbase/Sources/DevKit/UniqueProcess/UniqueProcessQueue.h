#pragma once
// A work queue that merges requests by key: while a job for a key is queued
// or running, further requests for that key join it, and when it ends every
// joined completion receives the same outcome on the main thread, in request
// order. A pluggable processor derives keys, does and cancels the work, and
// tells whether a result already exists.
//
// Every completion and query answer arrives asynchronously on the main
// thread. Cancelled requests, and requests still pending when the queue is
// released, receive uniqueProcessCancelError().

#include "Platform/Foundation/Dispatch.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/RunLoop.h"

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The user-info key under which progress values travel.
inline constexpr const char* uniqueProcessProgressKey = "progress";
inline constexpr const char* kUniqueProcessTaskErrorDomain = "UniqueProcessTaskError";

// Domain "UniqueProcessTaskError", code -1, description "Cancel".
const pf::Error& uniqueProcessCancelError();

// The outcome a job delivers: a value or an error.
template <class Result>
class UniqueProcessOutcome {
public:
    static UniqueProcessOutcome success(Result value) { return UniqueProcessOutcome(std::move(value)); }
    static UniqueProcessOutcome failure(pf::Error error) { return UniqueProcessOutcome(std::move(error)); }

    bool isSuccess() const { return v_.index() == 0; }
    const Result& value() const { return std::get<0>(v_); }
    const pf::Error& error() const { return std::get<1>(v_); }

private:
    explicit UniqueProcessOutcome(Result value) : v_(std::in_place_index<0>, std::move(value)) {}
    explicit UniqueProcessOutcome(pf::Error error) : v_(std::in_place_index<1>, std::move(error)) {}
    std::variant<Result, pf::Error> v_;
};

enum class UniqueProcessState { unloaded = 0, loading = 1, finished = 2 };

class UniqueProcessQueueDelegate {
public:
    virtual ~UniqueProcessQueueDelegate() = default;
    virtual void willProcess(const std::string& key) = 0;
    virtual void didProcess(const std::string& key) = 0;
};

template <class Source, class Result, class Request>
class UniqueProcessQueue {
public:
    using Outcome = UniqueProcessOutcome<Result>;
    using Completion = std::function<void(const Outcome&)>;
    using State = UniqueProcessState;

    // One operation on the operation queue; a cancelled one that has not
    // started never runs its body.
    struct Operation {
        std::atomic<bool> cancelled{false};
    };

    // The record of one key's job, shared by the queue, the running operation
    // and the processor. Processors write progress and the request handle
    // from their own threads while queries read them, so both are guarded.
    class TaskDetail {
    public:
        explicit TaskDetail(Source source) : source_(std::move(source)) {}
        const Source& source() const { return source_; }

        std::optional<double> progress() const {
            std::lock_guard lock(mutex_);
            return progress_;
        }
        void setProgress(std::optional<double> progress) {
            std::lock_guard lock(mutex_);
            progress_ = progress;
        }
        std::optional<Request> reqeust() const {
            std::lock_guard lock(mutex_);
            return reqeust_;
        }
        void setReqeust(std::optional<Request> request) {
            std::lock_guard lock(mutex_);
            reqeust_ = std::move(request);
        }
        // Clears the handle and answers what it held, in one step, so that a
        // cancel and a finishing request never both act on it.
        std::optional<Request> takeReqeust() {
            std::lock_guard lock(mutex_);
            return std::exchange(reqeust_, std::nullopt);
        }
        std::any userInfo() const {
            std::lock_guard lock(mutex_);
            return userInfo_;
        }
        void setUserInfo(std::any info) {
            std::lock_guard lock(mutex_);
            userInfo_ = std::move(info);
        }
        std::shared_ptr<Operation> task() const {
            std::lock_guard lock(mutex_);
            return task_;
        }

    private:
        friend class UniqueProcessQueue;
        const Source source_;
        mutable std::mutex mutex_;
        std::optional<double> progress_;
        std::optional<Request> reqeust_;
        std::any userInfo_;
        std::shared_ptr<Operation> task_;
        std::vector<Completion> callbacks_;  // guarded by the queue's lock
    };
    using TaskDetailPtr = std::shared_ptr<TaskDetail>;

    class Processor {
    public:
        virtual ~Processor() = default;
        // Called on an operation thread; must call `completion` exactly once,
        // from any thread, also after cancel().
        virtual void process(const TaskDetailPtr& task, Completion completion) = 0;
        // Stops the work in flight; called on the canceller's thread.
        virtual void cancel(const TaskDetailPtr& task) = 0;
        // True when the source's result already exists (state queries only).
        virtual bool check(const Source& source) = 0;
        // Sources with equal keys are one job.
        virtual std::string key(const Source& source) = 0;
    };

    UniqueProcessQueue(std::shared_ptr<Processor> processor, int maxConcurrentOperationCount)
        : core_(std::make_shared<Core>()),
          queue_(std::make_shared<pf::OperationQueue>(maxConcurrentOperationCount, "UniqueProcessQueue")) {
        core_->processor = std::move(processor);
    }

    // Pending and running jobs end with the cancel error when the queue goes:
    // their requesters are told instead of waiting for good.
    ~UniqueProcessQueue() {
        std::map<std::string, TaskDetailPtr> records;
        {
            std::lock_guard lock(core_->lock);
            records.swap(core_->taskMapping);
        }
        auto processor = core_->processor;
        core_.reset();
        for (auto& [key, record] : records) {
            if (auto op = record->task()) op->cancelled = true;
            processor->cancel(record);
        }
        deliverCancel(std::move(records));
    }

    UniqueProcessQueue(const UniqueProcessQueue&) = delete;
    UniqueProcessQueue& operator=(const UniqueProcessQueue&) = delete;

    std::shared_ptr<UniqueProcessQueueDelegate> delegate() const {
        std::lock_guard lock(core_->lock);
        return core_->delegate.lock();
    }
    void setDelegate(const std::shared_ptr<UniqueProcessQueueDelegate>& delegate) {
        std::lock_guard lock(core_->lock);
        core_->delegate = delegate;
    }
    const std::shared_ptr<Processor>& processor() const { return core_->processor; }
    const pf::OperationQueue& queue() const { return *queue_; }
    // A copy of the records of every key whose job is queued or running.
    std::map<std::string, TaskDetailPtr> taskMapping() const {
        std::lock_guard lock(core_->lock);
        return core_->taskMapping;
    }

    bool isCancelError(const pf::Error& error) const { return error == uniqueProcessCancelError(); }

    void add(const Source& source, Completion completion = nullptr) {
        const std::string key = core_->processor->key(source);
        if (!completion) completion = [](const Outcome&) {};
        std::lock_guard lock(core_->lock);
        auto& record = core_->taskMapping[key];
        if (!record) record = std::make_shared<TaskDetail>(source);
        record->callbacks_.push_back(std::move(completion));
        if (record->callbacks_.size() >= 2) return;  // joins the queued or running job
        auto op = std::make_shared<Operation>();
        {
            std::lock_guard recordLock(record->mutex_);
            record->task_ = op;
        }
        std::weak_ptr<Core> weakCore = core_;
        queue_->addOperation([weakCore, key, record, op] { run(weakCore, key, record, op); });
    }

    void cancel(const Source& source) {
        const std::string key = core_->processor->key(source);
        TaskDetailPtr record;
        {
            std::lock_guard lock(core_->lock);
            auto it = core_->taskMapping.find(key);
            if (it == core_->taskMapping.end()) return;
            record = it->second;
            core_->taskMapping.erase(it);
        }
        if (auto op = record->task()) op->cancelled = true;
        core_->processor->cancel(record);
        std::map<std::string, TaskDetailPtr> one{{key, record}};
        deliverCancel(std::move(one));
    }

    void cancelAll() {
        std::map<std::string, TaskDetailPtr> records;
        {
            std::lock_guard lock(core_->lock);
            records.swap(core_->taskMapping);
        }
        for (auto& [key, record] : records) {
            if (auto op = record->task()) op->cancelled = true;
            core_->processor->cancel(record);
        }
        if (!records.empty()) deliverCancel(std::move(records));
    }

    void state(const Source& source, std::function<void(State)> completion) {
        query(source, [completion](State s, std::optional<double>) {
            if (completion) completion(s);
        }, true);
    }

    void stateAndProgress(const Source& source, std::function<void(State, std::optional<double>)> completion) {
        query(source, [completion](State s, std::optional<double> p) {
            if (completion) completion(s, p);
        }, true);
    }

    void progress(const Source& source, std::function<void(std::optional<double>)> completion) {
        query(source, [completion](State, std::optional<double> p) {
            if (completion) completion(p);
        }, false);
    }

private:
    struct Core {
        std::shared_ptr<Processor> processor;
        std::weak_ptr<UniqueProcessQueueDelegate> delegate;
        std::map<std::string, TaskDetailPtr> taskMapping;
        mutable std::mutex lock;
    };

    static void run(const std::weak_ptr<Core>& weakCore, const std::string& key, const TaskDetailPtr& record,
                    const std::shared_ptr<Operation>& op) {
        if (op->cancelled) return;
        std::shared_ptr<Processor> processor;
        std::shared_ptr<UniqueProcessQueueDelegate> delegate;
        {
            auto core = weakCore.lock();
            if (!core) return;  // the queue's destructor already told the requesters
            processor = core->processor;
            std::lock_guard lock(core->lock);
            delegate = core->delegate.lock();
        }
        // The queue is held only weakly while the work runs.
        auto slot = std::make_shared<std::optional<Outcome>>();
        auto done = std::make_shared<pf::Semaphore>(0);
        if (delegate) delegate->willProcess(key);
        processor->process(record, [slot, done](const Outcome& outcome) {
            *slot = outcome;
            done->signal();
        });
        done->wait();
        processor.reset();

        std::vector<Completion> callbacks;
        auto core = weakCore.lock();
        if (core) {
            std::lock_guard lock(core->lock);
            // Only this operation's own record: the key may have been
            // cancelled and added again meanwhile.
            auto it = core->taskMapping.find(key);
            if (it != core->taskMapping.end() && it->second == record) {
                callbacks = std::move(record->callbacks_);
                core->taskMapping.erase(it);
            }
        }
        if (!callbacks.empty()) {
            Outcome outcome = **slot;
            pf::RunLoop::main().async([callbacks = std::move(callbacks), outcome] {
                for (const auto& cb : callbacks) cb(outcome);
            });
        }
        if (core && delegate) delegate->didProcess(key);
    }

    static void deliverCancel(std::map<std::string, TaskDetailPtr> records) {
        std::vector<Completion> callbacks;
        for (auto& [key, record] : records) {
            for (auto& cb : record->callbacks_) callbacks.push_back(std::move(cb));
            record->callbacks_.clear();
        }
        if (callbacks.empty()) return;
        pf::RunLoop::main().async([callbacks = std::move(callbacks)] {
            const auto outcome = Outcome::failure(uniqueProcessCancelError());
            for (const auto& cb : callbacks) cb(outcome);
        });
    }

    void query(const Source& source, std::function<void(State, std::optional<double>)> answer, bool checks) {
        std::weak_ptr<Core> weakCore = core_;
        pf::DispatchQueue::global()->async([weakCore, source, answer, checks] {
            auto core = weakCore.lock();
            if (!core) return;
            const std::string key = core->processor->key(source);
            TaskDetailPtr record;
            {
                std::lock_guard lock(core->lock);
                auto it = core->taskMapping.find(key);
                if (it != core->taskMapping.end()) record = it->second;
            }
            State state = State::loading;
            std::optional<double> progress;
            if (record) {
                progress = record->progress();
            } else if (checks) {
                state = core->processor->check(source) ? State::finished : State::unloaded;
            } else {
                state = State::unloaded;
            }
            pf::RunLoop::main().async([answer, state, progress] { answer(state, progress); });
        });
    }

    std::shared_ptr<Core> core_;
    std::shared_ptr<pf::OperationQueue> queue_;
};
