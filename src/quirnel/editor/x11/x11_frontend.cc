#include "quirnel/editor/x11/x11_frontend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/x11/x11_keys.h"
#include "quirnel/editor/x11/x11_picture.h"
#include "ui/x11/chooser.h"
#include "ui/x11/connection.h"
#include "ui/x11/image.h"
#include "ui/x11/run_loop.h"
#include "ui/x11/selection.h"

namespace quirnel::editor {
namespace {

namespace x11 = tavrok::ui::x11;
namespace abi = tavrok::vst3::abi;

// A run-loop reference the holder releases.
struct runLoopRef {
  abi::IRunLoop* loop = nullptr;
  explicit runLoopRef(abi::IRunLoop* taken) : loop(taken) {}
  ~runLoopRef() {
    if (loop != nullptr) loop->vtbl->release(loop);
  }
  runLoopRef(const runLoopRef&) = delete;
  runLoopRef& operator=(const runLoopRef&) = delete;
};

// The XEmbed protocol's messages and flags, as the embedder and the client
// exchange them in _XEMBED client messages and the _XEMBED_INFO property.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1 << 0;
enum xembedMessage : long {
  kXEmbedEmbeddedNotify = 0,
  kXEmbedWindowActivate = 1,
  kXEmbedWindowDeactivate = 2,
  kXEmbedRequestFocus = 3,
  kXEmbedFocusIn = 4,
  kXEmbedFocusOut = 5,
};

// How the editor's window comes to show. Hosts that embed through XEmbed
// find the child window when it appears in their parent, read its
// _XEMBED_INFO, answer with EMBEDDED_NOTIFY and map it themselves; some of
// them refuse a child that is already mapped, or whose info says so. Hosts
// that know nothing of XEmbed pass a window and expect the editor to show
// by itself. So the window is created unmapped, with _XEMBED_INFO (flags 0)
// set before the host can see it; EMBEDDED_NOTIFY (or the host setting the
// mapped flag in the info) maps it at once. When no embedder has spoken
// after kUnembeddedMapDelay, the host is taken to be one that never will,
// and the window maps itself; by then an XEmbed host has long read the info
// of the window it was told about, as its events arrive on the same loop as
// the editor's tick.
constexpr std::chrono::milliseconds kUnembeddedMapDelay{250};

// One attachment: the connection, the child window with its cursor regions,
// the presenter, the clipboard selection and the run-loop registrations.
// The connection closes when the last holder lets go, which may be a little
// after close(): an event being handled keeps the session until it returns.
class x11Session : public std::enable_shared_from_this<x11Session> {
 public:
  ~x11Session() {
    close();
    selection.reset();
    presenter.reset();
    if (ibeam != 0) XFreeCursor(conn->display(), ibeam);
    if (resize != 0) XFreeCursor(conn->display(), resize);
  }

  Display* display() const { return conn->display(); }

  // Handles everything the connection has queued, until the session closes.
  void processEvents() {
    std::shared_ptr<x11Session> keep = shared_from_this();
    while (!closed && XPending(display()) > 0 && !conn->lost()) {
      XEvent event{};
      XNextEvent(display(), &event);
      noteTime(event);
      noteEmbedding(event);
      if (selection && selection->handle(event)) continue;
      if (sink) {
        std::function<void(XEvent&)> deliver = sink;
        deliver(event);
      }
    }
    // Without a server there is nothing left to show or to read: stop
    // watching the dead descriptor (which the host would otherwise find
    // ready all the time). The timer stays for one more tick: its call is
    // where the host's list of event handlers may change, when this one
    // runs from that list. The editor stays attached until the host
    // removes it.
    if (conn->lost()) close(true);
  }

  void onTick() {
    std::shared_ptr<x11Session> keep = shared_from_this();
    // Events a paste's wait read into the queue are not signalled on the
    // descriptor again; the tick takes them.
    processEvents();
    if (closed) {
      if (timer) timer->stop();
      return;
    }
    if (!mapped && embedder == 0 && std::chrono::steady_clock::now() - opened >= kUnembeddedMapDelay) map();
    if (closed || !tick) return;
    std::function<void()> run = tick;
    run();
  }

  void close(bool keepTimer = false) {
    if (closed) return;
    closed = true;
    sink = nullptr;
    tick = nullptr;
    if (timer && !keepTimer) timer->stop();
    if (watch) watch->stop();
    if (window == 0 || conn->lost()) return;
    // The host may have destroyed its window (and ours with it) just before
    // removing the editor: the server's word on that is read first, so that
    // a window that is gone is not destroyed a second time.
    XSync(display(), False);
    XEvent gone{};
    while (XCheckTypedWindowEvent(display(), window, DestroyNotify, &gone)) {
      if (gone.xdestroywindow.window == window) windowGone = true;
    }
    if (!windowGone) {
      XDestroyWindow(display(), window);
      XFlush(display());
    }
  }

  // Whether the window is gone, with everything the server has sent so far
  // read: a request on a window the host destroyed would be an error, so
  // each drawing first looks for the news (which stays queued for the
  // surface). Only a destruction the server performs after this look and
  // before the request can still raise an error, which the connection
  // keeps to itself.
  bool windowIsGone() {
    if (windowGone || closed) return true;
    if (XEventsQueued(display(), QueuedAfterReading) > 0) {
      XEvent gone{};
      if (XCheckTypedWindowEvent(display(), window, DestroyNotify, &gone)) {
        windowGone = true;
        XPutBackEvent(display(), &gone);
      }
    }
    return windowGone;
  }

  // Maps the window (once): told to by the embedder, or by itself in a host
  // that does not speak XEmbed.
  void map() {
    if (mapped || closed || windowGone) return;
    mapped = true;
    XMapWindow(display(), window);
    XFlush(display());
  }

  void setEmbedInfo(long flags) {
    const long info[2] = {kXEmbedVersion, flags};
    XChangeProperty(display(), window, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  }

  // A message to the embedder; nothing when there is none.
  void sendToEmbedder(long message, long detail = 0) {
    if (embedder == 0 || closed) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = embedder;
    event.xclient.message_type = xembed;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(lastTime);
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    XSendEvent(display(), embedder, False, NoEventMask, &event);
    XFlush(display());
  }

  // What the session itself takes from an event: that the window is gone,
  // the embedder's greeting, and the embedder's changes to the info. Focus
  // messages go on to the surface.
  void noteEmbedding(const XEvent& event) {
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
      windowGone = true;
      return;
    }
    if (windowGone) return;
    if (event.type == ClientMessage && event.xclient.window == window &&
        event.xclient.message_type == xembed && event.xclient.data.l[1] == kXEmbedEmbeddedNotify) {
      embedder = static_cast<Window>(event.xclient.data.l[3]);
      setEmbedInfo(kXEmbedMapped);
      map();
      return;
    }
    if (event.type == PropertyNotify && event.xproperty.window == window &&
        event.xproperty.atom == xembedInfo && event.xproperty.state == PropertyNewValue &&
        embedFlags() & kXEmbedMapped) {
      map();
    }
  }

  // The flags of the window's _XEMBED_INFO as it is now.
  long embedFlags() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long flags = 0;
    if (XGetWindowProperty(display(), window, xembedInfo, 0, 2, False, xembedInfo, &type, &format, &count,
                           &after, &data) == Success &&
        type == xembedInfo && format == 32 && count == 2 && data != nullptr) {
      flags = reinterpret_cast<const long*>(data)[1];
    }
    if (data != nullptr) XFree(data);
    return flags;
  }

  void noteTime(const XEvent& event) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease: lastTime = event.xkey.time; break;
      case ButtonPress:
      case ButtonRelease: lastTime = event.xbutton.time; break;
      case MotionNotify: lastTime = event.xmotion.time; break;
      default: break;
    }
  }

  std::unique_ptr<x11::connection> conn;
  Window window = 0;
  Window textRegion = 0;
  Window splitterRegion = 0;
  Cursor ibeam = 0;
  Cursor resize = 0;
  std::unique_ptr<x11::imagePresenter> presenter;
  std::unique_ptr<x11::clipboardSelection> selection;
  std::unique_ptr<x11::runLoopRegistration> timer;
  std::unique_ptr<x11::runLoopRegistration> watch;
  std::function<void()> tick;
  std::function<void(XEvent&)> sink;
  Time lastTime = CurrentTime;
  Atom xembed = None;
  Atom xembedInfo = None;
  // The embedder's window, once it sent EMBEDDED_NOTIFY; 0 in a host that
  // does not speak XEmbed.
  Window embedder = 0;
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  bool mapped = false;
  bool closed = false;
  // The window was destroyed from outside (with the host's parent).
  bool windowGone = false;
};

class x11HostView final : public hostView {
 public:
  explicit x11HostView(std::shared_ptr<x11Session> session) : session_(std::move(session)) {}
  ~x11HostView() override { close(); }
  base::Error resize(int32_t width, int32_t height) override {
    if (session_->windowIsGone()) return {};
    XResizeWindow(session_->display(), session_->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(session_->display());
    return {};
  }
  void close() override { session_->close(); }
  const std::shared_ptr<x11Session>& session() const { return session_; }

 private:
  std::shared_ptr<x11Session> session_;
};

struct buttonState {
  int id = 0;
  buttonOptions options;
  std::function<void()> activate;
  bool pressed = false;  // the pointer went down on it and is inside it
};

bool inside(const editorRect& rect, int64_t x, int64_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

uint64_t pointerModifiers(unsigned int state) {
  uint64_t bits = 0;
  if ((state & ShiftMask) != 0) bits |= kModifierShift;
  if ((state & ControlMask) != 0) bits |= kModifierCommand;
  if ((state & Mod1Mask) != 0) bits |= kModifierOption;
  return bits;
}

// The drawing surface: the session's window, its buttons, and the event
// routing from the window to the editor.
class x11Surface final : public editorSurface, public std::enable_shared_from_this<x11Surface> {
 public:
  x11Surface(std::shared_ptr<x11Session> session, scriptCocoa& owner)
      : session_(std::move(session)), owner_(owner) {}

  void present(std::span<const uint8_t> pixels, std::string_view status, int64_t debugTop) override {
    if (closed_) return;
    frame_.assign(pixels.begin(), pixels.end());
    status_ = std::string(status);
    if (debugTop != debugTop_) {
      debugTop_ = debugTop;
      placeCursorRegions();
    }
    upload();
  }

  void takeKeyFocus() override {
    if (closed_ || session_->windowIsGone()) return;
    // An embedder keeps the X focus itself and forwards the keys: it is
    // asked for the focus, and answers with FOCUS_IN.
    if (session_->embedder != 0) {
      session_->sendToEmbedder(kXEmbedRequestFocus);
      return;
    }
    if (!session_->mapped) return;  // an unmapped window cannot take it
    XSetInputFocus(session_->display(), session_->window, RevertToParent, session_->lastTime);
    XFlush(session_->display());
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    buttons_.clear();
    session_->sink = nullptr;
  }

  bool closed() const { return closed_ || session_->closed; }
  scriptCocoa& owner() const { return owner_; }
  x11Session& session() const { return *session_; }

  int addButton(const buttonOptions& options, std::function<void()> activate) {
    const int id = ++lastButton_;
    buttons_.push_back({id, options, std::move(activate), false});
    return id;
  }
  void removeButton(int id) {
    std::erase_if(buttons_, [id](const buttonState& b) { return b.id == id; });
    if (pressedButton_ == id) pressedButton_ = 0;
  }

  // Places the I-beam and resize cursor regions over the text pane and the
  // splitter; they take no input of their own, so events reach the window.
  void placeCursorRegions() {
    if (session_->windowIsGone()) return;
    const cursorRegions regions = editorCursorRegions(debugTop_);
    auto place = [&](Window region, const editorRect& r) {
      if (region == 0 || r.right <= r.left || r.bottom <= r.top) return;
      XMoveResizeWindow(session_->display(), region, static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    };
    place(session_->textRegion, regions.text);
    place(session_->splitterRegion, regions.splitter);
  }

  void upload() {
    if (closed() || frame_.empty() || session_->windowIsGone()) return;
    std::vector<x11ButtonLook> looks;
    for (const buttonState& b : buttons_) {
      looks.push_back({b.options.title,
                       {b.options.rect.left, b.options.rect.top, b.options.rect.right, b.options.rect.bottom},
                       b.pressed});
    }
    composeX11Picture(picture_, frame_, looks, status_, debugTop_);
    if (base::Error error = session_->presenter->present(picture_.pixels, static_cast<int>(picture_.width),
                                                         static_cast<int>(picture_.height))) {
      x11::logLine(error.Message());
    }
  }

  // One event of the window. The surface stays alive while it handles it,
  // since the editor may be removed by what the event does.
  void handle(XEvent& event) {
    std::shared_ptr<x11Surface> keep = shared_from_this();
    guardSurfaceCallback([&] { dispatch(event); });
  }

 private:
  void dispatch(XEvent& event) {
    if (closed()) return;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) upload();
        break;
      case ButtonPress: press(event.xbutton); break;
      case MotionNotify: {
        // Only the latest position of a drag matters.
        while (XCheckTypedWindowEvent(session_->display(), session_->window, MotionNotify, &event)) {
        }
        drag(event.xmotion);
        break;
      }
      case ButtonRelease: release(event.xbutton); break;
      case KeyPress: {
        char typed[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, typed, sizeof typed, &keysym, nullptr);
        const x11Key key = keyFromKeysym(static_cast<uint32_t>(keysym), event.xkey.state);
        owner_.keyDown(*this, key.unit, key.modifiers, key.characters);
        break;
      }
      case FocusOut:
        // Focus moving because of a grab (a menu, a drag) or to a window
        // inside ours does not take the keyboard from the text pane.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.detail == NotifyInferior ||
            event.xfocus.detail == NotifyPointer) {
          break;
        }
        owner_.surfaceBlurred(*this);
        break;
      case ReparentNotify:
        if (event.xreparent.window == session_->window) owner_.surfaceChangedWindow(*this);
        break;
      case DestroyNotify:
        // Gone with the host's window (the session noted it): nothing more
        // to draw into, and a pending panel belonged to it.
        if (event.xdestroywindow.window == session_->window) owner_.surfaceChangedWindow(*this);
        break;
      case ClientMessage:
        if (event.xclient.message_type == session_->xembed) embedMessage(event.xclient.data.l[1]);
        break;
      default: break;
    }
  }

  // The embedder's focus messages: the text pane holds the keyboard while
  // the embedder gives the focus to the editor and its window is active.
  void embedMessage(long message) {
    switch (message) {
      case kXEmbedWindowActivate:
        windowActive_ = true;
        if (embedFocus_) owner_.surfaceFocused(*this);
        break;
      case kXEmbedWindowDeactivate:
        windowActive_ = false;
        owner_.surfaceBlurred(*this);
        break;
      case kXEmbedFocusIn:
        embedFocus_ = true;
        if (windowActive_) owner_.surfaceFocused(*this);
        break;
      case kXEmbedFocusOut:
        embedFocus_ = false;
        owner_.surfaceBlurred(*this);
        break;
      default: break;
    }
  }

  buttonState* buttonWithId(int id) {
    for (buttonState& b : buttons_) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }

  void press(const XButtonEvent& e) {
    if (e.button == Button4 || e.button == Button5) {
      owner_.wheelEvent(*this, e.button == Button4 ? 1.0 : -1.0);
      return;
    }
    if (e.button != Button1) return;
    for (buttonState& b : buttons_) {
      if (inside(b.options.rect, e.x, e.y)) {
        pressedButton_ = b.id;
        b.pressed = true;
        upload();
        return;
      }
    }
    editorDrag_ = true;
    owner_.pointerEvent(*this, pointerPress, e.x, e.y, pointerModifiers(e.state));
  }

  void drag(const XMotionEvent& e) {
    if (pressedButton_ != 0) {
      if (buttonState* b = buttonWithId(pressedButton_)) {
        const bool now = inside(b->options.rect, e.x, e.y);
        if (now != b->pressed) {
          b->pressed = now;
          upload();
        }
      }
      return;
    }
    if (editorDrag_) owner_.pointerEvent(*this, pointerDrag, e.x, e.y, pointerModifiers(e.state));
  }

  void release(const XButtonEvent& e) {
    if (e.button != Button1) return;
    if (pressedButton_ != 0) {
      const int id = std::exchange(pressedButton_, 0);
      buttonState* b = buttonWithId(id);
      if (b == nullptr) return;
      const bool fire = inside(b->options.rect, e.x, e.y);
      b->pressed = false;
      upload();
      if (fire) {
        // The action may close the button or remove the whole editor.
        std::function<void()> activate = b->activate;
        activate();
      }
      return;
    }
    if (!editorDrag_) return;
    editorDrag_ = false;
    owner_.pointerEvent(*this, pointerRelease, e.x, e.y, pointerModifiers(e.state));
  }

  std::shared_ptr<x11Session> session_;
  scriptCocoa& owner_;
  std::vector<uint8_t> frame_;
  std::string status_;
  int64_t debugTop_ = -1;
  rgbaImage picture_;
  std::vector<buttonState> buttons_;
  int lastButton_ = 0;
  int pressedButton_ = 0;
  bool editorDrag_ = false;
  bool closed_ = false;
  // The embedder's word: focus given to the editor, its window active (an
  // embedder that gives the focus has an active window unless it says not).
  bool embedFocus_ = false;
  bool windowActive_ = true;
};

class x11Button final : public toolbarButton {
 public:
  x11Button(std::weak_ptr<x11Surface> surface, int id) : surface_(std::move(surface)), id_(id) {}
  ~x11Button() override { close(); }
  // Buttons close only when the editor goes away, just before its window:
  // the picture is not drawn again for it.
  void close() override {
    if (id_ == 0) return;
    if (auto surface = surface_.lock()) surface->removeButton(id_);
    id_ = 0;
  }

 private:
  std::weak_ptr<x11Surface> surface_;
  int id_;
};

// The file name part of a path.
std::string lastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class x11Picker final : public filePicker {
 public:
  explicit x11Picker(x11RunLoopSource runLoop) : runLoop_(std::move(runLoop)) {}

  base::Error open(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return show(anchor, options, false, std::move(done));
  }
  base::Error save(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return show(anchor, options, true, std::move(done));
  }
  bool picking() const override { return chooser_.running(); }
  void close() override { chooser_.cancel(); }
  pid_t process() const { return chooser_.pid(); }

 private:
  base::Error show(editorSurface& anchor, const filePanelOptions& options, bool saving,
                   std::function<void(const std::string& path)> done) {
    if (!done) return base::Error::New("invalid X11 file chooser");
    if (chooser_.running()) return {};
    auto* surface = dynamic_cast<x11Surface*>(&anchor);
    if (surface == nullptr || surface->closed())
      return base::Error::New("X11 file chooser requires a window");
    x11::chooserRequest request{.save = saving, .title = options.title, .patterns = {}, .proposedName = {}};
    for (const std::string& extension : options.extensions) request.patterns.push_back("*." + extension);
    if (saving) request.proposedName = lastComponent(options.initialPath);
    runLoopRef loop(runLoop_ ? runLoop_() : nullptr);
    if (loop.loop == nullptr) return base::Error::New(std::string(kX11NoRunLoop));
    // The answer counts only while the surface that asked is still shown.
    std::weak_ptr<x11Surface> asker = surface->shared_from_this();
    base::Error error =
        chooser_.start(loop.loop, request, [asker, done = std::move(done)](const std::string& path) {
          if (auto shown = asker.lock(); shown && !shown->closed()) done(path);
        });
    if (error) {
      // The status line tells the user why no panel came up.
      surface->owner().finishFileAction(error);
    }
    return error;
  }

  x11RunLoopSource runLoop_;
  x11::fileChooser chooser_;
};

class x11Clipboard final : public clipboard {
 public:
  std::optional<std::string> text() override {
    auto session = session_.lock();
    if (!session || session->closed || !session->selection) return std::nullopt;
    return session->selection->read(session->lastTime, kX11PasteTimeoutMs);
  }
  bool setText(std::string_view text) override {
    auto session = session_.lock();
    if (!session || session->closed || !session->selection) return false;
    for (size_t at = 0; at < text.size();) {
      base::DecodedRune rune = base::DecodeUtf8(text, at);
      if (!rune.valid) return false;
      at += rune.length;
    }
    return session->selection->own(text, session->lastTime);
  }
  void bind(std::weak_ptr<x11Session> session) { session_ = std::move(session); }

 private:
  std::weak_ptr<x11Session> session_;
};

class x11FrontendImpl final : public x11Frontend {
 public:
  explicit x11FrontendImpl(x11RunLoopSource runLoop) : runLoop_(std::move(runLoop)) {}

  std::string_view platform() const override { return kX11Platform; }

  base::Result<std::unique_ptr<hostView>> openHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    runLoopRef loop(runLoop_ ? runLoop_() : nullptr);
    if (loop.loop == nullptr) return base::Error::New(std::string(kX11NoRunLoop));
    auto conn = x11::connection::Open();
    if (!conn) return conn.error();
    auto session = std::make_shared<x11Session>();
    session->conn = std::move(*conn);
    Display* display = session->display();
    const auto parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    const int errorsBefore = session->conn->errors();

    // Interned, not only looked up: on a bare server no toolkit made them.
    session->xembed = session->conn->atom("_XEMBED");
    session->xembedInfo = session->conn->atom("_XEMBED_INFO");
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;
    // The server is held for the two requests, so that a host reading the
    // new child's info when it appears always finds it.
    XGrabServer(display);
    session->window = XCreateWindow(display, parentWindow, 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, nullptr,
                                    CWBackPixmap | CWEventMask, &attributes);
    session->setEmbedInfo(0);
    XUngrabServer(display);
    session->ibeam = XCreateFontCursor(display, XC_xterm);
    session->resize = XCreateFontCursor(display, XC_sb_v_double_arrow);
    auto region = [&](Cursor cursor) {
      XSetWindowAttributes regionAttributes{};
      regionAttributes.cursor = cursor;
      Window made = XCreateWindow(display, session->window, 0, 0, 1, 1, 0, 0, InputOnly, nullptr, CWCursor,
                                  &regionAttributes);
      XMapWindow(display, made);
      return made;
    };
    session->textRegion = region(session->ibeam);
    session->splitterRegion = region(session->resize);
    XSync(display, False);
    if (session->conn->errors() != errorsBefore) {
      session->close();
      return base::Errorf("x11: cannot open the editor window in parent window 0x%s",
                          base::Sprintf("%08X", static_cast<uint32_t>(parentWindow)));
    }
    session->presenter = std::make_unique<x11::imagePresenter>(display, session->window);
    session->selection = std::make_unique<x11::clipboardSelection>(display, session->window);

    std::weak_ptr<x11Session> weak = session;
    auto watch = x11::watchRunLoopDescriptor(loop.loop, session->conn->fd(), [weak] {
      if (auto s = weak.lock()) s->processEvents();
    });
    if (!watch) {
      session->close();
      return watch.error();
    }
    session->watch = std::move(*watch);
    const auto milliseconds = static_cast<uint64_t>((interval + 999'999) / 1'000'000);
    auto timer = x11::startRunLoopTimer(loop.loop, milliseconds, [weak] {
      if (auto s = weak.lock()) s->onTick();
    });
    if (!timer) {
      session->close();
      return timer.error();
    }
    session->timer = std::move(*timer);
    session->tick = std::move(tick);
    board_.bind(session);
    return std::unique_ptr<hostView>(std::make_unique<x11HostView>(session));
  }

  base::Result<std::shared_ptr<editorSurface>> openSurface(hostView& view, scriptCocoa& owner) override {
    auto* native = dynamic_cast<x11HostView*>(&view);
    if (native == nullptr || native->session()->closed) return base::Error::New("invalid X11 editor view");
    auto surface = std::make_shared<x11Surface>(native->session(), owner);
    std::weak_ptr<x11Surface> weak = surface;
    native->session()->sink = [weak](XEvent& event) {
      if (auto s = weak.lock()) s->handle(event);
    };
    surface->placeCursorRegions();
    surface_ = surface;
    return std::shared_ptr<editorSurface>(surface);
  }

  base::Result<std::unique_ptr<toolbarButton>> openButton(editorSurface& parent, const buttonOptions& options,
                                                          std::function<void()> activate) override {
    auto* surface = dynamic_cast<x11Surface*>(&parent);
    if (surface == nullptr || surface->closed() || options.title.empty() || !activate ||
        options.rect.left >= options.rect.right || options.rect.top >= options.rect.bottom) {
      return base::Error::New("invalid X11 button");
    }
    const int id = surface->addButton(options, std::move(activate));
    return std::unique_ptr<toolbarButton>(std::make_unique<x11Button>(surface->weak_from_this(), id));
  }

  std::unique_ptr<filePicker> makeFilePicker() override {
    auto picker = std::make_unique<x11Picker>(runLoop_);
    picker_ = picker.get();
    return picker;
  }

  clipboard& systemClipboard() override { return board_; }

  bool hostKey(scriptCocoa& editor, tavrok::plugin::EditorKey key, bool down) override {
    auto surface = surface_.lock();
    if (!down || !surface || surface->closed() || !editor.attached()) return false;
    std::optional<x11Key> mapped = keyFromHost(key.Character, key.Code, key.Modifiers);
    if (!mapped) return false;
    std::shared_ptr<x11Session> session = surface->session().shared_from_this();
    const bool handled = editor.keyDown(*surface, mapped->unit, mapped->modifiers, mapped->characters);
    // A paste's wait may have queued events that no descriptor signals.
    if (!session->closed) session->processEvents();
    return handled;
  }

  unsigned long window() const override {
    auto surface = surface_.lock();
    return surface && !surface->closed() ? surface->session().window : 0;
  }

  pid_t chooserProcess() const override { return picker_ != nullptr ? picker_->process() : 0; }

 private:
  x11RunLoopSource runLoop_;
  x11Clipboard board_;
  std::weak_ptr<x11Surface> surface_;
  x11Picker* picker_ = nullptr;
};

}  // namespace

std::shared_ptr<x11Frontend> makeX11Frontend(x11RunLoopSource runLoop) {
  return std::make_shared<x11FrontendImpl>(std::move(runLoop));
}

}  // namespace quirnel::editor
