#pragma once
// Observable view state: a DataBox whose key-path views are ViewStateKeyPath
// objects, and which can be bound two ways to another state or to one
// property of another state, so that a change announced on either side
// reaches the other side and its observers. AnimateViewState adds a flag that
// tells observers whether the change should be animated.
//
// A binding holds neither state: each direction is an observer whose owner
// is the other side's state. Values are compared before they are written, so
// every change crosses once and comes back to a stop.

#include "Cellarbase/Sources/DevKit/Support/SourceLocation.h"
#include "Cellarbase/Sources/DevKit/ValueBox/DataBox.h"

#include <concepts>
#include <functional>
#include <memory>

template <class T, class V>
class ViewStateKeyPath;

template <class T>
class ViewState : public DataBox<T> {
public:
    explicit ViewState(T value) : DataBox<T>(std::move(value)) {}

    std::string typeName() const override { return "ViewState"; }

    template <class C, class V>
    std::shared_ptr<ViewStateKeyPath<T, V>> operator[](V C::*member) {
        return std::make_shared<ViewStateKeyPath<T, V>>(this->shared_from_this(), DataBoxKeyPath<T, V>(member));
    }

    // Binds the whole values of two states.
    void bind(const std::shared_ptr<ViewState<T>>& other,
              SourceLocation location = SourceLocation::current())
        requires std::equality_comparable<T>;
    // Binds the whole value of this state to property T of another state.
    template <class U>
    void bind(const std::shared_ptr<ViewStateKeyPath<U, T>>& other,
              SourceLocation location = SourceLocation::current())
        requires std::equality_comparable<T>;
};

template <class T, class V>
class ViewStateKeyPath : public DataBoxHelper<T, V> {
public:
    ViewStateKeyPath(std::shared_ptr<DataBox<T>> databox, DataBoxKeyPath<T, V> keyPath)
        : DataBoxHelper<T, V>(std::move(databox), std::move(keyPath)) {}

    // Binds this property to property V of another state. Nothing is bound
    // when either view was made on a box that is not a ViewState.
    template <class U>
    void bind(const std::shared_ptr<ViewStateKeyPath<U, V>>& other,
              SourceLocation location = SourceLocation::current())
        requires std::equality_comparable<V>;
    // Binds this property to the whole value of another state.
    void bind(const std::shared_ptr<ViewState<V>>& other,
              SourceLocation location = SourceLocation::current())
        requires std::equality_comparable<V>;
};

template <class T>
class AnimateViewState : public ViewState<T> {
public:
    explicit AnimateViewState(T value) : ViewState<T>(std::move(value)) {}

    bool animated() const { return animated_; }
    void setAnimated(bool animated) { animated_ = animated; }

    using ViewState<T>::notify;
    // Replaces the value and notifies with `animated` readable meanwhile;
    // ends with `animated` false.
    virtual void notify(bool animated, const T& value) {
        animated_ = animated;
        this->notify(value);
        animated_ = false;
    }
    virtual void perform(bool animated, const std::function<void()>& block) {
        animated_ = animated;
        if (block) block();
        animated_ = false;
    }

private:
    bool animated_ = false;
};

namespace viewstate_detail {

// One side of a binding: a whole state, or one property of a state.
template <class X>
void transferWhole(DataBox<X>& state, const X& v) {
    if (state.value() == v) return;
    state.notify(v);
}

template <class X, class V>
void transferProperty(DataBox<X>& state, const DataBoxKeyPath<X, V>& path, const V& v) {
    X value = state.value();
    if (path.get(value) == v) return;
    // Written even while the state is updating; only the notification drops.
    path.set(value, v);
    state.setValue(std::move(value));
    state.notifyWithKey(path.hashValue());
}

}  // namespace viewstate_detail

template <class T>
void ViewState<T>::bind(const std::shared_ptr<ViewState<T>>& other, SourceLocation)
    requires std::equality_comparable<T>
{
    if (!other) return;
    auto self = std::static_pointer_cast<DataBox<T>>(this->shared_from_this());
    std::shared_ptr<DataBox<T>> b = other;
    self->template observe<DataBox<T>>(b, [](DataBox<T>& target, const T& v) {
        viewstate_detail::transferWhole(target, v);
    });
    b->template observe<DataBox<T>>(self, [](DataBox<T>& target, const T& v) {
        viewstate_detail::transferWhole(target, v);
    });
}

template <class T>
template <class U>
void ViewState<T>::bind(const std::shared_ptr<ViewStateKeyPath<U, T>>& other, SourceLocation)
    requires std::equality_comparable<T>
{
    if (!other) return;
    auto self = std::static_pointer_cast<DataBox<T>>(this->shared_from_this());
    auto b = other->databox();
    auto path = other->keyPath();
    self->template observe<DataBox<U>>(b, [path](DataBox<U>& target, const T& v) {
        viewstate_detail::transferProperty(target, path, v);
    });
    b->template observe<DataBox<T>>(self, path.hashValue(), [path](DataBox<T>& target, const U& v) {
        viewstate_detail::transferWhole(target, path.get(v));
    });
}

template <class T, class V>
template <class U>
void ViewStateKeyPath<T, V>::bind(const std::shared_ptr<ViewStateKeyPath<U, V>>& other, SourceLocation)
    requires std::equality_comparable<V>
{
    if (!other) return;
    auto a = this->databox();
    auto b = other->databox();
    if (!std::dynamic_pointer_cast<ViewState<T>>(a) || !std::dynamic_pointer_cast<ViewState<U>>(b)) return;
    auto pathA = this->keyPath();
    auto pathB = other->keyPath();
    a->template observe<DataBox<U>>(b, pathA.hashValue(), [pathA, pathB](DataBox<U>& target, const T& v) {
        viewstate_detail::transferProperty(target, pathB, pathA.get(v));
    });
    b->template observe<DataBox<T>>(a, pathB.hashValue(), [pathA, pathB](DataBox<T>& target, const U& v) {
        viewstate_detail::transferProperty(target, pathA, pathB.get(v));
    });
}

template <class T, class V>
void ViewStateKeyPath<T, V>::bind(const std::shared_ptr<ViewState<V>>& other, SourceLocation)
    requires std::equality_comparable<V>
{
    if (!other) return;
    auto a = this->databox();
    std::shared_ptr<DataBox<V>> b = other;
    auto path = this->keyPath();
    a->template observe<DataBox<V>>(b, path.hashValue(), [path](DataBox<V>& target, const T& v) {
        viewstate_detail::transferWhole(target, path.get(v));
    });
    b->template observe<DataBox<T>>(a, [path](DataBox<T>& target, const V& v) {
        viewstate_detail::transferProperty(target, path, v);
    });
}
