#pragma once
// A global (or any variable) that a test changes for a scope and puts back.

#include <utility>

namespace testsupport {

// Keeps `target`'s value and gives it back at the end of the scope; the
// second form also assigns `value` for the scope.
template <class T>
class ScopedValue {
 public:
  explicit ScopedValue(T& target) : target_(target), old_(target) {}
  template <class V>
  ScopedValue(T& target, V&& value) : ScopedValue(target) {
    target_ = std::forward<V>(value);
  }
  ~ScopedValue() { target_ = std::move(old_); }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& target_;
  T old_;
};

template <class T>
ScopedValue(T&) -> ScopedValue<T>;
template <class T, class V>
ScopedValue(T&, V&&) -> ScopedValue<T>;

}  // namespace testsupport
