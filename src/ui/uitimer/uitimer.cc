#include "ui/uitimer/uitimer.h"

#include <dlfcn.h>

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
#include "ui/uitimer/platform_paths.h"

namespace tavrok::ui::uitimer {
namespace {

// The Core Foundation types this file needs, as the C interface passes them.
using cfTimerRef = void*;
using cfRunLoopRef = void*;
using cfStringRef = const void*;
using cfTimerCallout = void (*)(cfTimerRef timer, void* info);

// The timer context Core Foundation reads at creation: five pointer-sized
// fields. The identifier travels in `info`.
struct cfTimerContext {
  intptr_t version = 0;
  void* info = nullptr;
  const void* (*retain)(const void*) = nullptr;
  void (*release)(const void*) = nullptr;
  cfStringRef (*copyDescription)(const void*) = nullptr;
};

struct cfBindings {
  cfTimerRef (*timerCreate)(const void* allocator, double fireDate, double interval, unsigned long flags,
                            long order, cfTimerCallout callout, cfTimerContext* context) = nullptr;
  double (*absoluteTimeGetCurrent)() = nullptr;
  cfRunLoopRef (*runLoopGetMain)() = nullptr;
  void (*runLoopAddTimer)(cfRunLoopRef loop, cfTimerRef timer, cfStringRef mode) = nullptr;
  void (*timerInvalidate)(cfTimerRef timer) = nullptr;
  void (*release)(const void* object) = nullptr;
  void* (*poolPush)() = nullptr;
  void (*poolPop)(void* pool) = nullptr;
  cfStringRef commonModes = nullptr;
  cfTimerCallout callout = nullptr;
};

// Never destroyed, like the error below: a timer stopped from a host's exit
// handler still finds them (libc++'s mutex has a destructor).
base::Immortal<std::mutex> muStorage;
std::mutex& mu = *muStorage;
base::Immortal<std::map<uintptr_t, std::function<void()>>> ticksStorage;
std::map<uintptr_t, std::function<void()>>& ticks = *ticksStorage;  // guarded by mu
uintptr_t nextID = 0;                                               // guarded by mu

std::once_flag cfOnce;
base::Immortal<base::Error> cfErrStorage;
base::Error& cfErr = *cfErrStorage;
cfBindings cf;

void logTickFault(std::string_view fault) { base::LogFault("uitimer", "tick", fault); }

// [main-thread] The run loop's callout. Nothing unwinds into Core Foundation.
void fire(cfTimerRef /*timer*/, void* info) {
  std::string fault;
  bool faulted = false;
  void* pool = cf.poolPush();
  try {
    std::function<void()> callback;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto found = ticks.find(reinterpret_cast<uintptr_t>(info));
      if (found != ticks.end()) callback = found->second;
    }
    if (callback) callback();
  } catch (const std::exception& e) {
    faulted = true;
    fault = e.what();
  } catch (...) {
    faulted = true;
    fault = "unknown fault";
  }
  cf.poolPop(pool);
  if (faulted) logTickFault(fault);
}

template <class F>
base::Error bind(void* library, const char* name, F& out) {
  dlerror();
  void* symbol = dlsym(library, name);
  if (symbol == nullptr) return base::Error::New(loaderError(name));
  out = symbolAs<F>(symbol);
  return {};
}

base::Error loadOnce() {
  const char* cfPath = platformLibraryPath(platformLibrary::coreFoundation);
  void* core = dlopen(cfPath, RTLD_NOW | RTLD_GLOBAL);
  if (core == nullptr) return base::Error::New(loaderError(cfPath));
  const char* objcPath = platformLibraryPath(platformLibrary::objcRuntime);
  void* objc = dlopen(objcPath, RTLD_NOW | RTLD_GLOBAL);
  if (objc == nullptr) return base::Error::New(loaderError(objcPath));

  cfBindings b;
  base::Error err;
  if ((err = bind(core, "CFRunLoopTimerCreate", b.timerCreate))) return err;
  if ((err = bind(core, "CFAbsoluteTimeGetCurrent", b.absoluteTimeGetCurrent))) return err;
  if ((err = bind(core, "CFRunLoopGetMain", b.runLoopGetMain))) return err;
  if ((err = bind(core, "CFRunLoopAddTimer", b.runLoopAddTimer))) return err;
  if ((err = bind(core, "CFRunLoopTimerInvalidate", b.timerInvalidate))) return err;
  if ((err = bind(core, "CFRelease", b.release))) return err;
  if ((err = bind(objc, "objc_autoreleasePoolPush", b.poolPush))) return err;
  if ((err = bind(objc, "objc_autoreleasePoolPop", b.poolPop))) return err;
  const cfStringRef* modes = nullptr;
  if ((err = bind(core, "kCFRunLoopCommonModes", modes))) return err;
  b.commonModes = *modes;
  b.callout = &fire;
  cf = b;
  return {};
}

void load() {
  try {
    cfErr = loadOnce();
  } catch (const std::exception& e) {
    cfErr = base::Errorf("uitimer: loading CoreFoundation: %v", std::string_view(e.what()));
  } catch (...) {
    cfErr = base::Errorf("uitimer: loading CoreFoundation: %v", std::string_view("unknown fault"));
  }
}

// One live timer; shared by its stop operation's copies.
struct liveTimer {
  uintptr_t id = 0;
  cfTimerRef timer = nullptr;
  std::unique_ptr<cfTimerContext> context;
  std::atomic<bool> stopped{false};

  void stop() {
    if (stopped.exchange(true)) return;
    {
      std::lock_guard<std::mutex> lock(mu);
      ticks.erase(id);
    }
    cf.timerInvalidate(timer);
    cf.release(timer);
  }
};

void forget(uintptr_t id) {
  std::lock_guard<std::mutex> lock(mu);
  ticks.erase(id);
}

}  // namespace

base::Result<Stop> Start(int64_t interval, std::function<void()> callback) {
  if (interval <= 0 || !callback) return base::Error::New("uitimer: invalid interval or callback");
  std::call_once(cfOnce, load);
  if (cfErr) return cfErr;

  auto live = std::make_shared<liveTimer>();
  {
    std::lock_guard<std::mutex> lock(mu);
    live->id = ++nextID;
    ticks.emplace(live->id, std::move(callback));
  }
  live->context = std::make_unique<cfTimerContext>();
  live->context->info = reinterpret_cast<void*>(live->id);

  const double seconds =
      static_cast<double>(interval % 1'000'000'000) / 1e9 + static_cast<double>(interval / 1'000'000'000);
  const double firstFire = cf.absoluteTimeGetCurrent() + seconds;
  live->timer = cf.timerCreate(nullptr, firstFire, seconds, 0, 0, cf.callout, live->context.get());
  if (live->timer == nullptr) {
    forget(live->id);
    return base::Error::New("uitimer: CFRunLoopTimerCreate failed");
  }
  cf.runLoopAddTimer(cf.runLoopGetMain(), live->timer, cf.commonModes);
  return Stop([live] { live->stop(); });
}

}  // namespace tavrok::ui::uitimer
