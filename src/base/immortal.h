// Storage for an object that lives as long as the library holding it.
//
// A host may call into the plug-in from its exit handlers, after the
// library's static destructors would have run, so objects such calls reach
// are never destroyed. Keeping them in the library's own static storage
// rather than on the heap leaves nothing behind when a host unloads the
// library: loading and unloading it again and again does not grow the heap.
//
// Immortal<T> has a trivial destructor; T's never runs.
#pragma once

#include <new>
#include <utility>

namespace base {

template <typename T>
class Immortal {
 public:
  template <typename... Args>
  explicit Immortal(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;

  T& operator*() { return *Get(); }
  const T& operator*() const { return *Get(); }
  T* operator->() { return Get(); }
  const T* operator->() const { return Get(); }
  T* Get() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* Get() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace base
