// Building blocks of the objects this host hands to a plug-in: an interface
// record that knows its owner, and a reference count.
//
// The C++ owner (a test, usually on the stack) decides when a host object
// goes away; `release` reaching zero frees nothing. The count is kept so
// that a test can check that the plug-in balanced its addRef and release
// calls. A host object must therefore outlive the plug-in's use of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "vst3/abi/types.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

// The record the plug-in sees: the interface (its table pointer first) and,
// after it, the C++ object that implements it.
template <class Interface, class Owner>
struct Face : Interface {
  Owner* owner = nullptr;
};

// The owner behind an interface pointer the plug-in passed back as `self`.
template <class Owner, class Interface>
Owner* OwnerOf(void* self) {
  return static_cast<Face<Interface, Owner>*>(static_cast<Interface*>(self))->owner;
}

// [thread-safe]
class RefCount {
 public:
  // The owner's own reference is the first one.
  uint32_t AddRef() {
    add_ref_calls_.fetch_add(1, std::memory_order_relaxed);
    return static_cast<uint32_t>(count_.fetch_add(1, std::memory_order_acq_rel) + 1);
  }
  uint32_t Release() {
    release_calls_.fetch_add(1, std::memory_order_relaxed);
    return static_cast<uint32_t>(count_.fetch_sub(1, std::memory_order_acq_rel) - 1);
  }

  // Signed, so that an extra release shows as a value below 1.
  int32_t Count() const { return count_.load(std::memory_order_acquire); }
  int32_t AddRefCalls() const { return add_ref_calls_.load(std::memory_order_relaxed); }
  int32_t ReleaseCalls() const { return release_calls_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> count_{1};
  std::atomic<int32_t> add_ref_calls_{0};
  std::atomic<int32_t> release_calls_{0};
};

// One interface a host object answers: `object` is what queryInterface hands
// out for `iid`; null means the object does not offer it at the moment.
struct Answer {
  const abi::TUID& iid;
  void* object;
};

// queryInterface of a host object: the first answer whose identifier matches,
// with one reference added; kNoInterface (and null) for any other identifier;
// kInvalidArgument for a null identifier or result pointer.
inline abi::tresult AnswerQuery(RefCount& refs, const char* iid, void** obj,
                                std::initializer_list<Answer> answers) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  for (const Answer& answer : answers) {
    if (answer.object != nullptr && abi::SameTUID(iid, answer.iid)) {
      refs.AddRef();
      *obj = answer.object;
      return abi::kResultOk;
    }
  }
  return abi::kNoInterface;
}

}  // namespace vsthost
