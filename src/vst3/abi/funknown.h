// The base of every interface: a pointer to an object whose first word
// points at a table of functions, the first three of which are these.
//
// Every method takes the object pointer first. The tables declare it as
// `void* self` so one implementation function can serve any interface
// pointer; C++ references in the published signatures are pointers here,
// which is the same at the binary level.
#pragma once

#include "vst3/abi/types.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

// [thread-safe] on every object: reference counts may change on any thread.
using QueryInterfaceFn = tresult (*)(void* self, const char* iid, void** obj);
using AddRefFn = uint32 (*)(void* self);
using ReleaseFn = uint32 (*)(void* self);

struct FUnknownVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
};

struct FUnknown {
  const FUnknownVtbl* vtbl;
};

// Tables are checked slot by slot: a table of N slots is N function pointers.
inline constexpr std::size_t kSlot = sizeof(void*);

static_assert(sizeof(FUnknownVtbl) == 3 * kSlot);
static_assert(offsetof(FUnknownVtbl, queryInterface) == 0 * kSlot);
static_assert(offsetof(FUnknownVtbl, addRef) == 1 * kSlot);
static_assert(offsetof(FUnknownVtbl, release) == 2 * kSlot);
static_assert(sizeof(FUnknown) == sizeof(void*));

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
