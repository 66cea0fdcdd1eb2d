#include "ui/x11/selection.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <climits>
#include <map>
#include <utility>

#include "base/immortal.h"

namespace tavrok::ui::x11 {
namespace {

// The kit windows of this process that own CLIPBOARD, by server and window
// id, with their texts. [main-thread]
using OwnerKey = std::pair<std::string, Window>;
// Never destroyed: a host may close an editor from its exit handlers, after
// the static objects of this library are gone.
std::map<OwnerKey, const std::string*>& LocalOwners() {
  static base::Immortal<std::map<OwnerKey, const std::string*>> owners;
  return *owners;
}

OwnerKey KeyOf(Display* display, Window window) { return {DisplayString(display), window}; }

// ISO 8859-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x80) {
      text.push_back(ch);
    } else {
      text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

// UTF-8 as ISO 8859-1; nothing when a character does not fit.
std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  std::string bytes;
  for (size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      bytes.push_back(text[at]);
    } else if ((byte == 0xC2 || byte == 0xC3) && at + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[++at]);
      bytes.push_back(static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace

ClipboardSelection::ClipboardSelection(Display* display, Window window)
    : display_(display),
      window_(window),
      clipboard_(XInternAtom(display, "CLIPBOARD", False)),
      utf8_(XInternAtom(display, "UTF8_STRING", False)),
      targets_(XInternAtom(display, "TARGETS", False)),
      text_(XInternAtom(display, "TEXT", False)),
      incr_(XInternAtom(display, "INCR", False)),
      property_(XInternAtom(display, "TAVROK_CLIPBOARD", False)) {}

ClipboardSelection::~ClipboardSelection() { Drop(); }

void ClipboardSelection::Drop() {
  if (!owned_) return;
  LocalOwners().erase(KeyOf(display_, window_));
  owned_.reset();
}

bool ClipboardSelection::Own(std::string_view text, Time time) {
  Drop();
  XSetSelectionOwner(display_, clipboard_, window_, time);
  if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
  owned_ = std::string(text);
  LocalOwners()[KeyOf(display_, window_)] = &*owned_;
  return true;
}

std::optional<std::string> ClipboardSelection::Read(Time time, int timeout_ms) {
  const Window owner = XGetSelectionOwner(display_, clipboard_);
  if (owner == None) return std::nullopt;
  if (owner == window_ && owned_) return *owned_;
  auto local = LocalOwners().find(KeyOf(display_, owner));
  if (local != LocalOwners().end()) return *local->second;

  XDeleteProperty(display_, window_, property_);
  XConvertSelection(display_, clipboard_, utf8_, property_, window_, time);
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  XEvent answer{};
  for (;;) {
    if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &answer) &&
        answer.xselection.selection == clipboard_) {
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return std::nullopt;
    pollfd watch{ConnectionNumber(display_), POLLIN, 0};
    poll(&watch, 1, static_cast<int>(left));
  }
  if (answer.xselection.property == None) return std::nullopt;

  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType,
                                        &type, &format, &count, &after, &data);
  if (status != Success) return std::nullopt;
  std::optional<std::string> text;
  if (format == 8 && data != nullptr && (type == utf8_ || type == XA_STRING || type == text_)) {
    std::string_view bytes(reinterpret_cast<const char*>(data), count);
    text = type == XA_STRING ? Latin1ToUtf8(bytes) : std::string(bytes);
  }
  if (data != nullptr) XFree(data);
  // An incremental transfer is not followed: the text stays unread.
  if (type == incr_) return std::nullopt;
  return text;
}

bool ClipboardSelection::Handle(const XEvent& event) {
  if (event.type == SelectionRequest && event.xselectionrequest.owner == window_) {
    Serve(event.xselectionrequest);
    return true;
  }
  if (event.type == SelectionClear && event.xselectionclear.window == window_) {
    if (event.xselectionclear.selection == clipboard_) Drop();
    return true;
  }
  return false;
}

void ClipboardSelection::Serve(const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;

  const Atom property = request.property != None ? request.property : request.target;
  // What one ChangeProperty request can carry, with room for its header.
  long limit = XExtendedMaxRequestSize(display_);
  if (limit == 0) limit = XMaxRequestSize(display_);
  const size_t max_bytes = static_cast<size_t>(limit) * 4 - 64;
  if (request.selection == clipboard_ && owned_) {
    if (request.target == targets_) {
      const Atom offered[] = {targets_, utf8_, text_, XA_STRING};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
      reply.xselection.property = property;
    } else if ((request.target == utf8_ || request.target == text_) && owned_->size() <= max_bytes) {
      XChangeProperty(display_, request.requestor, property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(owned_->data()),
                      static_cast<int>(owned_->size()));
      reply.xselection.property = property;
    } else if (request.target == XA_STRING && owned_->size() <= max_bytes) {
      if (std::optional<std::string> latin1 = Utf8ToLatin1(*owned_)) {
        XChangeProperty(display_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1->data()),
                        static_cast<int>(latin1->size()));
        reply.xselection.property = property;
      }
    }
  }
  XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
  XFlush(display_);
}

}  // namespace tavrok::ui::x11
