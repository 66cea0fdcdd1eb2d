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
struct handlerObject {
  const void* vtbl;
  std::atomic<int32_t> count{1};
  std::function<void()> callback;
  const abi::TUID* iid;
  bool timer;
  // Runs once the host no longer has the handler registered.
  std::function<void()> released;
};

handlerObject* objectOf(void* self) { return static_cast<handlerObject*>(self); }

abi::tresult handlerQuery(void* self, const char* iid, void** obj) {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  handlerObject* object = objectOf(self);
  if (!abi::SameTUID(iid, abi::iid::FUnknown) && !abi::SameTUID(iid, *object->iid)) return abi::kNoInterface;
  object->count.fetch_add(1, std::memory_order_relaxed);
  *obj = self;
  return abi::kResultOk;
}

abi::uint32 handlerAddRef(void* self) {
  return static_cast<abi::uint32>(objectOf(self)->count.fetch_add(1, std::memory_order_relaxed) + 1);
}

abi::uint32 handlerRelease(void* self) {
  handlerObject* object = objectOf(self);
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
int timerCallsUnderWay = 0;
int eventCallsUnderWay = 0;

struct deferredStop {
  abi::IRunLoop* loop;    // one reference held
  handlerObject* object;  // the kit's reference
};

std::vector<deferredStop>& deferredStops() {
  static base::Immortal<std::vector<deferredStop>> stops;
  return *stops;
}

bool walkUnderWay(bool timer) { return (timer ? timerCallsUnderWay : eventCallsUnderWay) > 0; }

void unregister(abi::IRunLoop* loop, handlerObject* object) {
  if (object->timer) {
    loop->vtbl->unregisterTimer(loop, reinterpret_cast<abi::ITimerHandler*>(object));
  } else {
    loop->vtbl->unregisterEventHandler(loop, reinterpret_cast<abi::IEventHandler*>(object));
  }
  std::function<void()> released = std::move(object->released);
  object->released = nullptr;
  if (released) guardCallback("run loop", released);
  handlerRelease(object);
  loop->vtbl->release(loop);
}

// Carries out the deferred unregistrations whose list the host is not
// walking now.
void unregisterDeferred() {
  auto& stops = deferredStops();
  for (size_t at = 0; at < stops.size();) {
    if (walkUnderWay(stops[at].object->timer)) {
      ++at;
      continue;
    }
    const deferredStop stop = stops[at];
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(at));
    unregister(stop.loop, stop.object);
  }
}

// Calls the callback with a reference held, because the callback may stop
// the registration (and so drop the kit's reference) while it runs.
void fire(void* self, std::string_view where) {
  handlerObject* object = objectOf(self);
  handlerAddRef(self);
  int& underWay = object->timer ? timerCallsUnderWay : eventCallsUnderWay;
  ++underWay;
  unregisterDeferred();
  if (object->callback) {
    std::function<void()> callback = object->callback;
    guardCallback(where, callback);
  }
  --underWay;
  handlerRelease(self);
}

void timerTick(void* self) { fire(self, "timer"); }
void descriptorReady(void* self, abi::FileDescriptor /*fd*/) { fire(self, "event handler"); }

const abi::ITimerHandlerVtbl timerTable{handlerQuery, handlerAddRef, handlerRelease, timerTick};
const abi::IEventHandlerVtbl eventTable{handlerQuery, handlerAddRef, handlerRelease, descriptorReady};

class registration final : public runLoopRegistration {
 public:
  registration(abi::IRunLoop* loop, handlerObject* object) : loop_(loop), object_(object) {
    loop_->vtbl->addRef(loop_);
  }
  ~registration() override {
    stop();
    unregisterDeferred();
  }

  void stop() override {
    if (object_ == nullptr) return;
    handlerObject* object = std::exchange(object_, nullptr);
    object->callback = nullptr;
    if (walkUnderWay(object->timer)) {
      deferredStops().push_back({loop_, object});
      return;
    }
    unregister(loop_, object);
    unregisterDeferred();
  }

 private:
  abi::IRunLoop* loop_;
  handlerObject* object_;
};

}  // namespace

base::Result<std::unique_ptr<runLoopRegistration>> startRunLoopTimer(abi::IRunLoop* loop,
                                                                     uint64_t milliseconds,
                                                                     std::function<void()> tick) {
  if (loop == nullptr || !tick) return base::Error::New("x11: no run loop for the timer");
  unregisterDeferred();
  auto* object =
      new handlerObject{&timerTable, {1}, std::move(tick), &abi::iid::ITimerHandler, true, nullptr};
  const abi::tresult result = loop->vtbl->registerTimer(loop, reinterpret_cast<abi::ITimerHandler*>(object),
                                                        milliseconds < 1 ? 1 : milliseconds);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    handlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the timer (result %d)", result);
  }
  return std::unique_ptr<runLoopRegistration>(std::make_unique<registration>(loop, object));
}

base::Result<std::unique_ptr<runLoopRegistration>> watchRunLoopDescriptor(abi::IRunLoop* loop, int fd,
                                                                          std::function<void()> ready,
                                                                          std::function<void()> released) {
  if (loop == nullptr || !ready || fd < 0) return base::Error::New("x11: no run loop for the descriptor");
  unregisterDeferred();
  auto* object = new handlerObject{&eventTable,        {1}, std::move(ready), &abi::iid::IEventHandler, false,
                                   std::move(released)};
  const abi::tresult result =
      loop->vtbl->registerEventHandler(loop, reinterpret_cast<abi::IEventHandler*>(object), fd);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    object->released = nullptr;
    handlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the event handler (result %d)", result);
  }
  return std::unique_ptr<runLoopRegistration>(std::make_unique<registration>(loop, object));
}

void logLine(std::string_view text) {
  std::string line = base::Sprintf("x11: %s\n", text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void guardCallback(std::string_view where, const std::function<void()>& body) {
  base::GuardEntry("x11", where, body);
}

}  // namespace tavrok::ui::x11
