// A host's side of an editor view: a frame that records resize requests and,
// when asked to, offers a Linux run loop that records timer registrations
// and can fire them. Built on the test host's interface records, so the
// plug-in's addRef and release calls can be checked for balance.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vst3/abi/abi.h"
#include "vsthost/host_object.h"

namespace viewtest {

namespace abi = tavrok::vst3::abi;

// [main-thread]
class FakeRunLoop {
 public:
  FakeRunLoop() { loop_.owner = this; }

  abi::IRunLoop* RunLoop() { return &loop_; }
  const vsthost::RefCount& Refs() const { return refs_; }

  // What registerTimer answers.
  abi::tresult register_result = abi::kResultOk;

  struct Timer {
    abi::ITimerHandler* handler;
    uint64_t milliseconds;
  };
  // Registered and not yet unregistered.
  std::vector<Timer> timers;
  std::vector<abi::ITimerHandler*> unregistered;

  // Fires every registered timer once, as the host's loop would.
  void FireAll() {
    const std::vector<Timer> now = timers;
    for (const Timer& t : now) t.handler->vtbl->onTimer(t.handler);
  }

 private:
  static FakeRunLoop* Self(void* p) { return vsthost::OwnerOf<FakeRunLoop, abi::IRunLoop>(p); }

  static abi::tresult Query(void* p, const char* iid, void** obj) {
    FakeRunLoop* s = Self(p);
    return vsthost::AnswerQuery(s->refs_, iid, obj,
                                {{abi::iid::FUnknown, &s->loop_}, {abi::iid::IRunLoop, &s->loop_}});
  }
  static abi::uint32 AddRef(void* p) { return Self(p)->refs_.AddRef(); }
  static abi::uint32 Release(void* p) { return Self(p)->refs_.Release(); }
  static abi::tresult RegisterEvent(void*, abi::IEventHandler*, abi::FileDescriptor) {
    return abi::kNotImplemented;
  }
  static abi::tresult UnregisterEvent(void*, abi::IEventHandler*) { return abi::kNotImplemented; }
  // Like a real host, the loop keeps a reference on a registered handler.
  static abi::tresult RegisterTimer(void* p, abi::ITimerHandler* handler, abi::TimerInterval ms) {
    FakeRunLoop* s = Self(p);
    if (s->register_result != abi::kResultOk) return s->register_result;
    handler->vtbl->addRef(handler);
    s->timers.push_back({handler, ms});
    return abi::kResultOk;
  }
  static abi::tresult UnregisterTimer(void* p, abi::ITimerHandler* handler) {
    FakeRunLoop* s = Self(p);
    for (auto it = s->timers.begin(); it != s->timers.end(); ++it) {
      if (it->handler == handler) {
        s->timers.erase(it);
        s->unregistered.push_back(handler);
        handler->vtbl->release(handler);
        return abi::kResultOk;
      }
    }
    return abi::kResultFalse;
  }

  static constexpr abi::IRunLoopVtbl kVtbl = {Query,           AddRef,        Release,        RegisterEvent,
                                              UnregisterEvent, RegisterTimer, UnregisterTimer};
  vsthost::Face<abi::IRunLoop, FakeRunLoop> loop_{{&kVtbl}};
  vsthost::RefCount refs_;
};

// [main-thread]
class FakeFrame {
 public:
  // `loop`: the run loop the frame offers, or null for none (as on macOS).
  explicit FakeFrame(FakeRunLoop* loop = nullptr) : loop_(loop) { frame_.owner = this; }

  abi::IPlugFrame* Frame() { return &frame_; }
  const vsthost::RefCount& Refs() const { return refs_; }

  struct Resize {
    abi::IPlugView* view;
    abi::ViewRect rect;
  };
  std::vector<Resize> resizes;
  abi::tresult resize_result = abi::kResultOk;
  // Runs inside resizeView, before it answers (a host may release the view
  // or confirm the size there).
  std::function<void(abi::IPlugView*, abi::ViewRect*)> during_resize;

 private:
  static FakeFrame* Self(void* p) { return vsthost::OwnerOf<FakeFrame, abi::IPlugFrame>(p); }

  static abi::tresult Query(void* p, const char* iid, void** obj) {
    FakeFrame* s = Self(p);
    if (s->loop_ != nullptr && obj != nullptr && iid != nullptr && abi::SameTUID(iid, abi::iid::IRunLoop)) {
      return s->loop_->RunLoop()->vtbl->queryInterface(s->loop_->RunLoop(), iid, obj);
    }
    return vsthost::AnswerQuery(s->refs_, iid, obj,
                                {{abi::iid::FUnknown, &s->frame_}, {abi::iid::IPlugFrame, &s->frame_}});
  }
  static abi::uint32 AddRef(void* p) { return Self(p)->refs_.AddRef(); }
  static abi::uint32 Release(void* p) { return Self(p)->refs_.Release(); }
  static abi::tresult ResizeView(void* p, abi::IPlugView* view, abi::ViewRect* rect) {
    FakeFrame* s = Self(p);
    s->resizes.push_back({view, rect != nullptr ? *rect : abi::ViewRect{}});
    if (s->during_resize) s->during_resize(view, rect);
    return s->resize_result;
  }

  static constexpr abi::IPlugFrameVtbl kVtbl = {Query, AddRef, Release, ResizeView};
  vsthost::Face<abi::IPlugFrame, FakeFrame> frame_{{&kVtbl}};
  vsthost::RefCount refs_;
  FakeRunLoop* loop_;
};

}  // namespace viewtest
