// The script editor's window system on Windows: a Win32 child window in the
// host's parent window ("HWND": the host passes the parent HWND).
//
// Each attachment creates one child window (WS_CHILD) of the host's window,
// of the editor's size in pixels (its size in points times the content
// scale: the host's factor, or the window's DPI over 96 when the system
// reports a change of it). The editor's frame, with the toolbar buttons and
// the status line drawn into it as `quirnel snapshot` draws them, painted
// at that scale, goes to the window pixel for pixel once per refresh
// (SetDIBitsToDevice; nothing is stretched). The 33 ms tick is a
// SetTimer timer of the window: Windows has no host run loop, and the host
// pumps the window's messages. Keys come from WM_KEYDOWN and WM_CHAR
// (Control stands for Command, as on Linux), the pointer and wheel from the
// mouse messages, focus from WM_KILLFOCUS; the clipboard is CF_UNICODETEXT;
// file panels are the common Open and Save dialogs.
//
// Threads: everything runs on the host's user-interface thread.
// [main-thread]
#pragma once

#include <memory>
#include <string_view>

#include "quirnel/editor/view/view_frontend.h"

namespace quirnel::editor {

// The platform type the Win32 editor embeds in.
inline constexpr std::string_view kWin32Platform = "HWND";
// The file dialogs' filter: its description and pattern.
inline constexpr std::string_view kWin32ScriptFilter = "VST Quirnel scripts (*.qnl)";

class Win32Frontend : public EditorFrontend {
 public:
  // The editor's child window while attached, else null; for tests.
  virtual void* Window() const = 0;
};

// One frontend serves one editor. [main-thread]
std::shared_ptr<Win32Frontend> MakeWin32Frontend();

}  // namespace quirnel::editor
