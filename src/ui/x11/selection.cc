/*
 * Copies and pastes text through the X11 CLIPBOARD selection. A copy claims the selection at the
 * server, stores the text and lists it in a process-wide map; later requests reach Handle, which
 * has Serve answer them until ownership is lost. A paste tries the nearest source first: its own
 * text, then the map, then a conversion by the foreign owner into a property of this window, whole
 * or in pieces. Read polls the connection itself while it waits, whereas serving depends on the
 * caller passing events to Handle.
 */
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
  // The values point at strings held inside ClipboardSelection objects: Own adds an entry, and
  // Drop must remove it before the string goes.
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
      // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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

// Changes only this side's records; the server is not told. The map entry goes first because it
// points into owned_.
void ClipboardSelection::Drop() {
  if (!owned_) return;
  LocalOwners().erase(KeyOf(display_, window_));
  owned_.reset();
}

bool ClipboardSelection::Own(std::string_view text, Time time) {
  Drop();
  XSetSelectionOwner(display_, clipboard_, window_, time);
  // XSetSelectionOwner reports no result, and the server ignores a request whose time is older
  // than the last change of owner, so the outcome has to be asked for.
  if (XGetSelectionOwner(display_, clipboard_) != window_) return false;
  owned_ = std::string(text);
  // Stores the address of the string inside owned_, not a copy. It stays valid until Drop, as the
  // class cannot be copied.
  LocalOwners()[KeyOf(display_, window_)] = &*owned_;
  return true;
}

std::optional<std::string> ClipboardSelection::Read(Time time, int timeout_ms, size_t max_bytes) {
  refusal_ = Refusal::kNone;
  const Window owner = XGetSelectionOwner(display_, clipboard_);
  if (owner == None) return std::nullopt;
  // A request to its own window would only be answered by Handle, which cannot run during this
  // call.
  if (owner == window_ && owned_) return *owned_;
  auto local = LocalOwners().find(KeyOf(display_, owner));
  if (local != LocalOwners().end()) return *local->second;

  // A value left from an earlier transfer must not be taken for this answer.
  XDeleteProperty(display_, window_, property_);
  // Changes of the property left from an earlier transfer would pass for
  // pieces of this one.
  XSync(display_, False);
  XEvent stale{};
  while (XCheckIfEvent(display_, &stale, IsNewValueOf, reinterpret_cast<XPointer>(this))) {
  }
  XConvertSelection(display_, clipboard_, utf8_, property_, window_, time);
  XFlush(display_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  XEvent answer{};
  for (;;) {
    // The queue is searched before each poll: Xlib may already have read the answer from the
    // socket, which would then stay silent. Events of other types remain queued for the host's
    // loop.
    if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &answer) &&
        answer.xselection.selection == clipboard_) {
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return std::nullopt;
    pollfd watch{ConnectionNumber(display_), POLLIN, 0};
    // The result of poll is not needed. After a signal or an unrelated event the loop searches
    // again and waits only for the time still left.
    poll(&watch, 1, static_cast<int>(left));
  }
  // None is the owner's way of saying it cannot convert to UTF8_STRING; refusal_ stays kNone.
  if (answer.xselection.property == None) return std::nullopt;

  // Pieces of a transfer arrive as changes of the property, which the
  // window must hear of from the moment the first property is taken (that
  // deletion asks the owner for the first piece); its mask is given back
  // after.
  XWindowAttributes attributes{};
  const long mask =
      XGetWindowAttributes(display_, window_, &attributes) != 0 ? attributes.your_event_mask : 0;
  // XSelectInput replaces the client's whole mask for the window, so the bits already selected are
  // passed along.
  if ((mask & PropertyChangeMask) == 0) XSelectInput(display_, window_, mask | PropertyChangeMask);
  const Piece first = Take();
  std::optional<std::string> text;
  if (first.ok && first.type == incr_) text = ReadInPieces(timeout_ms, max_bytes);
  if ((mask & PropertyChangeMask) == 0) {
    XSelectInput(display_, window_, mask);
    XFlush(display_);
  }
  // The transfer in pieces has checked the size itself; the test below is for a text that came in
  // one property.
  if (!first.ok || first.type == incr_) return text;
  if (first.bytes.size() > max_bytes) {
    refusal_ = Refusal::kTooLong;
    return std::nullopt;
  }
  return TextOf(first);
}

// Only compares fields, since a predicate may not call Xlib. The state is tested because Take's
// own deletion raises a PropertyNotify too.
Bool ClipboardSelection::IsNewValueOf(Display*, XEvent* event, XPointer self) {
  const auto* selection = reinterpret_cast<const ClipboardSelection*>(self);
  return event->type == PropertyNotify && event->xproperty.window == selection->window_ &&
                 event->xproperty.atom == selection->property_ && event->xproperty.state == PropertyNewValue
             ? True
             : False;
}

ClipboardSelection::Piece ClipboardSelection::Take() {
  Piece piece;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units and is large enough for the whole property. That matters for
  // the deletion, which the server carries out only when no bytes remain unread.
  const int status = XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType,
                                        &piece.type, &piece.format, &count, &after, &data);
  if (status != Success) return piece;
  // Means only that the request succeeded: a missing property also gets here, with type None and
  // no bytes.
  piece.ok = true;
  if (data != nullptr) {
    // Xlib returns format 32 items as longs, so count is a byte count only for format 8. The INCR
    // marker therefore leaves bytes empty.
    if (piece.format == 8) piece.bytes.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return piece;
}

bool ClipboardSelection::AwaitNewValue(int timeout_ms) {
  // The deadline starts anew with each call, so a long transfer may take more than timeout_ms in
  // total.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  XEvent event{};
  for (;;) {
    if (XCheckIfEvent(display_, &event, IsNewValueOf, reinterpret_cast<XPointer>(this))) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    pollfd watch{ConnectionNumber(display_), POLLIN, 0};
    poll(&watch, 1, static_cast<int>(left));
  }
}

// Gathers the pieces in `whole`, whose type stays None until the first one with content. Each Take
// deletes the property, which asks the owner for the next piece.
std::optional<std::string> ClipboardSelection::ReadInPieces(int timeout_ms, size_t max_bytes) {
  Piece whole;
  std::optional<std::string> text;
  for (;;) {
    if (!AwaitNewValue(timeout_ms)) {
      refusal_ = Refusal::kCutShort;
      break;
    }
    const Piece piece = Take();
    if (!piece.ok || (whole.type != None && piece.type != whole.type)) {
      refusal_ = Refusal::kCutShort;
      break;
    }
    // An empty piece ends the transfer.
    if (piece.bytes.empty()) {
      // With no earlier piece, only this one tells the type; an empty UTF-8 text thus gives an
      // empty string, not nothing.
      if (whole.type == None) whole.type = piece.type;
      whole.ok = true;
      whole.format = 8;
      text = TextOf(whole);
      break;
    }
    // `whole` never exceeds max_bytes, so the subtraction cannot wrap, while a sum could with the
    // default limit. With a limit of 10 and 6 bytes gathered, 4 more pass and 5 are refused.
    if (piece.bytes.size() > max_bytes - whole.bytes.size()) {
      // The owner waits in vain for the property to be taken again.
      refusal_ = Refusal::kTooLong;
      break;
    }
    whole.type = piece.type;
    whole.bytes += piece.bytes;
  }
  return text;
}

std::optional<std::string> ClipboardSelection::TextOf(const Piece& piece) const {
  if (piece.format != 8 || (piece.type != utf8_ && piece.type != XA_STRING && piece.type != text_)) {
    return std::nullopt;
  }
  return piece.type == XA_STRING ? Latin1ToUtf8(piece.bytes) : piece.bytes;
}

// A SelectionNotify that comes after Read gave up is not taken here and returns false.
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
  // None means refusal, and the reply goes out in every case; a branch names the property only
  // after writing it.
  reply.xselection.property = None;

  // Older clients may leave the property out; by convention the target's atom then names it.
  const Atom property = request.property != None ? request.property : request.target;
  // What one ChangeProperty request can carry, with room for its header.
  long limit = XExtendedMaxRequestSize(display_);
  if (limit == 0) limit = XMaxRequestSize(display_);
  // The limit counts 4-byte units: 65535 gives 262140 - 64 = 262076 bytes of text.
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
