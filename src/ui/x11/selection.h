// The CLIPBOARD selection of one window: owning it with a UTF-8 text
// (copy), serving that text to other clients (SelectionRequest), and reading
// the current owner's text (paste).
//
// Reading waits for the owner's answer, at most `timeoutMs`, so a slow or
// dead owner cannot hold up the host's user-interface thread for long. When
// the owner is another kit window of this process (a second editor), its
// text is taken directly: that window's events are handled on this same
// thread, so it could not answer while this one waits. A large text that
// the owner hands over in pieces (the INCR protocol) is read piece by piece,
// each piece awaited at most `timeoutMs`, up to a size the caller gives.
// Texts longer than one request can carry are not offered (this side serves
// no incremental transfers).
//
// Threads: [main-thread].
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <limits>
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
  // Why the last Read gave nothing although the owner offered a text.
  enum class Refusal : uint8_t {
    kNone,      // it gave a text, or nobody offered one
    kTooLong,   // the text would pass `max_bytes`
    kCutShort,  // a transfer in pieces stopped or broke off
  };

  // The owner's text as UTF-8; nothing without an owner, when the owner
  // refuses or does not answer within `timeoutMs`, and when a text it hands
  // over in pieces grows beyond `max_bytes` or stops on the way.
  std::optional<std::string> Read(Time time, int timeout_ms,
                                  size_t max_bytes = std::numeric_limits<size_t>::max());
  Refusal LastRefusal() const { return refusal_; }
  // Takes the selection events of the window (requests for the text, loss
  // of ownership); false for any other event.
  bool Handle(const XEvent& event);
  bool Owning() const { return owned_.has_value(); }

 private:
  struct Piece {
    bool ok = false;
    Atom type = None;
    int format = 0;
    std::string bytes;
  };

  void Serve(const XSelectionRequestEvent& request);
  void Drop();
  // Whether `event` is a new value of the transfer property (XCheckIfEvent's
  // predicate; `self` is the selection).
  static Bool IsNewValueOf(Display* display, XEvent* event, XPointer self);
  // Takes (reads and deletes) the transfer property.
  Piece Take();
  // Waits at most `timeout_ms` for the transfer property to get a new value.
  bool AwaitNewValue(int timeout_ms);
  std::optional<std::string> ReadInPieces(int timeout_ms, size_t max_bytes);
  std::optional<std::string> TextOf(const Piece& piece) const;

  Display* display_;
  Window window_;
  Atom clipboard_;
  Atom utf8_;
  Atom targets_;
  Atom text_;
  Atom incr_;
  Atom property_;
  std::optional<std::string> owned_;
  Refusal refusal_ = Refusal::kNone;
};

}  // namespace tavrok::ui::x11
