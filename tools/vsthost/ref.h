// An owning reference to an interface pointer of the other side: it drops
// its reference through the object's own `release` slot.
#pragma once

#include <utility>

#include "vst3/abi/funknown.h"
#include "vst3/abi/iid_of.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

// [main-thread] like the objects it usually holds; the reference count
// itself may be changed from any thread.
template <class Interface>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : ptr_(other.ptr_) { AddRef(); }
  Ref(Ref&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~Ref() { Reset(); }

  // Takes over a reference the caller already owns (a created or queried object).
  static Ref Adopt(Interface* ptr) {
    Ref ref;
    ref.ptr_ = ptr;
    return ref;
  }
  // Adds a reference of its own.
  static Ref Retain(Interface* ptr) {
    Ref ref = Adopt(ptr);
    ref.AddRef();
    return ref;
  }

  Interface* Get() const { return ptr_; }
  Interface* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  void Reset() {
    if (Interface* ptr = std::exchange(ptr_, nullptr)) ptr->vtbl->release(ptr);
  }
  // Hands the reference to the caller.
  Interface* Detach() { return std::exchange(ptr_, nullptr); }

 private:
  void AddRef() {
    if (ptr_) ptr_->vtbl->addRef(ptr_);
  }
  Interface* ptr_ = nullptr;
};

// Asks `object` (any interface pointer) for `Interface`; empty when it is
// null or does not answer it.
template <class Interface, class From>
Ref<Interface> Query(From* object) {
  if (object == nullptr) return {};
  void* found = nullptr;
  if (object->vtbl->queryInterface(object, abi::kIidOf<Interface>.data(), &found) != abi::kResultOk) {
    return {};
  }
  return Ref<Interface>::Adopt(static_cast<Interface*>(found));
}

}  // namespace vsthost
