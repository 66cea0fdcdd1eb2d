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
struct RunLoopRef {
  abi::IRunLoop* loop = nullptr;
  explicit RunLoopRef(abi::IRunLoop* taken) : loop(taken) {}
  ~RunLoopRef() {
    if (loop != nullptr) loop->vtbl->release(loop);
  }
  RunLoopRef(const RunLoopRef&) = delete;
  RunLoopRef& operator=(const RunLoopRef&) = delete;
};

// The XEmbed protocol's messages and flags, as the embedder and the client
// exchange them in _XEMBED client messages and the _XEMBED_INFO property.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1 << 0;
enum XembedMessage : long {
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
class X11Session : public std::enable_shared_from_this<X11Session> {
 public:
  ~X11Session() {
    Close();
    selection.reset();
    presenter.reset();
    if (ibeam != 0) XFreeCursor(conn->XDisplay(), ibeam);
    if (resize != 0) XFreeCursor(conn->XDisplay(), resize);
  }

  Display* XDisplay() const { return conn->XDisplay(); }

  // Handles everything the connection has queued, until the session closes.
  void ProcessEvents() {
    std::shared_ptr<X11Session> keep = shared_from_this();
    while (!closed && XPending(XDisplay()) > 0 && !conn->Lost()) {
      XEvent event{};
      XNextEvent(XDisplay(), &event);
      NoteTime(event);
      NoteEmbedding(event);
      if (selection && selection->Handle(event)) continue;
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
    if (conn->Lost()) Close(true);
  }

  void OnTick() {
    std::shared_ptr<X11Session> keep = shared_from_this();
    // Events a paste's wait read into the queue are not signalled on the
    // descriptor again; the tick takes them.
    ProcessEvents();
    if (closed) {
      if (timer) timer->Stop();
      return;
    }
    if (!mapped && embedder == 0 && std::chrono::steady_clock::now() - opened >= kUnembeddedMapDelay) Map();
    if (closed || !tick) return;
    std::function<void()> run = tick;
    run();
  }

  void Close(bool keep_timer = false) {
    if (closed) return;
    closed = true;
    sink = nullptr;
    tick = nullptr;
    if (timer && !keep_timer) timer->Stop();
    if (watch) watch->Stop();
    if (window == 0 || conn->Lost()) return;
    // The host may have destroyed its window (and ours with it) just before
    // removing the editor: the server's word on that is read first, so that
    // a window that is gone is not destroyed a second time.
    XSync(XDisplay(), False);
    XEvent gone{};
    while (XCheckTypedWindowEvent(XDisplay(), window, DestroyNotify, &gone)) {
      if (gone.xdestroywindow.window == window) window_gone = true;
    }
    if (!window_gone) {
      XDestroyWindow(XDisplay(), window);
      XFlush(XDisplay());
    }
  }

  // Whether the window is gone, with everything the server has sent so far
  // read: a request on a window the host destroyed would be an error, so
  // each drawing first looks for the news (which stays queued for the
  // surface). Only a destruction the server performs after this look and
  // before the request can still raise an error, which the connection
  // keeps to itself.
  bool WindowIsGone() {
    if (window_gone || closed) return true;
    if (XEventsQueued(XDisplay(), QueuedAfterReading) > 0) {
      XEvent gone{};
      if (XCheckTypedWindowEvent(XDisplay(), window, DestroyNotify, &gone)) {
        window_gone = true;
        XPutBackEvent(XDisplay(), &gone);
      }
    }
    return window_gone;
  }

  // Maps the window (once): told to by the embedder, or by itself in a host
  // that does not speak XEmbed.
  void Map() {
    if (mapped || closed || window_gone) return;
    mapped = true;
    XMapWindow(XDisplay(), window);
    XFlush(XDisplay());
  }

  void SetEmbedInfo(long flags) {
    const long info[2] = {kXEmbedVersion, flags};
    XChangeProperty(XDisplay(), window, xembed_info, xembed_info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
  }

  // A message to the embedder; nothing when there is none.
  void SendToEmbedder(long message, long detail = 0) {
    if (embedder == 0 || closed) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = embedder;
    event.xclient.message_type = xembed;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(last_time);
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    XSendEvent(XDisplay(), embedder, False, NoEventMask, &event);
    XFlush(XDisplay());
  }

  // What the session itself takes from an event: that the window is gone,
  // the embedder's greeting, and the embedder's changes to the info. Focus
  // messages go on to the surface.
  void NoteEmbedding(const XEvent& event) {
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
      window_gone = true;
      return;
    }
    if (window_gone) return;
    if (event.type == ClientMessage && event.xclient.window == window &&
        event.xclient.message_type == xembed && event.xclient.data.l[1] == kXEmbedEmbeddedNotify) {
      embedder = static_cast<Window>(event.xclient.data.l[3]);
      SetEmbedInfo(kXEmbedMapped);
      Map();
      return;
    }
    if (event.type == PropertyNotify && event.xproperty.window == window &&
        event.xproperty.atom == xembed_info && event.xproperty.state == PropertyNewValue &&
        EmbedFlags() & kXEmbedMapped) {
      Map();
    }
  }

  // The flags of the window's _XEMBED_INFO as it is now.
  long EmbedFlags() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long flags = 0;
    if (XGetWindowProperty(XDisplay(), window, xembed_info, 0, 2, False, xembed_info, &type, &format, &count,
                           &after, &data) == Success &&
        type == xembed_info && format == 32 && count == 2 && data != nullptr) {
      flags = reinterpret_cast<const long*>(data)[1];
    }
    if (data != nullptr) XFree(data);
    return flags;
  }

  void NoteTime(const XEvent& event) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease: last_time = event.xkey.time; break;
      case ButtonPress:
      case ButtonRelease: last_time = event.xbutton.time; break;
      case MotionNotify: last_time = event.xmotion.time; break;
      default: break;
    }
  }

  std::unique_ptr<x11::Connection> conn;
  Window window = 0;
  Window text_region = 0;
  Window splitter_region = 0;
  Cursor ibeam = 0;
  Cursor resize = 0;
  std::unique_ptr<x11::ImagePresenter> presenter;
  std::unique_ptr<x11::ClipboardSelection> selection;
  std::unique_ptr<x11::RunLoopRegistration> timer;
  std::unique_ptr<x11::RunLoopRegistration> watch;
  std::function<void()> tick;
  std::function<void(XEvent&)> sink;
  Time last_time = CurrentTime;
  Atom xembed = None;
  Atom xembed_info = None;
  // The embedder's window, once it sent EMBEDDED_NOTIFY; 0 in a host that
  // does not speak XEmbed.
  Window embedder = 0;
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
  bool mapped = false;
  bool closed = false;
  // The window was destroyed from outside (with the host's parent).
  bool window_gone = false;
};

class X11HostView final : public HostView {
 public:
  explicit X11HostView(std::shared_ptr<X11Session> session) : session_(std::move(session)) {}
  ~X11HostView() override { Close(); }
  base::Error Resize(int32_t width, int32_t height) override {
    if (session_->WindowIsGone()) return {};
    XResizeWindow(session_->XDisplay(), session_->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(session_->XDisplay());
    return {};
  }
  void Close() override { session_->Close(); }
  const std::shared_ptr<X11Session>& Session() const { return session_; }

 private:
  std::shared_ptr<X11Session> session_;
};

struct ButtonState {
  int id = 0;
  ButtonOptions options;
  std::function<void()> activate;
  bool pressed = false;  // the pointer went down on it and is inside it
};

bool Inside(const EditorRect& rect, int64_t x, int64_t y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

uint64_t PointerModifiers(unsigned int state) {
  uint64_t bits = 0;
  if ((state & ShiftMask) != 0) bits |= kModifierShift;
  if ((state & ControlMask) != 0) bits |= kModifierCommand;
  if ((state & Mod1Mask) != 0) bits |= kModifierOption;
  return bits;
}

// The drawing surface: the session's window, its buttons, and the event
// routing from the window to the editor.
class X11Surface final : public EditorSurface, public std::enable_shared_from_this<X11Surface> {
 public:
  X11Surface(std::shared_ptr<X11Session> session, ScriptEditor& owner)
      : session_(std::move(session)), owner_(owner) {}

  void Present(std::span<const uint8_t> pixels, std::string_view status, int64_t status_top) override {
    if (closed_) return;
    frame_.assign(pixels.begin(), pixels.end());
    status_ = std::string(status);
    if (status_top != status_top_) {
      status_top_ = status_top;
      PlaceCursorRegions();
    }
    Upload();
  }

  void TakeKeyFocus() override {
    if (closed_ || session_->WindowIsGone()) return;
    // An embedder keeps the X focus itself and forwards the keys: it is
    // asked for the focus, and answers with FOCUS_IN.
    if (session_->embedder != 0) {
      session_->SendToEmbedder(kXEmbedRequestFocus);
      return;
    }
    if (!session_->mapped) return;  // an unmapped window cannot take it
    XSetInputFocus(session_->XDisplay(), session_->window, RevertToParent, session_->last_time);
    XFlush(session_->XDisplay());
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    buttons_.clear();
    session_->sink = nullptr;
  }

  bool Closed() const { return closed_ || session_->closed; }
  ScriptEditor& Owner() const { return owner_; }
  X11Session& Session() const { return *session_; }

  int AddButton(const ButtonOptions& options, std::function<void()> activate) {
    const int id = ++last_button_;
    buttons_.push_back({id, options, std::move(activate), false});
    return id;
  }
  void RemoveButton(int id) {
    std::erase_if(buttons_, [id](const ButtonState& b) { return b.id == id; });
    if (pressed_button_ == id) pressed_button_ = 0;
  }

  // Places the I-beam and resize cursor regions over the text pane and the
  // splitter; they take no input of their own, so events reach the window.
  void PlaceCursorRegions() {
    if (session_->WindowIsGone()) return;
    const CursorRegions regions = EditorCursorRegions(status_top_);
    auto place = [&](Window region, const EditorRect& r) {
      if (region == 0 || r.right <= r.left || r.bottom <= r.top) return;
      XMoveResizeWindow(session_->XDisplay(), region, static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    };
    place(session_->text_region, regions.text);
    place(session_->splitter_region, regions.splitter);
  }

  void Upload() {
    if (Closed() || frame_.empty() || session_->WindowIsGone()) return;
    std::vector<X11ButtonLook> looks;
    for (const ButtonState& b : buttons_) {
      looks.push_back({b.options.title,
                       {b.options.rect.left, b.options.rect.top, b.options.rect.right, b.options.rect.bottom},
                       b.pressed});
    }
    ComposeX11Picture(picture_, frame_, looks, status_, status_top_);
    if (base::Error error = session_->presenter->Present(picture_.pixels, static_cast<int>(picture_.width),
                                                         static_cast<int>(picture_.height))) {
      x11::LogLine(error.Message());
    }
  }

  // One event of the window. The surface stays alive while it handles it,
  // since the editor may be removed by what the event does.
  void Handle(XEvent& event) {
    std::shared_ptr<X11Surface> keep = shared_from_this();
    GuardSurfaceCallback([&] { Dispatch(event); });
  }

 private:
  void Dispatch(XEvent& event) {
    if (Closed()) return;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) Upload();
        break;
      case ButtonPress: Press(event.xbutton); break;
      case MotionNotify: {
        // Only the latest position of a drag matters.
        while (XCheckTypedWindowEvent(session_->XDisplay(), session_->window, MotionNotify, &event)) {
        }
        Drag(event.xmotion);
        break;
      }
      case ButtonRelease: Release(event.xbutton); break;
      case KeyPress: {
        char typed[32];
        KeySym keysym = NoSymbol;
        XLookupString(&event.xkey, typed, sizeof typed, &keysym, nullptr);
        const X11Key key = KeyFromKeysym(static_cast<uint32_t>(keysym), event.xkey.state);
        owner_.KeyDown(*this, key.unit, key.modifiers, key.characters);
        break;
      }
      case FocusOut:
        // Focus moving because of a grab (a menu, a drag) or to a window
        // inside ours does not take the keyboard from the text pane.
        if (event.xfocus.mode == NotifyGrab || event.xfocus.detail == NotifyInferior ||
            event.xfocus.detail == NotifyPointer) {
          break;
        }
        owner_.SurfaceBlurred(*this);
        break;
      case ReparentNotify:
        if (event.xreparent.window == session_->window) owner_.SurfaceChangedWindow(*this);
        break;
      case DestroyNotify:
        // Gone with the host's window (the session noted it): nothing more
        // to draw into, and a pending panel belonged to it.
        if (event.xdestroywindow.window == session_->window) owner_.SurfaceChangedWindow(*this);
        break;
      case ClientMessage:
        if (event.xclient.message_type == session_->xembed) EmbedMessage(event.xclient.data.l[1]);
        break;
      default: break;
    }
  }

  // The embedder's focus messages: the text pane holds the keyboard while
  // the embedder gives the focus to the editor and its window is active.
  void EmbedMessage(long message) {
    switch (message) {
      case kXEmbedWindowActivate:
        window_active_ = true;
        if (embed_focus_) owner_.SurfaceFocused(*this);
        break;
      case kXEmbedWindowDeactivate:
        window_active_ = false;
        owner_.SurfaceBlurred(*this);
        break;
      case kXEmbedFocusIn:
        embed_focus_ = true;
        if (window_active_) owner_.SurfaceFocused(*this);
        break;
      case kXEmbedFocusOut:
        embed_focus_ = false;
        owner_.SurfaceBlurred(*this);
        break;
      default: break;
    }
  }

  ButtonState* ButtonWithId(int id) {
    for (ButtonState& b : buttons_) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }

  void Press(const XButtonEvent& e) {
    if (e.button == Button4 || e.button == Button5) {
      owner_.WheelEvent(*this, e.button == Button4 ? 1.0 : -1.0);
      return;
    }
    if (e.button != Button1) return;
    for (ButtonState& b : buttons_) {
      if (Inside(b.options.rect, e.x, e.y)) {
        pressed_button_ = b.id;
        b.pressed = true;
        Upload();
        return;
      }
    }
    editor_drag_ = true;
    owner_.PointerEvent(*this, kPointerPress, e.x, e.y, PointerModifiers(e.state));
  }

  void Drag(const XMotionEvent& e) {
    if (pressed_button_ != 0) {
      if (ButtonState* b = ButtonWithId(pressed_button_)) {
        const bool now = Inside(b->options.rect, e.x, e.y);
        if (now != b->pressed) {
          b->pressed = now;
          Upload();
        }
      }
      return;
    }
    if (editor_drag_) owner_.PointerEvent(*this, kPointerDrag, e.x, e.y, PointerModifiers(e.state));
  }

  void Release(const XButtonEvent& e) {
    if (e.button != Button1) return;
    if (pressed_button_ != 0) {
      const int id = std::exchange(pressed_button_, 0);
      ButtonState* b = ButtonWithId(id);
      if (b == nullptr) return;
      const bool fire = Inside(b->options.rect, e.x, e.y);
      b->pressed = false;
      Upload();
      if (fire) {
        // The action may close the button or remove the whole editor.
        std::function<void()> activate = b->activate;
        activate();
      }
      return;
    }
    if (!editor_drag_) return;
    editor_drag_ = false;
    owner_.PointerEvent(*this, kPointerRelease, e.x, e.y, PointerModifiers(e.state));
  }

  std::shared_ptr<X11Session> session_;
  ScriptEditor& owner_;
  std::vector<uint8_t> frame_;
  std::string status_;
  int64_t status_top_ = -1;
  RgbaImage picture_;
  std::vector<ButtonState> buttons_;
  int last_button_ = 0;
  int pressed_button_ = 0;
  bool editor_drag_ = false;
  bool closed_ = false;
  // The embedder's word: focus given to the editor, its window active (an
  // embedder that gives the focus has an active window unless it says not).
  bool embed_focus_ = false;
  bool window_active_ = true;
};

class X11Button final : public ToolbarButton {
 public:
  X11Button(std::weak_ptr<X11Surface> surface, int id) : surface_(std::move(surface)), id_(id) {}
  ~X11Button() override { Close(); }
  // Buttons close only when the editor goes away, just before its window:
  // the picture is not drawn again for it.
  void Close() override {
    if (id_ == 0) return;
    if (auto surface = surface_.lock()) surface->RemoveButton(id_);
    id_ = 0;
  }

 private:
  std::weak_ptr<X11Surface> surface_;
  int id_;
};

// The file name part of a path.
std::string LastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

class X11Picker final : public FilePicker {
 public:
  explicit X11Picker(X11RunLoopSource run_loop) : run_loop_(std::move(run_loop)) {}

  base::Error Open(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return Show(anchor, options, false, std::move(done));
  }
  base::Error Save(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return Show(anchor, options, true, std::move(done));
  }
  bool Picking() const override { return chooser_.Running(); }
  void Close() override { chooser_.Cancel(); }
  pid_t Process() const { return chooser_.Pid(); }

 private:
  base::Error Show(EditorSurface& anchor, const FileDialogOptions& options, bool saving,
                   std::function<void(const std::string& path)> done) {
    if (!done) return base::Error::New("invalid X11 file chooser");
    if (chooser_.Running()) return {};
    auto* surface = dynamic_cast<X11Surface*>(&anchor);
    if (surface == nullptr || surface->Closed())
      return base::Error::New("X11 file chooser requires a window");
    x11::ChooserRequest request{.save = saving, .title = options.title, .patterns = {}, .proposed_name = {}};
    for (const std::string& extension : options.extensions) request.patterns.push_back("*." + extension);
    if (saving) request.proposed_name = LastComponent(options.initial_path);
    RunLoopRef loop(run_loop_ ? run_loop_() : nullptr);
    if (loop.loop == nullptr) return base::Error::New(std::string(kX11NoRunLoop));
    // The answer counts only while the surface that asked is still shown.
    std::weak_ptr<X11Surface> asker = surface->shared_from_this();
    base::Error error =
        chooser_.Start(loop.loop, request, [asker, done = std::move(done)](const std::string& path) {
          if (auto shown = asker.lock(); shown && !shown->Closed()) done(path);
        });
    if (error) {
      // The status line tells the user why no panel came up.
      surface->Owner().FinishFileAction(error);
    }
    return error;
  }

  X11RunLoopSource run_loop_;
  x11::FileChooser chooser_;
};

class X11Clipboard final : public Clipboard {
 public:
  std::optional<std::string> Text() override {
    auto session = session_.lock();
    if (!session || session->closed || !session->selection) return std::nullopt;
    // Twice the longest script: line breaks of two bytes each still fit.
    return session->selection->Read(session->last_time, kX11PasteTimeoutMs,
                                    static_cast<size_t>(2 * kMaxDraftBytes));
  }
  ClipboardRefusal LastRefusal() const override {
    auto session = session_.lock();
    if (!session || !session->selection) return ClipboardRefusal::kNone;
    switch (session->selection->LastRefusal()) {
      case x11::ClipboardSelection::Refusal::kTooLong: return ClipboardRefusal::kTooLong;
      case x11::ClipboardSelection::Refusal::kCutShort: return ClipboardRefusal::kUnreadable;
      default: return ClipboardRefusal::kNone;
    }
  }
  bool SetText(std::string_view text) override {
    auto session = session_.lock();
    if (!session || session->closed || !session->selection) return false;
    for (size_t at = 0; at < text.size();) {
      base::DecodedRune rune = base::DecodeUtf8(text, at);
      if (!rune.valid) return false;
      at += rune.length;
    }
    return session->selection->Own(text, session->last_time);
  }
  void Bind(std::weak_ptr<X11Session> session) { session_ = std::move(session); }

 private:
  std::weak_ptr<X11Session> session_;
};

class X11FrontendImpl final : public X11Frontend {
 public:
  explicit X11FrontendImpl(X11RunLoopSource run_loop) : run_loop_(std::move(run_loop)) {}

  std::string_view Platform() const override { return kX11Platform; }

  base::Result<std::unique_ptr<HostView>> OpenHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    RunLoopRef loop(run_loop_ ? run_loop_() : nullptr);
    if (loop.loop == nullptr) return base::Error::New(std::string(kX11NoRunLoop));
    auto conn = x11::Connection::Open();
    if (!conn) return conn.error();
    auto session = std::make_shared<X11Session>();
    session->conn = std::move(*conn);
    Display* display = session->XDisplay();
    const auto parent_window = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    const int errors_before = session->conn->Errors();

    // Interned, not only looked up: on a bare server no toolkit made them.
    session->xembed = session->conn->InternAtom("_XEMBED");
    session->xembed_info = session->conn->InternAtom("_XEMBED_INFO");
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;
    // The server is held for the two requests, so that a host reading the
    // new child's info when it appears always finds it.
    XGrabServer(display);
    session->window = XCreateWindow(display, parent_window, 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, nullptr,
                                    CWBackPixmap | CWEventMask, &attributes);
    session->SetEmbedInfo(0);
    XUngrabServer(display);
    session->ibeam = XCreateFontCursor(display, XC_xterm);
    session->resize = XCreateFontCursor(display, XC_sb_v_double_arrow);
    auto region = [&](Cursor cursor) {
      XSetWindowAttributes region_attributes{};
      region_attributes.cursor = cursor;
      Window made = XCreateWindow(display, session->window, 0, 0, 1, 1, 0, 0, InputOnly, nullptr, CWCursor,
                                  &region_attributes);
      XMapWindow(display, made);
      return made;
    };
    session->text_region = region(session->ibeam);
    session->splitter_region = region(session->resize);
    XSync(display, False);
    if (session->conn->Errors() != errors_before) {
      session->Close();
      return base::Errorf("x11: cannot open the editor window in parent window 0x%s",
                          base::Sprintf("%08X", static_cast<uint32_t>(parent_window)));
    }
    session->presenter = std::make_unique<x11::ImagePresenter>(display, session->window);
    session->selection = std::make_unique<x11::ClipboardSelection>(display, session->window);

    std::weak_ptr<X11Session> weak = session;
    auto watch = x11::WatchRunLoopDescriptor(loop.loop, session->conn->Fd(), [weak] {
      if (auto s = weak.lock()) s->ProcessEvents();
    });
    if (!watch) {
      session->Close();
      return watch.error();
    }
    session->watch = std::move(*watch);
    const auto milliseconds = static_cast<uint64_t>((interval + 999'999) / 1'000'000);
    auto timer = x11::StartRunLoopTimer(loop.loop, milliseconds, [weak] {
      if (auto s = weak.lock()) s->OnTick();
    });
    if (!timer) {
      session->Close();
      return timer.error();
    }
    session->timer = std::move(*timer);
    session->tick = std::move(tick);
    board_.Bind(session);
    return std::unique_ptr<HostView>(std::make_unique<X11HostView>(session));
  }

  base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView& view, ScriptEditor& owner) override {
    auto* native = dynamic_cast<X11HostView*>(&view);
    if (native == nullptr || native->Session()->closed) return base::Error::New("invalid X11 editor view");
    auto surface = std::make_shared<X11Surface>(native->Session(), owner);
    std::weak_ptr<X11Surface> weak = surface;
    native->Session()->sink = [weak](XEvent& event) {
      if (auto s = weak.lock()) s->Handle(event);
    };
    surface->PlaceCursorRegions();
    surface_ = surface;
    return std::shared_ptr<EditorSurface>(surface);
  }

  base::Result<std::unique_ptr<ToolbarButton>> OpenButton(EditorSurface& parent, const ButtonOptions& options,
                                                          std::function<void()> activate) override {
    auto* surface = dynamic_cast<X11Surface*>(&parent);
    if (surface == nullptr || surface->Closed() || options.title.empty() || !activate ||
        options.rect.left >= options.rect.right || options.rect.top >= options.rect.bottom) {
      return base::Error::New("invalid X11 button");
    }
    const int id = surface->AddButton(options, std::move(activate));
    return std::unique_ptr<ToolbarButton>(std::make_unique<X11Button>(surface->weak_from_this(), id));
  }

  std::unique_ptr<FilePicker> MakeFilePicker() override {
    auto picker = std::make_unique<X11Picker>(run_loop_);
    picker_ = picker.get();
    return picker;
  }

  Clipboard& SystemClipboard() override { return board_; }

  bool HostKey(ScriptEditor& editor, tavrok::plugin::EditorKey key, bool down) override {
    auto surface = surface_.lock();
    if (!down || !surface || surface->Closed() || !editor.Attached()) return false;
    std::optional<X11Key> mapped = KeyFromHost(key.character, key.code, key.modifiers);
    if (!mapped) return false;
    std::shared_ptr<X11Session> session = surface->Session().shared_from_this();
    const bool handled = editor.KeyDown(*surface, mapped->unit, mapped->modifiers, mapped->characters);
    // A paste's wait may have queued events that no descriptor signals.
    if (!session->closed) session->ProcessEvents();
    return handled;
  }

  unsigned long NativeWindow() const override {
    auto surface = surface_.lock();
    return surface && !surface->Closed() ? surface->Session().window : 0;
  }

  pid_t ChooserProcess() const override { return picker_ != nullptr ? picker_->Process() : 0; }

 private:
  X11RunLoopSource run_loop_;
  X11Clipboard board_;
  std::weak_ptr<X11Surface> surface_;
  X11Picker* picker_ = nullptr;
};

}  // namespace

std::shared_ptr<X11Frontend> MakeX11Frontend(X11RunLoopSource run_loop) {
  return std::make_shared<X11FrontendImpl>(std::move(run_loop));
}

}  // namespace quirnel::editor
