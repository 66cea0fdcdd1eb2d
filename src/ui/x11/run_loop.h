// The host's run loop as the X11 kit uses it: a repeating timer and a watch
// on a file descriptor, each a small reference-counted handler object
// (ITimerHandler, IEventHandler) registered with the host's IRunLoop. The
// host calls the handlers on its user-interface thread.
//
// Stopping unregisters the handler and drops the kit's reference; a host
// that still holds a reference of its own keeps the object, and a call that
// arrives after the stop does nothing. A stop made from inside the host's
// call to a kit handler of the same kind (a timer's tick, a watch's call)
// only silences the handler at once; the host's list is changed a little
// later, outside its walk of that list (see run_loop.cc). Callbacks run under a fault guard
// that logs the fault and returns, so nothing unwinds into the host.
//
// Threads: [main-thread] (the host's user-interface thread) for everything
// except the reference counts, which are atomic.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "vst3/abi/run_loop.h"

namespace tavrok::ui::x11 {

namespace abi = tavrok::vst3::abi;

// One registration on a run loop; its destructor stops it.
class RunLoopRegistration {
 public:
  virtual ~RunLoopRegistration() = default;
  // Unregisters the handler; later host calls do nothing. A second call does
  // nothing. [main-thread]
  virtual void Stop() = 0;
};

// Calls `tick` every `milliseconds` (at least 1). Fails when the run loop
// refuses the timer. [main-thread]
base::Result<std::unique_ptr<RunLoopRegistration>> StartRunLoopTimer(abi::IRunLoop* loop,
                                                                     uint64_t milliseconds,
                                                                     std::function<void()> tick);
// Calls `ready` whenever `fd` is readable. `released`, when given, runs once
// the host no longer watches `fd` (after a stop, perhaps a little later): the
// place to close a descriptor the watch owns, so that the host never polls a
// closed (or reused) descriptor number. [main-thread]
base::Result<std::unique_ptr<RunLoopRegistration>> WatchRunLoopDescriptor(
    abi::IRunLoop* loop, int fd, std::function<void()> ready, std::function<void()> released = nullptr);

// Writes one line "x11: %s" to the standard error stream. [thread-safe]
void LogLine(std::string_view text);

// Runs `body` behind the fault guard, whose log line reads "x11: panic in
// %s: %v".
// [main-thread]
void GuardCallback(std::string_view where, const std::function<void()>& body);

}  // namespace tavrok::ui::x11
