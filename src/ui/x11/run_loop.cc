#include "ui/x11/run_loop.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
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

// Calls the callback with a reference held, because the callback may stop
// the registration (and so drop the kit's reference) while it runs.
void fire(void* self, std::string_view where) {
  handlerObject* object = objectOf(self);
  handlerAddRef(self);
  if (object->callback) {
    std::function<void()> callback = object->callback;
    guardCallback(where, callback);
  }
  handlerRelease(self);
}

void timerTick(void* self) { fire(self, "timer"); }
void descriptorReady(void* self, abi::FileDescriptor /*fd*/) { fire(self, "event handler"); }

const abi::ITimerHandlerVtbl timerTable{handlerQuery, handlerAddRef, handlerRelease, timerTick};
const abi::IEventHandlerVtbl eventTable{handlerQuery, handlerAddRef, handlerRelease, descriptorReady};

class registration final : public runLoopRegistration {
 public:
  registration(abi::IRunLoop* loop, handlerObject* object, bool timer)
      : loop_(loop), object_(object), timer_(timer) {
    loop_->vtbl->addRef(loop_);
  }
  ~registration() override { stop(); }

  void stop() override {
    if (object_ == nullptr) return;
    handlerObject* object = std::exchange(object_, nullptr);
    object->callback = nullptr;
    if (timer_) {
      loop_->vtbl->unregisterTimer(loop_, reinterpret_cast<abi::ITimerHandler*>(object));
    } else {
      loop_->vtbl->unregisterEventHandler(loop_, reinterpret_cast<abi::IEventHandler*>(object));
    }
    handlerRelease(object);
    loop_->vtbl->release(loop_);
  }

 private:
  abi::IRunLoop* loop_;
  handlerObject* object_;
  bool timer_;
};

}  // namespace

base::Result<std::unique_ptr<runLoopRegistration>> startRunLoopTimer(abi::IRunLoop* loop,
                                                                     uint64_t milliseconds,
                                                                     std::function<void()> tick) {
  if (loop == nullptr || !tick) return base::Error::New("x11: no run loop for the timer");
  auto* object = new handlerObject{&timerTable, {1}, std::move(tick), &abi::iid::ITimerHandler};
  const abi::tresult result = loop->vtbl->registerTimer(loop, reinterpret_cast<abi::ITimerHandler*>(object),
                                                        milliseconds < 1 ? 1 : milliseconds);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    handlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the timer (result %d)", result);
  }
  return std::unique_ptr<runLoopRegistration>(std::make_unique<registration>(loop, object, true));
}

base::Result<std::unique_ptr<runLoopRegistration>> watchRunLoopDescriptor(abi::IRunLoop* loop, int fd,
                                                                          std::function<void()> ready) {
  if (loop == nullptr || !ready || fd < 0) return base::Error::New("x11: no run loop for the descriptor");
  auto* object = new handlerObject{&eventTable, {1}, std::move(ready), &abi::iid::IEventHandler};
  const abi::tresult result =
      loop->vtbl->registerEventHandler(loop, reinterpret_cast<abi::IEventHandler*>(object), fd);
  if (result != abi::kResultOk) {
    object->callback = nullptr;
    handlerRelease(object);
    return base::Errorf("x11: the host's run loop refused the event handler (result %d)", result);
  }
  return std::unique_ptr<runLoopRegistration>(std::make_unique<registration>(loop, object, false));
}

void logLine(std::string_view text) {
  std::string line = base::Sprintf("x11: %s\n", text);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void guardCallback(std::string_view where, const std::function<void()>& body) {
  base::GuardEntry("x11", where, body);
}

}  // namespace tavrok::ui::x11
