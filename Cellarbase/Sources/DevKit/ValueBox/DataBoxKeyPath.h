#pragma once
// A writable path from a box's value type T to one property of type V, made
// from a data-member pointer: of T itself when T is a value type, or of the
// object that T points to when T is a shared pointer to a class (writing then
// changes the shared object, as a reference type's property would).
//
// Equal paths have equal, non-zero hash values; observers of a key-path view
// are registered and notified under that hash.

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace databox_detail {

template <class T>
struct PointeeOf {
    using type = void;
};
template <class C>
struct PointeeOf<std::shared_ptr<C>> {
    using type = C;
};

template <class C, class M>
std::size_t memberHash(M C::*member) {
    // A data-member pointer is the member's offset.
    static_assert(sizeof(member) == sizeof(std::size_t));
    std::size_t offset = 0;
    std::memcpy(&offset, &member, sizeof(member));
    std::size_t h = typeid(C).hash_code() * 1000003u ^ typeid(M).hash_code() * 31u ^ (offset + 0x9e3779b97f4a7c15ull);
    return h == 0 ? 1 : h;  // 0 means "every notification"
}

}  // namespace databox_detail

template <class T, class V>
class DataBoxKeyPath {
public:
    // A property of the value type itself.
    template <class C>
        requires std::is_same_v<C, T>
    DataBoxKeyPath(V C::*member)
        : get_([member](const T& v) { return v.*member; }),
          set_([member](T& v, const V& x) { v.*member = x; }),
          hash_(databox_detail::memberHash(member)) {}

    // A property of the object a shared pointer value points to; a null
    // pointer reads as V's default and ignores writes.
    template <class C>
        requires std::is_same_v<C, typename databox_detail::PointeeOf<T>::type>
    DataBoxKeyPath(V C::*member)
        : get_([member](const T& v) { return v ? (*v).*member : V{}; }),
          set_([member](T& v, const V& x) {
              if (v) (*v).*member = x;
          }),
          hash_(databox_detail::memberHash(member)) {}

    V get(const T& value) const { return get_(value); }
    void set(T& value, const V& property) const { set_(value, property); }
    std::size_t hashValue() const { return hash_; }

private:
    std::function<V(const T&)> get_;
    std::function<void(T&, const V&)> set_;
    std::size_t hash_;
};
