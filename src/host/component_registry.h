// The process-wide registry of live components, filed under handle numbers.
//
// The table is copy-on-write: every change publishes a new copy, and a
// published table is never modified again. Changes are serialised by a
// mutex; lookups take no lock and never wait (they may run on the audio
// thread). Handle numbers start at 1, are never reused, and the entry of a
// released component stays empty for the rest of the process.
#pragma once

#include <cstdint>
#include <memory>

#include "host/component_wrapper.h"

namespace tavrok::host {

// Files `wrapper` under a fresh handle, stores the handle in wrapper->id and
// answers it. [thread-safe]
uintptr_t registerComponent(std::shared_ptr<componentWrapper> wrapper);
// Empties the handle's entry and answers the former wrapper; null when the
// handle names no live component. [thread-safe]
std::shared_ptr<componentWrapper> unregisterComponent(uintptr_t handle);
// The live component of `handle`, or null (always for 0). Lock-free and
// allocation-free. [thread-safe]
std::shared_ptr<componentWrapper> lookupComponent(uintptr_t handle);

}  // namespace tavrok::host
