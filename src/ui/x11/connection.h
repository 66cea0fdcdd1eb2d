// One connection to the X server, opened from the DISPLAY the process sees.
// Each editor window opens its own, so its requests and events never mix
// with the host's connection.
//
// X errors of a kit connection stay with it: they never reach the
// process's error handler (the host's), whoever installed it and when. The
// kit's requests are made so that they cause none; one that happens anyway
// (a race with the host destroying its window) is logged as one line and
// counted.
//
// A broken connection (the server went away) would make Xlib end the whole
// process; the kit's connections mark themselves lost instead, and their
// owner closes them. While kit connections are open the kit's I/O error
// handler is installed and passes other connections' breaks on to the one
// it replaced, which comes back when the last kit connection closes (unless
// someone replaced the kit's meanwhile), so no pointer into this library
// stays behind in Xlib after it is unloaded.
//
// Threads: [main-thread]; the connection is used by one thread only.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <memory>
#include <string_view>

#include "base/result.h"

namespace tavrok::ui::x11 {

class Connection {
 public:
  // Opens the display named by DISPLAY; "x11: cannot open display %q" when
  // that fails.
  static base::Result<std::unique_ptr<Connection>> Open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* XDisplay() const { return display_; }
  // The descriptor to watch for incoming events.
  int Fd() const { return ConnectionNumber(display_); }
  Atom InternAtom(const char* name) const { return XInternAtom(display_, name, False); }
  // How many X errors this connection received (each logged).
  int Errors() const { return errors_; }
  // Whether the connection to the server broke (the server went away). Xlib
  // then answers every call on the display without doing anything; the
  // connection is still closed normally.
  bool Lost() const { return lost_; }

 private:
  explicit Connection(Display* display) : display_(display) {}
  static void ConnectionLost(Display* display, void* self);
  static Bool WireError(Display* display, XErrorEvent* event, xError* wire) noexcept;
  Display* display_;
  int errors_ = 0;
  bool lost_ = false;
};

}  // namespace tavrok::ui::x11
