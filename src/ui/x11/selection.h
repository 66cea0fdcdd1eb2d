// The CLIPBOARD selection of one window: owning it with a UTF-8 text
// (copy), serving that text to other clients (SelectionRequest), and reading
// the current owner's text (paste).
//
// Reading waits for the owner's answer, at most `timeoutMs`, so a slow or
// dead owner cannot hold up the host's user-interface thread for long. When
// the owner is another kit window of this process (a second editor), its
// text is taken directly: that window's events are handled on this same
// thread, so it could not answer while this one waits. Texts longer than one
// request can carry are not offered (no incremental transfers).
//
// Threads: [main-thread].
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace tavrok::ui::x11 {

class ClipboardSelection {
 public:
  // The display and window must outlive the selection.
  ClipboardSelection(Display* display, Window window);
  ~ClipboardSelection();
  ClipboardSelection(const ClipboardSelection&) = delete;
  ClipboardSelection& operator=(const ClipboardSelection&) = delete;

  // Makes the window the CLIPBOARD owner with `text`; false when the server
  // gave the selection to someone else. `time` is the triggering event's
  // server time (CurrentTime when there is none).
  bool Own(std::string_view text, Time time);
  // The owner's text as UTF-8; nothing without an owner, when the owner
  // refuses or does not answer within `timeoutMs`.
  std::optional<std::string> Read(Time time, int timeout_ms);
  // Takes the selection events of the window (requests for the text, loss
  // of ownership); false for any other event.
  bool Handle(const XEvent& event);
  bool Owning() const { return owned_.has_value(); }

 private:
  void Serve(const XSelectionRequestEvent& request);
  void Drop();

  Display* display_;
  Window window_;
  Atom clipboard_;
  Atom utf8_;
  Atom targets_;
  Atom text_;
  Atom incr_;
  Atom property_;
  std::optional<std::string> owned_;
};

}  // namespace tavrok::ui::x11
