#pragma once
// A clear overlay that lets touches fall through to whatever lies behind it,
// while its own interactive subviews still receive them. Whenever a touch
// falls through, every registered target is sent its action with this view
// as the argument; during the call the target can read touchingPoint().

#include "Platform/UI/View.h"

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

class TransparentView : public pf::View {
public:
    struct Target {
        std::weak_ptr<void> target;
        const void* identity = nullptr;  // the object, for equality
        std::string action;              // identifies the action
        std::function<void(void*, TransparentView&)> send;
    };

    explicit TransparentView(pf::Rect frame = {});

    const std::optional<pf::Point>& touchingPoint() const { return touchingPoint_; }
    bool useSuperViewHitTest() const { return useSuperViewHitTest_; }
    void setUseSuperViewHitTest(bool on) { useSuperViewHitTest_ = on; }
    const std::vector<Target>& list() const { return list_; }

    pf::View* hitTest(pf::Point p) override;

    // Adds O's action unless the same live target already has it.
    template <class O>
    void addTarget(const std::shared_ptr<O>& target, void (O::*action)(TransparentView&)) {
        if (!target) return;
        const std::string key = actionKey(action);
        for (const auto& e : list_)
            if (!e.target.expired() && e.identity == target.get() && e.action == key) return;
        list_.push_back({std::static_pointer_cast<void>(target), target.get(), key,
                         [action](void* t, TransparentView& v) { (static_cast<O*>(t)->*action)(v); }});
    }
    // Drops every entry of the object, and of released targets.
    void removeTarget(const void* target);
    // Drops the action's entries of the object and of released targets.
    template <class O>
    void removeTarget(const void* target, void (O::*action)(TransparentView&)) {
        const std::string key = actionKey(action);
        std::erase_if(list_, [&](const Target& e) {
            return e.action == key && (e.target.expired() || e.identity == target);
        });
    }

private:
    template <class O>
    static std::string actionKey(void (O::*action)(TransparentView&)) {
        std::string key = typeid(O).name();
        key += ':';
        key.append(reinterpret_cast<const char*>(&action), sizeof(action));
        return key;
    }

    std::vector<Target> list_;
    std::optional<pf::Point> touchingPoint_;
    bool useSuperViewHitTest_ = false;
};
