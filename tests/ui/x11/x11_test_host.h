// A small X11 host for the editor's tests: a private Xvfb server, a
// top-level window on a connection of the test's own, a run loop that polls
// the registered descriptors and timers (driven by the test), a plug-in
// frame that offers it, and synthetic input through XTest.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vst3/abi/abi.h"
#include "vsthost/host_object.h"

namespace x11test {

namespace abi = tavrok::vst3::abi;

// The private X server, started on first use on a free display number and
// stopped when the test program ends; DISPLAY names it from then on.
// [main-thread]
class Xvfb {
 public:
  // Starts the server once; false (with why()) when Xvfb is not installed
  // or does not come up.
  static bool Start();
  static const std::string& Why();
  // Whether Start failed because there is no Xvfb program at all.
  static bool Missing();
  static const std::string& XDisplay();
};

// A second server of a test's own, for what must not touch the shared one
// (a server that goes away). DISPLAY is left alone. [main-thread]
class PrivateServer {
 public:
  PrivateServer();
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;
  bool Ok() const { return ok_; }
  const std::string& XDisplay() const { return display_; }
  // Ends the server at once, as a crash would.
  void Kill();

 private:
  bool ok_ = false;
  pid_t pid_ = 0;
  std::string display_;
};

// Skips the current test when there is no X server for it.
// Skips the current test when Xvfb is not installed; fails it when Xvfb is
// there but does not come up.
#define X11TEST_REQUIRE_SERVER()                \
  do {                                          \
    if (!::x11test::Xvfb::Start()) {            \
      if (::x11test::Xvfb::Missing()) {         \
        GTEST_SKIP() << ::x11test::Xvfb::Why(); \
      } else {                                  \
        FAIL() << ::x11test::Xvfb::Why();       \
      }                                         \
    }                                           \
  } while (0)

// IRunLoop over poll(): registered descriptors and timers run when the test
// calls RunFor or RunUntil. Like a real host it holds a reference on each
// registered handler and calls the handlers while walking its own lists;
// a handler or timer unregistered from the list being walked fails the
// current test. [main-thread]
class PollRunLoop {
 public:
  PollRunLoop();
  ~PollRunLoop();
  PollRunLoop(const PollRunLoop&) = delete;
  PollRunLoop& operator=(const PollRunLoop&) = delete;

  abi::IRunLoop* RunLoop() { return &loop_; }
  const vsthost::RefCount& Refs() const { return refs_; }
  size_t TimerCount() const { return timers_.size(); }
  // The intervals of the registered timers, in milliseconds.
  std::vector<uint64_t> TimerIntervals() const;
  size_t HandlerCount() const { return handlers_.size(); }

  // Dispatches ready descriptors and due timers for `ms` milliseconds.
  void RunFor(int ms);
  // Dispatches until `done` answers true (checked after every round) or
  // `timeoutMs` passed; the last answer of `done`.
  bool RunUntil(const std::function<bool()>& done, int timeout_ms = 3000);

 private:
  struct Timer {
    abi::ITimerHandler* handler;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
  };
  struct Handler {
    abi::IEventHandler* handler;
    int fd;
  };
  void Round(int max_wait_ms);
  static PollRunLoop* Self(void* p);
  static abi::tresult Query(void* p, const char* iid, void** obj);
  static abi::uint32 AddRef(void* p);
  static abi::uint32 Release(void* p);
  static abi::tresult RegisterEvent(void* p, abi::IEventHandler* h, abi::FileDescriptor fd);
  static abi::tresult UnregisterEvent(void* p, abi::IEventHandler* h);
  static abi::tresult RegisterTimer(void* p, abi::ITimerHandler* h, abi::TimerInterval ms);
  static abi::tresult UnregisterTimer(void* p, abi::ITimerHandler* h);
  static const abi::IRunLoopVtbl kVtbl;

  vsthost::Face<abi::IRunLoop, PollRunLoop> loop_;
  vsthost::RefCount refs_;
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;
  bool walking_timers_ = false;
  bool walking_handlers_ = false;
};

// IPlugFrame that offers `loop` (or no run loop at all when null).
class TestFrame {
 public:
  explicit TestFrame(PollRunLoop* loop);
  abi::IPlugFrame* Frame() { return &frame_; }
  const vsthost::RefCount& Refs() const { return refs_; }
  // Whether resizeView is taken as the SDK's editor host takes it: the
  // host's own window follows (`follow`, if given, for the rectangle), then
  // the view hears the size through onSize, and the answer is kResultOk.
  // Otherwise (at first) every request is refused.
  void TakeResizes(std::function<void(const abi::ViewRect&)> follow = {}) {
    take_resizes_ = true;
    follow_ = std::move(follow);
  }
  // The rectangles of the resizeView calls so far.
  const std::vector<abi::ViewRect>& Resizes() const { return resizes_; }

 private:
  static TestFrame* Self(void* p);
  static abi::tresult Query(void* p, const char* iid, void** obj);
  static abi::uint32 AddRef(void* p);
  static abi::uint32 Release(void* p);
  static abi::tresult ResizeView(void* p, abi::IPlugView* view, abi::ViewRect* rect);
  static const abi::IPlugFrameVtbl kVtbl;

  vsthost::Face<abi::IPlugFrame, TestFrame> frame_;
  vsthost::RefCount refs_;
  PollRunLoop* loop_;
  bool take_resizes_ = false;
  std::function<void(const abi::ViewRect&)> follow_;
  std::vector<abi::ViewRect> resizes_;
};

// The test's own connection with a mapped top-level window that plays the
// host's editor window, and XTest input. [main-thread]
class HostWindow {
 public:
  // A top-level window of width x height at (x, y) of the screen.
  explicit HostWindow(int x = 0, int y = 0, int width = 600, int height = 400);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  bool Ok() const { return window_ != 0; }
  Display* XDisplay() const { return display_; }
  Window NativeWindow() const { return window_; }
  // The parent pointer a host passes for "X11EmbedWindowID".
  void* Parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
  // The child windows of the top-level window.
  std::vector<Window> Children() const;

  // Pointer input at (x, y) of `target`, sent through XTest and synced, so
  // the server has queued the events when it returns.
  void MoveTo(Window target, int x, int y);
  void Press(Window target, int x, int y, unsigned int button = 1);
  void Release(Window target, int x, int y, unsigned int button = 1);
  void Click(Window target, int x, int y);
  // Key input for the focused window: one keysym with modifiers held
  // (ShiftMask, ControlMask), or text (Shift added where needed).
  void Key(unsigned long keysym, unsigned int modifiers = 0);
  void Type(const std::string& text);

  // Whether `target` is mapped and all its ancestors are.
  bool Viewable(Window target) const;
  // The RGBA pixels of `target` (width x height); none while it is not
  // viewable.
  std::vector<uint8_t> Pixels(Window target, int width, int height) const;

 private:
  void KeyCode(unsigned int code, bool down);
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace x11test
