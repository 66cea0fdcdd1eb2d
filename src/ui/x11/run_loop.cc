#include "ui/x11/run_loop.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "vst3/abi/iid_of.h"

namespace tavrok::ui::x11 {
namespace {

// The handler object the host sees: the table pointer first. The host may
// hold references of its own, so the object lives until the last release;
// `callback` is cleared when the kit stops the registration.
struct HandlerObject {
  const void* vtbl;
  std::atomic<int32_t> count{1};
  std::function<void()> callback;
  const abi::TUID* iid;
  bool timer;
  // Runs once the host no longer has the handler registered.
  std::function<void()> released;
};

HandlerObject* ObjectOf(void* self) { return static_cast<HandlerObject*>(self); }

abi::tresult HandlerQuery(void* self, const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  HandlerObject* object = ObjectOf(self);
  if (!abi::SameTUID(iid, abi::iid::FUnknown) && !abi::SameTUID(iid, *object->iid)) return abi::kNoInterface;
  object->count.fetch_add(1, std::memory_order_relaxed);
  *obj = self;
  return abi::kResultOk;
}

abi::uint32 HandlerAddRef(void* self) {
  return static_cast<abi::uint32>(ObjectOf(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

abi::uint32 HandlerRelease(void* self) {
  HandlerObject* object = ObjectOf(self);
  const int32_t left = object->count.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete object;
  return static_cast<abi::uint32>(left < 0 ? 0 : left);
}

// Hosts call their handlers while walking their lists of timers and of
// event handlers, and many walk the list itself: unregistering the handler
// being called (or another of the same list) from inside the call pulls the
// list from under the host's walk. So a registration stopped while the host
// is calling a kit handler of the same kind is only marked: its callback is
// cleared at once, and the unregistration waits for a moment outside that
// walk: the host's next call to a kit handler of the other kind (the
// editor's timer runs every few milliseconds), or the next kit call that is
// not made from inside the host's call to a handler at all (starting or
// stopping a registration, dropping one). The counts say which walks are
// under way; the list of deferred unregistrations is never destroyed, as a
// host may stop an editor from its exit handlers. [main-thread]
int timer_calls_under_way = 0;
int event_calls_under_way = 0;

struct DeferredStop {
  abi::IRunLoop* loop;    // one reference held
  HandlerObject* object;  // the kit's reference
};

std::vector<DeferredStop>& DeferredStops() {
  static base::Immortal<std::vector<DeferredStop>> stops;
  return *stops;
}

bool WalkUnderWay(bool timer) { return (timer ? timer_calls_under_way : event_calls_under_way) > 0; }

void Unregister(abi::IRunLoop* loop, HandlerObject* object) {
  if (object->timer) {
    loop->vtbl->unregisterTimer(loop, reinterpret_cast<abi::ITimerHandler*>(object));
  } else {
    loop->vtbl->unregisterEventHandler(loop, reinterpret_cast<abi::IEventHandler*>(object));
  }
  std::function<void()> released = std::move(object->released);
  object->released = nullptr;
  if (released) GuardCallback("run loop", released);
  HandlerRelease(object);
  loop->vtbl->release(loop);
}

// Carries out the deferred unregistrations whose list the host is not
// walking now.
void UnregisterDeferred() {
  auto& stops = DeferredStops();
  for (size_t at = 0; at < stops.size();) {
    if (WalkUnderWay(stops[at].object->timer)) {
      ++at;
      continue;
    }
    const DeferredStop stop = stops[at];
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(at));
    Unregister(stop.loop, stop.object);
  }
}

// Calls the callback with a reference held, because the callback may stop
// the registration (and so drop the kit's reference) while it runs.
void Fire(void* self, std::string_view where) {
  HandlerObject* object = ObjectOf(self);
  HandlerAddRef(self);
  int& under_way = object->timer ? timer_calls_under_way : event_calls_under_way;
  ++under_way;
  UnregisterDeferred();
  if (object->callback) {
    std::function<void()> callback = object->callback;
    GuardCallback(where, callback);
  }
  --under_way;
  HandlerRelease(self);
}

void TimerTick(void* self) { Fire(self, "timer"); }
void DescriptorReady(void* self, abi::FileDescriptor /*fd*/) { Fire(self, "event handler"); }

const abi::ITimerHandlerVtbl kTimerTable{HandlerQuery, HandlerAddRef, HandlerRelease, TimerTick};
const abi::IEventHandlerVtbl kEventTable{HandlerQuery, HandlerAddRef, HandlerRelease, DescriptorReady};

class Registration final : public RunLoopRegistration {
 public:
  Registration(abi::IRunLoop* loop, HandlerObject* object) : loop_(loop), object_(object) {
    loop_->vtbl->addRef(loop_);
  }
  ~Registration() override {
    Stop();
    UnregisterDeferred();
  }

  void Stop() override {
    if (object_ == nullptr) return;
    HandlerObject* object = std::exchange(object_, nullptr);
    object->callback = nullptr;
    if (WalkUnderWay(object->timer)) {
      DeferredStops().push_back({loop_, object});
      return;
    }
    Unregister(loop_, object);
    UnregisterDeferred();
  }

 private:
  abi::IRunLoop* loop_;
  HandlerObject* object_;
};

}  // namespace

base::Result<std::unique_ptr<RunLoopRegistration>> StartRunLoopTimer(abi::IRunLoop* loop,
                                                                     uint64_t milliseconds,
                                                                     std::function<void()> tick) {
  if (loop == nullptr || !tick) return base::Error::New("x11: no run loop for the timer");
  UnregisterDeferred();
  auto* object =
      new HandlerObject{&kTimerTable, {1}, std::move(tick), &abi::iid::ITimerHandler, true, nullptr};
  const abi::tresult result = loop->vtbl->registerTimer(loop, reinterpret_cast<abi::ITimerHandler*>(object),
                                                        milliseconds < 1 ? 1 : milliseconds);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    HandlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the timer (result %d)", result);
  }
  return std::unique_ptr<RunLoopRegistration>(std::make_unique<Registration>(loop, object));
}

base::Result<std::unique_ptr<RunLoopRegistration>> WatchRunLoopDescriptor(abi::IRunLoop* loop, int fd,
                                                                          std::function<void()> ready,
                                                                          std::function<void()> released) {
  if (loop == nullptr || !ready || fd < 0) return base::Error::New("x11: no run loop for the descriptor");
  UnregisterDeferred();
  auto* object = new HandlerObject{&kEventTable,       {1}, std::move(ready), &abi::iid::IEventHandler, false,
                                   std::move(released)};
  const abi::tresult result =
      loop->vtbl->registerEventHandler(loop, reinterpret_cast<abi::IEventHandler*>(object), fd);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    object->released = nullptr;
    HandlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the event handler (result %d)", result);
  }
  return std::unique_ptr<RunLoopRegistration>(std::make_unique<Registration>(loop, object));
}

void LogLine(std::string_view text) {
  std::string line = base::Sprintf("x11: %s\n", text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void GuardCallback(std::string_view where, const std::function<void()>& body) {
  base::GuardEntry("x11", where, body);
}

}  // namespace tavrok::ui::x11
