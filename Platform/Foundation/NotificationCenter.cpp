/*
 * Keeps a mutex-guarded list of observers and calls the matching ones on the posting thread.
 * Registering appends an entry under a new id; posting prunes entries whose owner has died,
 * gathers the matches under the lock, then runs each block with the lock released. Blocks are
 * shared, so one that is running survives the removal of its entry. Removed blocks are destroyed
 * only after the mutex is unlocked, because destroying what they captured may call back into the
 * center.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace pf {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // lives for the whole run
    return *center;
}

ObserverId NotificationCenter::addObserver(const std::string& name, const void* object, NotificationBlock block) {
    std::lock_guard lock(mutex_);
    // Ids count up from 1, so an id kept after its removal does not match a later entry.
    ObserverId id = next_++;
    entries_.push_back(Entry{id, name, object, false, {}, nullptr,
                             std::make_shared<NotificationBlock>(std::move(block))});
    return id;
}

ObserverId NotificationCenter::addObserver(const std::weak_ptr<const void>& owner, const std::string& name,
                                           const void* object, NotificationBlock block) {
    // Declared before the lock, so it is released after it: if this turns out to be the last
    // reference, the owner's destructor runs with the mutex free and may call removeObserver.
    auto locked = owner.lock();
    std::lock_guard lock(mutex_);
    ObserverId id = next_++;
    // The raw address is stored beside the weak pointer because an expired weak pointer can no
    // longer give it. An owner can therefore still be matched from its own destructor.
    entries_.push_back(Entry{id, name, object, true, owner, locked.get(),
                             std::make_shared<NotificationBlock>(std::move(block))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::shared_ptr<NotificationBlock> dropped;  // released outside the lock
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    dropped = std::move(it->block);
    entries_.erase(it);
}

void NotificationCenter::removeObserver(const void* owner) {
    // An owner already gone at registration leaves a null ownerKey, which a null argument would
    // otherwise match.
    if (!owner) return;
    std::vector<std::shared_ptr<NotificationBlock>> dropped;
    std::lock_guard lock(mutex_);
    auto it = std::remove_if(entries_.begin(), entries_.end(), [&](Entry& e) {
        if (!e.owned || e.ownerKey != owner) return false;
        dropped.push_back(std::move(e.block));
        return true;
    });
    entries_.erase(it, entries_.end());
}

void NotificationCenter::post(const Notification& notification) {
    struct Delivery {
        ObserverId id;
        std::shared_ptr<NotificationBlock> block;
        std::shared_ptr<const void> owner;  // keeps the owner alive while its block runs
    };
    std::vector<Delivery> deliveries;
    std::vector<std::shared_ptr<NotificationBlock>> dropped;
    {
        std::lock_guard lock(mutex_);
        // Observers whose owner is gone are dropped on the way.
        auto end = std::remove_if(entries_.begin(), entries_.end(), [&](Entry& e) {
            if (e.owned && e.owner.expired()) {
                dropped.push_back(std::move(e.block));
                return true;
            }
            return false;
        });
        entries_.erase(end, entries_.end());
        for (const auto& e : entries_) {
            if (!e.name.empty() && e.name != notification.name) continue;
            // Senders are compared by address. A post without an object reaches only observers
            // registered with a null object.
            if (e.object && e.object != notification.object.get()) continue;
            Delivery d{e.id, e.block, nullptr};
            if (e.owned) {
                // The mutex does not guard owner lifetimes, so an owner may die after the pruning
                // above. Its entry is skipped here and dropped by a later post.
                d.owner = e.owner.lock();
                if (!d.owner) continue;
            }
            deliveries.push_back(std::move(d));
        }
    }
    // Delivery works on a copy, so observers may add or remove observers
    // (themselves included) from inside their block. One removed by an
    // earlier block of this post is not called any more.
    for (const auto& d : deliveries) {
        {
            // Locked anew for each delivery and released before the block runs, since the mutex is
            // not recursive and a block may call addObserver or post.
            std::lock_guard lock(mutex_);
            bool stillThere = std::any_of(entries_.begin(), entries_.end(),
                                          [&](const Entry& e) { return e.id == d.id; });
            if (!stillThere) continue;
        }
        // Calling an empty std::function would throw, so an observer registered with one is passed
        // over.
        if (*d.block) (*d.block)(notification);
    }
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<void> object, Dictionary userInfo) {
    Notification n;
    n.name = name;
    n.object = std::move(object);
    n.userInfo = std::move(userInfo);
    post(n);
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    // Entries of dead owners stay in the list until a post or removal takes them out, so they are
    // left out of the count.
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return !e.owned || !e.owner.expired();
    }));
}

}  // namespace pf
