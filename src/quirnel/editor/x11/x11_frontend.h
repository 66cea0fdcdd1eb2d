// The script editor's window system on Linux: an X11 child window inside
// the host's parent window ("X11EmbedWindowID": the host passes the parent's
// window id as the parent pointer).
//
// Each attachment opens its own connection to the X server and one child
// window of the editor's size in pixels (its size in points times the
// host's content scale). The editor's frame, with the toolbar buttons and
// the status line drawn into it, goes to the window as one image upload per
// refresh.
// The 33 ms tick and the connection's events both run on the host's
// user-interface thread through the IRunLoop of the host's frame
// (registerTimer, and registerEventHandler on the connection's descriptor);
// without a run loop the attachment fails. Keys come from the window when it
// has the keyboard focus, or from the host's onKeyDown (HostKey). The
// clipboard is the CLIPBOARD selection; file panels are the desktop's file
// chooser (zenity or kdialog) as a child process.
//
// Threads: everything runs on the host's user-interface thread.
// [main-thread]
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string_view>

#include "framework/plugin/editor.h"
#include "quirnel/editor/view/view_frontend.h"
#include "vst3/abi/run_loop.h"

namespace quirnel::editor {

// The platform type the X11 editor embeds in.
inline constexpr std::string_view kX11Platform = "X11EmbedWindowID";
// Attach's error when the host's frame offers no run loop.
inline constexpr std::string_view kX11NoRunLoop =
    "Quirnel's X11 editor needs the host's run loop (IRunLoop from its IPlugFrame)";
// How long a paste waits for another program's clipboard, at most.
inline constexpr int kX11PasteTimeoutMs = 250;

// The host's run loop with one reference for the caller, or null when the
// host offers none. [main-thread]
using X11RunLoopSource = std::function<tavrok::vst3::abi::IRunLoop*()>;

class X11Frontend;
// One frontend serves one editor. [main-thread]
std::shared_ptr<X11Frontend> MakeX11Frontend(X11RunLoopSource run_loop);

class X11Frontend : public EditorFrontend {
 public:
  // A key the host forwarded (onKeyDown / onKeyUp) to `editor`, which must
  // be the editor this frontend serves: whether it was handled. Releases are
  // never handled. [main-thread]
  virtual bool HostKey(ScriptEditor& editor, tavrok::plugin::EditorKey key, bool down) = 0;
  // The editor's child window while attached, else 0; for tests.
  virtual unsigned long NativeWindow() const = 0;
  // The running file chooser's process id, else 0; for tests.
  virtual pid_t ChooserProcess() const = 0;
};

}  // namespace quirnel::editor
