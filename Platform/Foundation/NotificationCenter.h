#pragma once
// Notifications by name, delivered synchronously on the posting thread.

#include "Platform/Foundation/Value.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pf {

struct Notification {
    std::string name;
    // The sender; observers registered for one object see only its posts.
    std::shared_ptr<void> object;
    Dictionary userInfo;
    // userInfo entries that are live objects rather than property-list values
    // (editor events, images).
    std::map<std::string, std::any> userObjects;

    template <class T>
    std::shared_ptr<T> objectAs() const { return std::static_pointer_cast<T>(object); }
};

using ObserverId = std::uint64_t;
using NotificationBlock = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Observe `name` ("" = every name) from `object` (null = any sender).
    // Stays registered until removeObserver(id).
    ObserverId addObserver(const std::string& name, const void* object, NotificationBlock block);
    // The same, bound to an owner held weakly: once the owner is gone the
    // observer is dropped. removeObserver(owner) removes all of the owner's.
    ObserverId addObserver(const std::weak_ptr<const void>& owner, const std::string& name, const void* object,
                           NotificationBlock block);
    void removeObserver(ObserverId id);
    void removeObserver(const void* owner);

    void post(const Notification& notification);
    void post(const std::string& name, std::shared_ptr<void> object = nullptr, Dictionary userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry {
        ObserverId id;
        std::string name;
        const void* object;
        bool owned;
        std::weak_ptr<const void> owner;
        const void* ownerKey;
        std::shared_ptr<NotificationBlock> block;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId next_ = 1;
};

}  // namespace pf
