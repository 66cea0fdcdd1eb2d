// The plug-in's editor as a CLAP host embeds it: the same editor view the
// VST3 view shows, held by the same bridge (component/view/view_bridge.h),
// with the host's gui, timer-support and posix-fd-support extensions in
// place of VST3's frame and run loop.
//
// The X11 editor watches its connection and ticks on a run loop of the
// host's; here that run loop is a small object of this adapter's with the
// run-loop table the editor knows, whose registrations become the host's
// register_fd and register_timer, and whose handlers the host's on_fd and
// on_timer calls reach. On Windows and macOS the editor's window system
// keeps its own timers and the run loop is not asked for.
//
// Only embedding is offered ("x11" on Linux, "win32" on Windows, "cocoa" on
// macOS); a floating window is refused. The editor opens in set_parent;
// show and hide answer whether it is open.
//
// Threads: everything here is [main-thread], as the host's gui, timer and
// descriptor calls are.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "clap/abi/clap.h"
#include "component/view/view_bridge.h"
#include "vst3/abi/run_loop.h"

namespace tavrok::component::clap {

namespace abi = tavrok::clap::abi;

class PluginObject;
struct HostRunLoop;

// The window-system API this build embeds in ("x11", "win32", "cocoa").
const char* EmbeddedGuiApi();
// Whether `host` offers what the editor needs of it here: on X11 its
// descriptors and timers. [main-thread]
bool HostRunsEditor(const abi::Host* host);

// The plug-in's tables of the gui, timer-support and posix-fd-support
// extensions.
extern const abi::PluginGui kGuiTable;
extern const abi::PluginTimerSupport kTimerSupportTable;
extern const abi::PluginPosixFdSupport kPosixFdSupportTable;

class GuiObject {
 public:
  // Makes the editor for `owner`'s processor; Ok() is false when the
  // processor shows none.
  explicit GuiObject(PluginObject& owner);
  // Closes an open editor and ends every registration with the host.
  ~GuiObject();
  GuiObject(const GuiObject&) = delete;
  GuiObject& operator=(const GuiObject&) = delete;

  bool Ok() const { return bridge_ != nullptr && bridge_->view != nullptr; }

  bool SetScale(double scale);
  bool GetSize(uint32_t* width, uint32_t* height) const;
  bool CanResize() const;
  bool AdjustSize(uint32_t* width, uint32_t* height) const;
  bool SetSize(uint32_t width, uint32_t height);
  bool SetParent(const abi::Window* window);
  bool Open() const;

  // The host's calls for what the run loop registered.
  void OnFd(int fd, uint32_t flags);
  void OnTimer(abi::Id timer_id);

  // The run loop's registrations (run-loop table of HostRunLoop).
  bool RegisterFd(vst3::abi::IEventHandler* handler, int fd);
  bool UnregisterFd(vst3::abi::IEventHandler* handler);
  bool RegisterTimer(vst3::abi::ITimerHandler* handler, uint64_t milliseconds);
  bool UnregisterTimer(vst3::abi::ITimerHandler* handler);

  // The bridge's calls (PlugViewCalls) with this object as the native view.
  vst3::abi::tresult RequestResize(const vst3::abi::ViewRect& rect);
  void* StartTimer(std::shared_ptr<TimerCallback> callback, uint64_t milliseconds);
  void StopTimer(abi::Id timer_id);
  void* RunLoop();

 private:
  struct Watch {
    int fd;
    vst3::abi::IEventHandler* handler;  // one reference held
  };
  struct Timer {
    abi::Id id;
    vst3::abi::ITimerHandler* handler;        // one reference held, or null
    std::shared_ptr<TimerCallback> callback;  // the bridge's, when no handler
  };

  // Ends the registrations with the host and drops the handlers.
  void EndRegistrations();

  PluginObject& owner_;
  const abi::HostGui* host_gui_ = nullptr;
  const abi::HostTimerSupport* host_timers_ = nullptr;
  const abi::HostPosixFdSupport* host_fds_ = nullptr;
  HostRunLoop* run_loop_ = nullptr;  // one reference held
  std::vector<Watch> watches_;
  std::vector<Timer> timers_;
  // Last: the editor goes first, and stops what it registered while the
  // lists above still stand.
  std::shared_ptr<EditorViewBridge> bridge_;
};

}  // namespace tavrok::component::clap
