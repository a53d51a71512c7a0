#pragma once
// Block events that views expose instead of delegate methods. The owner binds
// one handling block; hooks run before and after it. Owners are held weakly:
// with the owner gone, its block answers nothing and its hooks do nothing.
// Firing answers nothing when no block answered, and the caller then runs its
// default action.
//
// Main thread only; no locking.

#include "Platform/UI/Control.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Cellarbase/Sources/DevKit/Support/SourceLocation.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The empty input and output of events that carry no value.
using EventVoid = std::monostate;

template <class Input, class Output>
class ViewEvent {
public:
    using Block = std::function<std::optional<Output>(Input)>;
    using Hook = std::function<void(Input)>;

    virtual ~ViewEvent() = default;

    Block block;                // empty: none
    std::vector<Hook> beforeList;
    std::vector<Hook> afterList;

    // fn(owner, input) -> Output, or fn(owner) for events without input;
    // nullptr clears the block.
    template <class Owner, class F>
    void bindBlock(const std::shared_ptr<Owner>& owner, F fn) {
        if constexpr (std::is_null_pointer_v<F>) {
            block = nullptr;
        } else {
            if (!isCallable(fn)) { block = nullptr; return; }
            std::weak_ptr<Owner> weak = owner;
            block = [weak, fn](Input in) -> std::optional<Output> {
                auto o = weak.lock();
                if (!o) return std::nullopt;
                return std::optional<Output>(call(fn, *o, in));
            };
        }
    }

    // The same for a block that itself answers an optional output.
    template <class Owner, class F>
    void bindOptionalBlock(const std::shared_ptr<Owner>& owner, F fn) {
        if constexpr (std::is_null_pointer_v<F>) {
            block = nullptr;
        } else {
            if (!isCallable(fn)) { block = nullptr; return; }
            std::weak_ptr<Owner> weak = owner;
            block = [weak, fn](Input in) -> std::optional<Output> {
                auto o = weak.lock();
                if (!o) return std::nullopt;
                return call(fn, *o, in);
            };
        }
    }

    template <class Owner, class F>
    void addBefore(const std::shared_ptr<Owner>& owner, F fn) { addHook(beforeList, owner, std::move(fn)); }
    template <class Owner, class F>
    void addAfter(const std::shared_ptr<Owner>& owner, F fn) { addHook(afterList, owner, std::move(fn)); }

    // Before-hooks in order, the block, after-hooks in order; each list is
    // taken as it stands when its step begins.
    std::optional<Output> trigger(Input in) {
        auto before = beforeList;
        for (auto& h : before) h(in);
        std::optional<Output> result;
        if (auto b = block) result = b(in);
        auto after = afterList;
        for (auto& h : after) h(in);
        return result;
    }
    // Events without input: the call site's file and function are taken and ignored.
    std::optional<Output> trigger(SourceLocation = SourceLocation::current())
        requires std::is_same_v<Input, EventVoid>
    {
        return trigger(EventVoid{});
    }

    void removeAllBefore() { std::vector<Hook>().swap(beforeList); }
    void removeAllAfter() { std::vector<Hook>().swap(afterList); }

private:
    template <class F>
    static bool isCallable(const F& fn) {
        if constexpr (std::is_constructible_v<bool, const F&>) return static_cast<bool>(fn);
        else return true;
    }
    template <class F, class Owner>
    static decltype(auto) call(const F& fn, Owner& o, Input& in) {
        if constexpr (std::is_invocable_v<const F&, Owner&, Input>) return fn(o, in);
        else return fn(o);
    }
    template <class Owner, class F>
    void addHook(std::vector<Hook>& list, const std::shared_ptr<Owner>& owner, F fn) {
        if constexpr (std::is_null_pointer_v<F>) {
            return;
        } else {
            if (!isCallable(fn)) return;
            std::weak_ptr<Owner> weak = owner;
            list.push_back([weak, fn](Input in) {
                if (auto o = weak.lock()) call(fn, *o, in);
            });
        }
    }
};

// The tap event of controls and gesture recognisers.
class ClickViewEvent : public ViewEvent<EventVoid, EventVoid>, public std::enable_shared_from_this<ClickViewEvent> {
public:
    // The action that controls and recognisers target; the result is dropped.
    void onClick() { trigger(EventVoid{}); }
};
using ClickViewEventPtr = std::shared_ptr<ClickViewEvent>;

// A new event fired by the control for these events. The control holds it
// weakly: the caller keeps it alive.
ClickViewEventPtr clickEvent(pf::Control& control, pf::ControlEvents events);
// A new event fired when the recogniser recognises (held weakly likewise).
ClickViewEventPtr clickEvent(pf::GestureRecognizer& recognizer);
