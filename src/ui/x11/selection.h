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

class clipboardSelection {
 public:
  // The display and window must outlive the selection.
  clipboardSelection(Display* display, Window window);
  ~clipboardSelection();
  clipboardSelection(const clipboardSelection&) = delete;
  clipboardSelection& operator=(const clipboardSelection&) = delete;

  // Makes the window the CLIPBOARD owner with `text`; false when the server
  // gave the selection to someone else. `time` is the triggering event's
  // server time (CurrentTime when there is none).
  bool own(std::string_view text, Time time);
  // The owner's text as UTF-8; nothing without an owner, when the owner
  // refuses or does not answer within `timeoutMs`.
  std::optional<std::string> read(Time time, int timeoutMs);
  // Takes the selection events of the window (requests for the text, loss
  // of ownership); false for any other event.
  bool handle(const XEvent& event);
  bool owning() const { return owned_.has_value(); }

 private:
  void serve(const XSelectionRequestEvent& request);
  void drop();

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
