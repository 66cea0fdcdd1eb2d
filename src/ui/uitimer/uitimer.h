// Periodic callbacks on the main thread without help from the host: Core
// Foundation run-loop timers on the main run loop, in the common modes, so
// ticks go on while menus, modal panels or live resizing run the loop in
// other modes. Core Foundation and the Objective-C runtime are bound by name
// on the first Start, so loading the plug-in alone touches neither; a failed
// binding is kept and answered by every later Start.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"

namespace tavrok::ui::uitimer {

// Ends one timer. Only the first call acts; later calls do nothing.
// [thread-safe]
using Stop = std::function<void()>;

// Calls `callback` every `interval` nanoseconds on the main thread, the first
// time one interval after the start, until the answered Stop runs. A
// non-positive interval or an empty callback fails with "uitimer: invalid
// interval or callback". The callback runs without any lock held, so it may
// start and stop timers, its own included; a fault inside it is logged
// ("uitimer: panic in tick: %v") and the timer keeps running. [thread-safe]
base::Result<Stop> Start(int64_t interval, std::function<void()> callback);

}  // namespace tavrok::ui::uitimer
