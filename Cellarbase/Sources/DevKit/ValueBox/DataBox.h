#pragma once
// An observable value: a box holding one value of type T that calls its
// observers when a change is announced. Each observer is registered for an
// owner that the box holds weakly and hands back on every call, so observers
// fall silent by themselves once their owner is gone. A key-path view
// (DataBoxHelper) observes and writes one property inside the value.
//
// Everything runs synchronously on the calling thread; a box and its views
// are used from one thread. Boxes are shared objects: make them with
// std::make_shared (key-path views keep their box alive).

#include "Cellarbase/Sources/DevKit/ValueBox/DataBoxKeyPath.h"
#include "Cellarbase/Sources/DevKit/ValueBox/DataBoxUserInfo.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

template <class T, class V>
class DataBoxHelper;

// Callback forms, with the owner type taken from the owner argument alone.
template <class O, class X>
using DataBoxBlock = std::type_identity_t<std::function<void(O&, const X&)>>;
template <class O>
using DataBoxSelector = void (std::type_identity_t<O>::*)();

template <class T>
class DataBox : public std::enable_shared_from_this<DataBox<T>> {
public:
    template <class O>
    using Block = DataBoxBlock<O, T>;
    template <class O>
    using Selector = DataBoxSelector<O>;

    // One registered observer: its callback and the key it listens to
    // (0: every notification).
    struct BlockObject {
        std::function<void(const std::shared_ptr<void>& owner, const T& value)> block;
        std::size_t key = 0;
        bool removed = false;
    };

    explicit DataBox(T value) : value_(std::move(value)) {}
    virtual ~DataBox() = default;
    DataBox(const DataBox&) = delete;
    DataBox& operator=(const DataBox&) = delete;

    // Reading gives a copy; setValue replaces the value without notifying.
    T value() const { return value_; }
    void setValue(T value) { value_ = std::move(value); }
    const std::optional<DataBoxUserInfo>& userInfo() const { return userInfo_; }
    void setUserInfo(std::optional<DataBoxUserInfo> info) { userInfo_ = std::move(info); }
    // While true, every notification of this box is dropped.
    bool updating() const { return updating_; }
    void setUpdating(bool updating) { updating_ = updating; }

    virtual std::string typeName() const { return "DataBox"; }

    // Changes the value in place through `block`, then notifies everybody
    // once, with `userInfo` readable from the box while the observers run.
    virtual void update(std::optional<DataBoxUserInfo> userInfo, const std::function<void(T&)>& block) {
        auto previousInfo = std::exchange(userInfo_, std::move(userInfo));
        const bool previousUpdating = std::exchange(updating_, true);
        if (block) block(value_);
        updating_ = previousUpdating;
        notifyWithKey(0);
        userInfo_ = std::move(previousInfo);
    }
    // Replaces the value, then notifies everybody.
    virtual void notify(const T& value) {
        value_ = value;
        notifyWithKey(0);
    }
    // Notifies everybody with the current value.
    virtual void notify() { notifyWithKey(0); }

    template <class O>
    void observe(const std::shared_ptr<O>& owner, Block<O> block) {
        observe(owner, 0, std::move(block));
    }
    // Performs the owner's method on every notification, and once now.
    template <class O>
    void observe(const std::shared_ptr<O>& owner, Selector<O> selector) {
        observe<O>(owner, 0, [selector](O& o, const T&) { (o.*selector)(); });
    }
    // The registration every other form ends in: a missing block registers
    // nothing; otherwise the block runs at once with the current value, and
    // then on every notification with key 0 or `key`.
    template <class O>
    void observe(const std::shared_ptr<O>& owner, std::size_t key, Block<O> block) {
        if (!block || !owner) return;
        auto object = std::make_shared<BlockObject>();
        object->key = key;
        object->block = [block](const std::shared_ptr<void>& o, const T& v) { block(*static_cast<O*>(o.get()), v); };
        std::weak_ptr<void> weakOwner = std::static_pointer_cast<void>(owner);
        addBlockObject(object, weakOwner);
        T snapshot = value_;
        block(*owner, snapshot);
    }

    // Like observe(), but runs only when the announced value differs from
    // the last one this observer saw (so not at registration).
    template <class O>
        requires std::equality_comparable<T>
    void observeChange(const std::shared_ptr<O>& owner, Block<O> block) {
        if (!block) return;
        auto last = std::make_shared<T>(value_);
        observe<O>(owner, 0, [last, block](O& o, const T& v) {
            if (v == *last) return;
            *last = v;
            block(o, v);
        });
    }
    template <class O>
        requires std::equality_comparable<T>
    void observeChange(const std::shared_ptr<O>& owner, Selector<O> selector) {
        observeChange<O>(owner, [selector](O& o, const T&) { (o.*selector)(); });
    }

    // A new view of one property on every access.
    template <class C, class V>
    std::shared_ptr<DataBoxHelper<T, V>> operator[](V C::*member) {
        return std::make_shared<DataBoxHelper<T, V>>(this->shared_from_this(), DataBoxKeyPath<T, V>(member));
    }

    virtual void removeAllObservers() {
        for (auto& e : blocks_) e.object->removed = true;
        blocks_.clear();
    }

    // Notifies the observers selected by `key` (0 selects all) with one
    // snapshot of the value; dropped while `updating` is true.
    void notifyWithKey(std::size_t key) {
        if (updating_) return;
        const T snapshot = value_;
        // Walk a copy: observers may register or clear observers meanwhile.
        const auto entries = blocks_;
        for (const auto& e : entries) {
            if (e.object->removed) continue;
            if (!(e.object->key == 0 || key == 0 || e.object->key == key)) continue;
            auto owner = e.owner.lock();
            if (!owner || !e.object->block) continue;
            e.object->block(owner, snapshot);
        }
    }

    std::size_t observerCount() const {
        std::size_t n = 0;
        for (const auto& e : blocks_) n += e.owner.expired() ? 0 : 1;
        return n;
    }

private:
    struct Entry {
        std::shared_ptr<BlockObject> object;  // held strongly
        std::weak_ptr<void> owner;            // held weakly
    };

    void addBlockObject(const std::shared_ptr<BlockObject>& object, const std::weak_ptr<void>& owner) {
        // Entries of released owners read as absent; drop them here.
        std::erase_if(blocks_, [](const Entry& e) { return e.owner.expired(); });
        blocks_.push_back({object, owner});
    }

    T value_;
    std::optional<DataBoxUserInfo> userInfo_;
    bool updating_ = false;
    std::vector<Entry> blocks_;
};

// A view of one property of a box's value. It keeps its box alive.
template <class T, class V>
class DataBoxHelper {
public:
    template <class O>
    using PropertyBlock = DataBoxBlock<O, V>;
    template <class O>
    using Selector = DataBoxSelector<O>;

    DataBoxHelper(std::shared_ptr<DataBox<T>> databox, DataBoxKeyPath<T, V> keyPath)
        : databox_(std::move(databox)), keyPath_(std::move(keyPath)) {}
    virtual ~DataBoxHelper() = default;

    const std::shared_ptr<DataBox<T>>& databox() const { return databox_; }
    void setDatabox(std::shared_ptr<DataBox<T>> box) { databox_ = std::move(box); }
    const DataBoxKeyPath<T, V>& keyPath() const { return keyPath_; }
    void setKeyPath(DataBoxKeyPath<T, V> path) { keyPath_ = std::move(path); }

    // Runs at once with the current property, then on notifications of this
    // key path and on those of the whole box.
    template <class O>
    void observe(const std::shared_ptr<O>& owner, PropertyBlock<O> block) {
        if (!block) return;
        auto path = keyPath_;
        databox_->template observe<O>(owner, path.hashValue(),
                                      [path, block](O& o, const T& v) { block(o, path.get(v)); });
    }
    // Registered for the whole box: runs on every notification of the box.
    template <class O>
    void observe(const std::shared_ptr<O>& owner, Selector<O> selector) {
        databox_->observe(owner, selector);
    }
    // Writes the property (always, even while the box is updating), then
    // notifies the observers of this key path and of the whole box.
    virtual void notify(const V& property) {
        T value = databox_->value();
        keyPath_.set(value, property);
        databox_->setValue(std::move(value));
        databox_->notifyWithKey(keyPath_.hashValue());
    }

    template <class O>
        requires std::equality_comparable<V>
    void observeChange(const std::shared_ptr<O>& owner, PropertyBlock<O> block) {
        if (!block) return;
        auto path = keyPath_;
        auto last = std::make_shared<V>(path.get(databox_->value()));
        databox_->template observe<O>(owner, path.hashValue(), [path, last, block](O& o, const T& v) {
            V property = path.get(v);
            if (property == *last) return;
            *last = property;
            block(o, property);
        });
    }
    template <class O>
        requires std::equality_comparable<V>
    void observeChange(const std::shared_ptr<O>& owner, Selector<O> selector) {
        observeChange<O>(owner, [selector](O& o, const V&) { (o.*selector)(); });
    }

private:
    std::shared_ptr<DataBox<T>> databox_;
    DataBoxKeyPath<T, V> keyPath_;
};
