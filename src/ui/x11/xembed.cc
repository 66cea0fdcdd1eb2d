/*
 * Keeps one child window's side of an XEmbed conversation. Advertise publishes the info property,
 * then Handle turns the embedder's events into mapping and focus changes, while MapIfUnembedded is
 * the timed way to show the window where no embedder speaks. The embedder's window id, once known,
 * decides where RequestFocus turns. Mapping happens at most once, whichever path gets there first.
 */
#include "ui/x11/xembed.h"

namespace tavrok::ui::x11 {
namespace {

// The protocol's version and flags, as _XEMBED_INFO holds them, and its
// messages, as _XEMBED client messages carry them in data.l[1].
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1 << 0;
enum XEmbedMessage : long {
  kXEmbedEmbeddedNotify = 0,
  kXEmbedWindowActivate = 1,
  kXEmbedWindowDeactivate = 2,
  kXEmbedRequestFocus = 3,
  kXEmbedFocusIn = 4,
  kXEmbedFocusOut = 5,
};

}  // namespace

XEmbedClient::XEmbedClient(Display* display, Window window)
    : display_(display),
      window_(window),
      xembed_(XInternAtom(display, "_XEMBED", False)),
      info_(XInternAtom(display, "_XEMBED_INFO", False)) {}

void XEmbedClient::Advertise() { SetInfo(0); }

XEmbedClient::Focus XEmbedClient::Handle(const XEvent& event) {
  // After Stop no event changes the state any more.
  if (stopped_) return Focus::kUnchanged;
  if (event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == info_ &&
      event.xproperty.state == PropertyNewValue && (InfoFlags() & kXEmbedMapped) != 0) {
    Map();
    return Focus::kUnchanged;
  }
  if (event.type != ClientMessage || event.xclient.window != window_ || event.xclient.message_type != xembed_)
    return Focus::kUnchanged;
  switch (event.xclient.data.l[1]) {
    case kXEmbedEmbeddedNotify:
      embedder_ = static_cast<Window>(event.xclient.data.l[3]);
      // This write may come back as a PropertyNotify with the mapped flag set; Map then finds
      // mapped_ true and does nothing.
      SetInfo(kXEmbedMapped);
      Map();
      return Focus::kUnchanged;
    // The keyboard is gained only when both flags hold, in whichever order the messages come.
    // Either one ending reports kLost, even if the keyboard was not held.
    case kXEmbedWindowActivate: window_active_ = true; return focus_in_ ? Focus::kGained : Focus::kUnchanged;
    case kXEmbedWindowDeactivate: window_active_ = false; return Focus::kLost;
    case kXEmbedFocusIn: focus_in_ = true; return window_active_ ? Focus::kGained : Focus::kUnchanged;
    case kXEmbedFocusOut: focus_in_ = false; return Focus::kLost;
    default: return Focus::kUnchanged;
  }
}

void XEmbedClient::MapIfUnembedded() {
  if (!mapped_ && embedder_ == 0 && std::chrono::steady_clock::now() - made_ >= kUnembeddedMapDelay) Map();
}

void XEmbedClient::RequestFocus(Time time) {
  if (stopped_) return;
  // An embedder keeps the X focus itself and forwards the keys.
  if (embedder_ != 0) {
    Send(kXEmbedRequestFocus, time);
    return;
  }
  if (!mapped_) return;  // an unmapped window cannot take it
  XSetInputFocus(display_, window_, RevertToParent, time);
  XFlush(display_);
}

void XEmbedClient::Map() {
  if (mapped_ || stopped_) return;
  // Never set back, so later calls send no second map request.
  mapped_ = true;
  XMapWindow(display_, window_);
  XFlush(display_);
}

void XEmbedClient::SetInfo(long flags) {
  // Xlib takes format 32 data as an array of long, even where long has 64 bits; an array of 32-bit
  // integers would be misread there.
  const long info[2] = {kXEmbedVersion, flags};
  XChangeProperty(display_, window_, info_, info_, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
}

long XEmbedClient::InfoFlags() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long flags = 0;
  // A property that is missing or has another type, format or length counts as flags 0, that is,
  // not mapped.
  if (XGetWindowProperty(display_, window_, info_, 0, 2, False, info_, &type, &format, &count, &after,
                         &data) == Success &&
      type == info_ && format == 32 && count == 2 && data != nullptr) {
    flags = reinterpret_cast<const long*>(data)[1];
  }
  if (data != nullptr) XFree(data);
  return flags;
}

void XEmbedClient::Send(long message, Time time) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = embedder_;
  event.xclient.message_type = xembed_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(time);
  event.xclient.data.l[1] = message;
  XSendEvent(display_, embedder_, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace tavrok::ui::x11
