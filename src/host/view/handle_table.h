// The process-wide table of integer handles through which the C view and
// timer objects reach their C++ side: the C objects store only the integer,
// so a host that calls a view after its bridge went finds nothing instead of
// freed memory.
//
// Handles are non-zero, never reused, and shared by both kinds of entry.
// The table takes a mutex: hosts make view calls on their user-interface
// thread, but nothing stops one from releasing a view elsewhere. The lookups
// hand out shared references, so an entry deleted during a call stays alive
// until the call returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tavrok::host {

class editorViewBridge;

// A timer's callback as the editor gave it.
using timerCallback = std::function<void()>;

// [thread-safe] all of them.
uintptr_t enterBridgeHandle(std::shared_ptr<editorViewBridge> bridge);
uintptr_t enterTimerHandle(std::shared_ptr<timerCallback> callback);
// Null for 0, a deleted handle or an entry of the other kind.
std::shared_ptr<editorViewBridge> lookupBridgeHandle(uintptr_t handle);
std::shared_ptr<timerCallback> lookupTimerHandle(uintptr_t handle);
// Nothing for 0 or a handle already deleted.
void deleteHandle(uintptr_t handle);
// How many handles are live; for tests.
size_t liveHandleCount();

}  // namespace tavrok::host
