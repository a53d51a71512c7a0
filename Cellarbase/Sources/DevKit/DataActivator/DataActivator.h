#pragma once
// A keyed cache of live objects: one shared object per string key while
// somebody outside the cache still holds it. The cache holds its objects
// weakly, so an object nobody uses any more is released and the next request
// for its key makes a new one.
//
// `object` gets or creates synchronously. `requestObject` gets or creates
// through a creator that finishes later, possibly on another thread;
// requests for a key that arrive while its creation is in flight join it, and
// all of them are answered with the one result, in request order, on the
// main thread.
//
// An instance belongs to the main thread; only the finishing callback handed
// to a creator may be called from any thread. The state is still guarded, so
// a stray call from elsewhere cannot corrupt it, and no lock is held while a
// creator or completion runs.

#include "Platform/Foundation/RunLoop.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

template <class T>
class DataActivator {
public:
    using Object = std::shared_ptr<T>;
    using Completion = std::function<void(Object)>;
    using Finish = std::function<void(Object)>;

    DataActivator() : state_(std::make_shared<State>()) {}
    DataActivator(const DataActivator&) = delete;
    DataActivator& operator=(const DataActivator&) = delete;

    // The live object of `key`, else the creator's result (stored when not
    // null). The creator runs at most once, on the calling thread.
    Object object(const std::string& key, const std::function<Object()>& creator) {
        if (Object live = state_->live(key)) return live;
        Object made = creator ? creator() : nullptr;
        if (made) state_->store(key, made);
        return made;
    }

    // Calls `completion` with the live object of `key` at once when there is
    // one; otherwise queues it and, when no creation for the key is in
    // flight, calls `creator` with a finishing callback that delivers the
    // result to every queued completion.
    void requestObject(const std::string& key, const std::function<void(Finish)>& creator,
                       Completion completion) {
        if (Object live = state_->live(key)) {
            if (completion) completion(std::move(live));
            return;
        }
        if (!state_->enqueue(key, std::move(completion))) return;  // joined a creation in flight
        // The finishing callback keeps the cache's state alive, so waiting
        // completions are answered even when the cache itself is gone.
        std::shared_ptr<State> state = state_;
        Finish finish = [state, key](Object result) {
            auto deliver = [state, key, result] { state->finish(key, result); };
            if (pf::RunLoop::isMainThread()) {
                deliver();
            } else {
                pf::RunLoop::main().async(deliver);
            }
        };
        if (creator) {
            creator(std::move(finish));
        } else {
            finish(nullptr);
        }
    }

    // Completions waiting for the creation of `key` (0 when none is in flight).
    std::size_t pendingCount(const std::string& key) const { return state_->pendingCount(key); }

private:
    struct State {
        mutable std::mutex mutex;
        std::map<std::string, std::weak_ptr<T>> map;
        std::map<std::string, std::vector<Completion>> blocks;
        std::size_t pruneAt = 16;

        Object live(const std::string& key) {
            std::lock_guard lock(mutex);
            auto it = map.find(key);
            if (it == map.end()) return nullptr;
            Object object = it->second.lock();
            if (!object) map.erase(it);
            return object;
        }

        void store(const std::string& key, const Object& object) {
            std::lock_guard lock(mutex);
            map[key] = object;
            // Entries of released objects are dropped now and then, so keys
            // that are never asked for again do not pile up.
            if (map.size() >= pruneAt) {
                std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
                pruneAt = std::max<std::size_t>(16, map.size() * 2);
            }
        }

        // True when this is the first waiting completion of the key.
        bool enqueue(const std::string& key, Completion completion) {
            std::lock_guard lock(mutex);
            auto& list = blocks[key];
            list.push_back(std::move(completion));
            return list.size() < 2;
        }

        void finish(const std::string& key, const Object& result) {
            std::vector<Completion> waiting;
            {
                std::lock_guard lock(mutex);
                auto it = blocks.find(key);
                // A second finish of one creation finds nothing and is dropped.
                if (it == blocks.end()) return;
                waiting = std::move(it->second);
                blocks.erase(it);
            }
            if (result) store(key, result);
            for (auto& completion : waiting) {
                if (completion) completion(result);
            }
        }

        std::size_t pendingCount(const std::string& key) const {
            std::lock_guard lock(mutex);
            auto it = blocks.find(key);
            return it == blocks.end() ? 0 : it->second.size();
        }
    };

    std::shared_ptr<State> state_;
};
