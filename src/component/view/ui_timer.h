// The main-thread timer the view falls back on when the host offers no run
// loop of its own: the UI timer's Core Foundation run-loop timers. Where
// Core Foundation cannot be bound (any platform but macOS) every start fails
// with the binding's error, and the view tells the editor that timers are
// not implemented.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"
#include "framework/plugin/editor.h"

namespace tavrok::component {

// Calls `callback` every `interval` nanoseconds on the main thread until the
// answered stop runs (only its first call acts). Fails with "uitimer:
// invalid interval or callback" for a non-positive interval or no callback.
// [thread-safe]
base::Result<plugin::EditorTimerStop> StartUiTimer(int64_t interval, std::function<void()> callback);

}  // namespace tavrok::component
