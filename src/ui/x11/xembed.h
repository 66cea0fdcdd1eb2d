// The client side of the XEmbed protocol for one child window of a host's
// window: the window's _XEMBED_INFO, the embedder's greeting, and the focus
// messages by which an embedder that keeps the X focus itself lends the
// keyboard to its client.
//
// How the window comes to show: hosts that embed through XEmbed find the
// child window when it appears in their parent, read its _XEMBED_INFO,
// answer with EMBEDDED_NOTIFY and map it themselves; some of them refuse a
// child that is already mapped, or whose info says so. Hosts that know
// nothing of XEmbed pass a window and expect the child to show by itself. So
// the window is created unmapped, with _XEMBED_INFO (flags 0) set before the
// host can see it (Advertise); EMBEDDED_NOTIFY (or the host setting the
// mapped flag in the info) maps it at once. When no embedder has spoken
// after kUnembeddedMapDelay, the host is taken to be one that never will,
// and the window maps itself (MapIfUnembedded); by then an XEmbed host has
// long read the info of the window it was told about, as its events arrive
// on the same loop as the client's timer.
//
// Threads: [main-thread].
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>

namespace tavrok::ui::x11 {

inline constexpr std::chrono::milliseconds kUnembeddedMapDelay{250};

class XEmbedClient {
 public:
  // What an event did to the keyboard of the client's window: the text pane
  // holds it while the embedder gives the focus to the client and its
  // window is active.
  enum class Focus : uint8_t { kUnchanged, kGained, kLost };

  // For `window` on `display`; interns the protocol's atoms (on a bare
  // server no toolkit made them). The display must outlive the client.
  XEmbedClient(Display* display, Window window);

  // Sets the window's _XEMBED_INFO to "not mapped". Called right after the
  // window's creation with the server grabbed, so that a host reading the
  // new child's info when it appears always finds it.
  void Advertise();
  // What the client takes from one event of its connection: the greeting
  // (which names the embedder and maps the window), the embedder's changes
  // to the info, and the focus messages.
  Focus Handle(const XEvent& event);
  // Maps the window once kUnembeddedMapDelay has passed since the client was
  // made without a word from an embedder.
  void MapIfUnembedded();
  // Asks for the keyboard: from the embedder, which answers with FOCUS_IN,
  // where there is one; else from the server (nothing while unmapped).
  // `time`: the time of the event that asked.
  void RequestFocus(Time time);
  // The window is gone or closing: nothing more is mapped or sent.
  void Stop() { stopped_ = true; }

  bool Mapped() const { return mapped_; }
  // The embedder's window, once it sent EMBEDDED_NOTIFY; 0 in a host that
  // does not speak XEmbed.
  Window Embedder() const { return embedder_; }

 private:
  void Map();
  void SetInfo(long flags);
  long InfoFlags();
  void Send(long message, Time time);

  Display* display_;
  Window window_;
  Atom xembed_;
  Atom info_;
  Window embedder_ = 0;
  std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
  bool mapped_ = false;
  bool stopped_ = false;
  // The embedder's word: focus given to the client, its window active (an
  // embedder that gives the focus has an active window unless it says not).
  bool focus_in_ = false;
  bool window_active_ = true;
};

}  // namespace tavrok::ui::x11
