/*
 * Plays the embedder's half of XEmbed on the host window's connection. Poll drains the event queue
 * and hands a newly created child to Embed, which either records a failure or stores the child in
 * client_, greets it and maps it. Activate, Focus, Key and Type then send synthetic events to
 * client_ and have no effect while it is 0.
 */
#include "xembed_embedder.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace x11test {
namespace {

constexpr long kEmbeddedNotify = 0;
constexpr long kWindowActivate = 1;
constexpr long kWindowDeactivate = 2;
constexpr long kFocusIn = 4;
constexpr long kFocusOut = 5;
constexpr long kFocusCurrent = 0;
constexpr long kMappedFlag = 1 << 0;

}  // namespace

StrictEmbedder::StrictEmbedder(HostWindow& host)
    : host_(host),
      display_(host.XDisplay()),
      xembed_(XInternAtom(host.XDisplay(), "_XEMBED", False)),
      info_(XInternAtom(host.XDisplay(), "_XEMBED_INFO", False)) {
  XSync(display_, False);
}

void StrictEmbedder::Poll() {
  // XPending guards XNextEvent, which blocks on an empty queue; events other than the wanted
  // CreateNotify are dropped.
  while (XPending(display_) > 0) {
    XEvent event{};
    XNextEvent(display_, &event);
    if (event.type == CreateNotify && event.xcreatewindow.parent == host_.NativeWindow() && client_ == 0 &&
        failure_.empty()) {
      Embed(event.xcreatewindow.window);
    }
  }
}

void StrictEmbedder::Embed(Window child) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // AnyPropertyType returns the property whatever its type, so the check below can judge it; a
  // missing property gives Success with type None.
  const int status = XGetWindowProperty(display_, child, info_, 0, 2, False, AnyPropertyType, &type, &format,
                                        &count, &after, &data);
  long flags = 0;
  if (status != Success || type != info_ || format != 32 || count != 2 || data == nullptr) {
    failure_ = "the new child has no _XEMBED_INFO (32-bit, type _XEMBED_INFO, version and flags)";
  } else {
    // Xlib returns 32-bit items as an array of long, so index 1 is the flags even where long has
    // 64 bits.
    flags = reinterpret_cast<const long*>(data)[1];
    if ((flags & kMappedFlag) != 0) failure_ = "the new child's _XEMBED_INFO says it is mapped already";
  }
  if (data != nullptr) XFree(data);
  XWindowAttributes attributes{};
  if (failure_.empty() && XGetWindowAttributes(display_, child, &attributes) != 0 &&
      attributes.map_state != IsUnmapped) {
    failure_ = "the new child is mapped before the embedder mapped it";
  }
  if (!failure_.empty()) return;
  // Must be set before Send, which returns early while client_ is 0.
  client_ = child;
  Send(kEmbeddedNotify, 0, static_cast<long>(host_.NativeWindow()), 0);
  XMapWindow(display_, child);
  XSync(display_, False);
}

void StrictEmbedder::Send(long message, long detail, long data1, long data2) {
  if (client_ == 0) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = client_;
  event.xclient.message_type = xembed_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = message;
  event.xclient.data.l[2] = detail;
  event.xclient.data.l[3] = data1;
  event.xclient.data.l[4] = data2;
  // With an empty event mask the server delivers to the client that created the window, whatever
  // input it selected.
  XSendEvent(display_, client_, False, NoEventMask, &event);
  XSync(display_, False);
}

void StrictEmbedder::Activate(bool active) { Send(active ? kWindowActivate : kWindowDeactivate); }
void StrictEmbedder::Focus(bool in) { Send(in ? kFocusIn : kFocusOut, in ? kFocusCurrent : 0); }

// Modifiers travel only in the state field; no Shift or Control key press is sent.
void StrictEmbedder::Key(unsigned long keysym, unsigned int modifiers) {
  if (client_ == 0) return;
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = display_;
  event.xkey.window = client_;
  event.xkey.root = DefaultRootWindow(display_);
  event.xkey.subwindow = None;
  event.xkey.time = CurrentTime;
  event.xkey.x = 1;
  event.xkey.y = 1;
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display_, keysym);
  event.xkey.state = modifiers;
  XSendEvent(display_, client_, False, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  XSendEvent(display_, client_, False, KeyReleaseMask, &event);
  XSync(display_, False);
}

void StrictEmbedder::Type(const std::string& text) {
  for (char ch : text) {
    unsigned long keysym = static_cast<unsigned char>(ch);
    if (ch == '\n') keysym = XK_Return;
    const unsigned int code = XKeysymToKeycode(display_, keysym);
    // On a usual layout 'A' (0x41) sits on a key whose unshifted keysym is 'a' (0x61), so it gets
    // ShiftMask; 'a' matches and goes plain.
    const bool shifted = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0) != keysym;
    Key(keysym, shifted ? ShiftMask : 0);
  }
}

}  // namespace x11test
