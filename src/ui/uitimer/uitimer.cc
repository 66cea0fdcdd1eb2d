/*
 * Runs periodic callbacks from Core Foundation timers on the main run loop. Start binds the
 * libraries once, files the callback in a shared table under a fresh number and creates a timer
 * that carries only that number. On each tick Fire looks the number up and runs what it finds, so
 * a tick arriving after the stop finds nothing and touches no freed memory. A mutex guards the
 * table and the counter, and it is not held while a callback runs.
 */
#include "ui/uitimer/uitimer.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "platform/dynamic_library.h"
#include "ui/uitimer/platform_paths.h"

namespace tavrok::ui::uitimer {
namespace {

// The Core Foundation types this file needs, as the C interface passes them.
using CfTimerRef = void*;
using CfRunLoopRef = void*;
using CfStringRef = const void*;
using CfTimerCallout = void (*)(CfTimerRef timer, void* info);

// The timer context Core Foundation reads at creation: five pointer-sized
// fields. The identifier travels in `info`.
struct CfTimerContext {
  intptr_t version = 0;
  void* info = nullptr;
  // The retain and release hooks stay null because info carries a plain number, not an object with
  // a lifetime.
  const void* (*retain)(const void*) = nullptr;
  void (*release)(const void*) = nullptr;
  CfStringRef (*copy_description)(const void*) = nullptr;
};

struct CfBindings {
  CfTimerRef (*timer_create)(const void* allocator, double fire_date, double interval, unsigned long flags,
                             long order, CfTimerCallout callout, CfTimerContext* context) = nullptr;
  double (*absolute_time_get_current)() = nullptr;
  CfRunLoopRef (*run_loop_get_main)() = nullptr;
  void (*run_loop_add_timer)(CfRunLoopRef loop, CfTimerRef timer, CfStringRef mode) = nullptr;
  void (*timer_invalidate)(CfTimerRef timer) = nullptr;
  void (*release)(const void* object) = nullptr;
  void* (*pool_push)() = nullptr;
  void (*pool_pop)(void* pool) = nullptr;
  CfStringRef common_modes = nullptr;
  CfTimerCallout callout = nullptr;
};

// Never destroyed, like the error below: a timer stopped from a host's exit
// handler still finds them (libc++'s mutex has a destructor).
base::Immortal<std::mutex> mu_storage;
std::mutex& mu = *mu_storage;
base::Immortal<std::map<uintptr_t, std::function<void()>>> ticks_storage;
std::map<uintptr_t, std::function<void()>>& ticks = *ticks_storage;  // guarded by mu
// Incremented before use, so the first timer gets 1. Numbers are not handed out again after a
// stop, so a late tick cannot reach another timer's callback.
uintptr_t next_id = 0;                                               // guarded by mu

std::once_flag cf_once;
base::Immortal<base::Error> cf_err_storage;
base::Error& cf_err = *cf_err_storage;
CfBindings cf;

// [main-thread] The run loop's callout. Nothing unwinds into Core Foundation.
void Fire(CfTimerRef /*timer*/, void* info) {
  // Each tick gets its own pool, opened outside the guard so that it is still drained after a
  // callback has faulted.
  void* pool = cf.pool_push();
  base::GuardEntry("uitimer", "tick", [&] {
    std::function<void()> callback;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto found = ticks.find(reinterpret_cast<uintptr_t>(info));
      // A copy, not a reference: the callback may stop its own timer, which erases the table entry
      // while the callback is still running. The copy also lets the lock go before the call, so
      // the callback can use Start and Stop without deadlock.
      if (found != ticks.end()) callback = found->second;
    }
    if (callback) callback();
  });
  cf.pool_pop(pool);
}

template <class F>
base::Error Bind(void* library, const char* name, F& out) {
  void* symbol = quirnel::platform::FindSymbol(library, name);
  if (symbol == nullptr) return base::Error::New(LoaderError(name));
  out = SymbolAs<F>(symbol);
  return {};
}

base::Error LoadOnce() {
  const char* cf_path = PlatformLibraryPath(PlatformLibrary::kCoreFoundation);
  void* core = quirnel::platform::OpenSystemLibrary(cf_path);
  if (core == nullptr) return base::Error::New(LoaderError(cf_path));
  const char* objc_path = PlatformLibraryPath(PlatformLibrary::kObjcRuntime);
  void* objc = quirnel::platform::OpenSystemLibrary(objc_path);
  if (objc == nullptr) return base::Error::New(LoaderError(objc_path));

  CfBindings b;
  base::Error err;
  if ((err = Bind(core, "CFRunLoopTimerCreate", b.timer_create))) return err;
  if ((err = Bind(core, "CFAbsoluteTimeGetCurrent", b.absolute_time_get_current))) return err;
  if ((err = Bind(core, "CFRunLoopGetMain", b.run_loop_get_main))) return err;
  if ((err = Bind(core, "CFRunLoopAddTimer", b.run_loop_add_timer))) return err;
  if ((err = Bind(core, "CFRunLoopTimerInvalidate", b.timer_invalidate))) return err;
  if ((err = Bind(core, "CFRelease", b.release))) return err;
  if ((err = Bind(objc, "objc_autoreleasePoolPush", b.pool_push))) return err;
  if ((err = Bind(objc, "objc_autoreleasePoolPop", b.pool_pop))) return err;
  const CfStringRef* modes = nullptr;
  // This symbol is a variable, so binding yields its address and the mode string is read through
  // it.
  if ((err = Bind(core, "kCFRunLoopCommonModes", modes))) return err;
  b.common_modes = *modes;
  b.callout = &Fire;
  // Published in one step after every lookup has succeeded.
  cf = b;
  return {};
}

void Load() {
  // Catching here keeps call_once from seeing an exception, which would leave the flag unset and
  // repeat the load on the next Start.
  try {
    cf_err = LoadOnce();
  } catch (...) {
    cf_err = base::Errorf("uitimer: loading CoreFoundation: %v", base::CurrentFaultText());
  }
}

// One live timer; shared by its stop operation's copies.
struct LiveTimer {
  uintptr_t id = 0;
  CfTimerRef timer = nullptr;
  std::unique_ptr<CfTimerContext> context;
  std::atomic<bool> stopped{false};

  void Stop() {
    // The exchange lets exactly one caller through, even when copies of the stop operation run on
    // several threads, so the timer is released once.
    if (stopped.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Erased before the timer is invalidated, so a tick that has not yet looked up its callback
      // does nothing. One that already copied it still runs to its end.
      ticks.erase(id);
    }
    cf.timer_invalidate(timer);
    // Drops the reference obtained from timer_create; invalidating has already taken the timer off
    // its run loop.
    cf.release(timer);
  }
};

void Forget(uintptr_t id) {
  std::lock_guard<std::mutex> lock(mu);
  ticks.erase(id);
}

}  // namespace

base::Result<Stop> Start(int64_t interval, std::function<void()> callback) {
  if (interval <= 0 || !callback) return base::Error::New("uitimer: invalid interval or callback");
  std::call_once(cf_once, Load);
  if (cf_err) return cf_err;

  auto live = std::make_shared<LiveTimer>();
  {
    // The entry goes in before the timer joins the run loop, because Start may run on another
    // thread and the main thread could tick before Start returns.
    std::lock_guard<std::mutex> lock(mu);
    live->id = ++next_id;
    ticks.emplace(live->id, std::move(callback));
  }
  live->context = std::make_unique<CfTimerContext>();
  live->context->info = reinterpret_cast<void*>(live->id);

  // The part below a second and the whole seconds are converted separately: 1'500'000'000 gives
  // 0.5 + 1.0 = 1.5 seconds.
  const double seconds =
      static_cast<double>(interval % 1'000'000'000) / 1e9 + static_cast<double>(interval / 1'000'000'000);
  const double first_fire = cf.absolute_time_get_current() + seconds;
  live->timer = cf.timer_create(nullptr, first_fire, seconds, 0, 0, cf.callout, live->context.get());
  if (live->timer == nullptr) {
    // Takes back the entry made above, since no timer or stop operation will exist to remove it.
    Forget(live->id);
    return base::Error::New("uitimer: CFRunLoopTimerCreate failed");
  }
  cf.run_loop_add_timer(cf.run_loop_get_main(), live->timer, cf.common_modes);
  // The closure shares ownership of the timer record. Dropping it without calling it does not stop
  // the timer, because the record's destructor neither invalidates the timer nor erases the entry.
  return Stop([live] { live->Stop(); });
}

}  // namespace tavrok::ui::uitimer
