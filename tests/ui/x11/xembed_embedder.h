// An XEmbed embedder of the tests' own, written from the protocol and strict
// about it: it watches the host window for a child, reads the child's
// _XEMBED_INFO the moment the child appears, and records a failure when the
// info is missing or malformed, or when the child (or its info) is already
// mapped. Otherwise it greets the child with EMBEDDED_NOTIFY, maps it, and
// then activates it and gives it the focus; keys typed then are forwarded to
// the child with XSendEvent, as embedders that keep the X focus do.
// [main-thread]
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "x11_test_host.h"

namespace x11test {

class StrictEmbedder {
 public:
  // Embeds the first child that appears in `host`'s window. The embedder
  // creates _XEMBED_INFO and _XEMBED itself, as a desktop would have.
  explicit StrictEmbedder(HostWindow& host);

  // Handles the host connection's queued events; call it from the run loop.
  void Poll();
  // The embedded child, once greeted; 0 before.
  Window Client() const { return client_; }
  // What the embedder found wrong; empty when all was by the protocol.
  const std::string& Failure() const { return failure_; }

  // XEMBED_WINDOW_ACTIVATE and XEMBED_FOCUS_IN (or their opposites).
  void Activate(bool active);
  void Focus(bool in);
  // Forwards keys to the child: one keysym with modifiers, or text.
  void Key(unsigned long keysym, unsigned int modifiers = 0);
  void Type(const std::string& text);

 private:
  void Embed(Window child);
  void Send(long message, long detail = 0, long data1 = 0, long data2 = 0);

  HostWindow& host_;
  Display* display_;
  Atom xembed_;
  Atom info_;
  Window client_ = 0;
  std::string failure_;
};

}  // namespace x11test
