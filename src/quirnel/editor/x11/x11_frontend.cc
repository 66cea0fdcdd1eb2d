#include "quirnel/editor/x11/x11_frontend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/x11/x11_keys.h"
#include "ui/x11/chooser.h"
#include "ui/x11/connection.h"
#include "ui/x11/image.h"
#include "ui/x11/run_loop.h"
#include "ui/x11/selection.h"
#include "ui/x11/xembed.h"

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

// One attachment: the connection, the child window with its cursor regions
// and its XEmbed client side, the presenter, the clipboard selection and the
// run-loop registrations.
// The connection closes when the last holder lets go, which may be a little
// after Close(): an event being handled keeps the session until it returns.
class X11Session : public std::enable_shared_from_this<X11Session> {
 public:
  ~X11Session() {
    Close();
    selection.reset();
    presenter.reset();
    embed.reset();
    if (ibeam != 0) XFreeCursor(conn->XDisplay(), ibeam);
    if (resize != 0) XFreeCursor(conn->XDisplay(), resize);
    if (corner != 0) XFreeCursor(conn->XDisplay(), corner);
  }

  Display* XDisplay() const { return conn->XDisplay(); }

  // Handles everything the connection has queued, until the session closes.
  void ProcessEvents() {
    std::shared_ptr<X11Session> keep = shared_from_this();
    while (!closed && XPending(XDisplay()) > 0 && !conn->Lost()) {
      XEvent event{};
      XNextEvent(XDisplay(), &event);
      NoteTime(event);
      NoteGone(event);
      const x11::XEmbedClient::Focus focus =
          embed && !window_gone ? embed->Handle(event) : x11::XEmbedClient::Focus::kUnchanged;
      if (selection && selection->Handle(event)) continue;
      if (sink) {
        std::function<void(XEvent&, x11::XEmbedClient::Focus)> deliver = sink;
        deliver(event, focus);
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
    if (embed && !WindowIsGone()) embed->MapIfUnembedded();
    if (closed || !tick) return;
    std::function<void()> run = tick;
    run();
  }

  void Close(bool keep_timer = false) {
    if (closed) return;
    closed = true;
    if (embed) embed->Stop();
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
        NoteGone(gone);
        XPutBackEvent(XDisplay(), &gone);
      }
    }
    return window_gone;
  }

  // Notes that the window was destroyed from outside.
  void NoteGone(const XEvent& event) {
    if (event.type != DestroyNotify || event.xdestroywindow.window != window) return;
    window_gone = true;
    if (embed) embed->Stop();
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
  Window grip_region = 0;
  Cursor ibeam = 0;
  Cursor resize = 0;
  Cursor corner = 0;
  std::unique_ptr<x11::XEmbedClient> embed;
  std::unique_ptr<x11::ImagePresenter> presenter;
  std::unique_ptr<x11::ClipboardSelection> selection;
  std::unique_ptr<x11::RunLoopRegistration> timer;
  std::unique_ptr<x11::RunLoopRegistration> watch;
  std::function<void()> tick;
  // The surface's share of each event, with what it did to the keyboard.
  std::function<void(XEvent&, x11::XEmbedClient::Focus)> sink;
  Time last_time = CurrentTime;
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

uint64_t PointerModifiers(unsigned int state) {
  uint64_t bits = 0;
  if ((state & ShiftMask) != 0) bits |= kModifierShift;
  if ((state & ControlMask) != 0) bits |= kModifierCommand;
  if ((state & Mod1Mask) != 0) bits |= kModifierOption;
  return bits;
}

// The drawing surface: the session's window, what it shows, and the event
// routing from the window to the editor.
class X11Surface final : public EditorSurface, public std::enable_shared_from_this<X11Surface> {
 public:
  X11Surface(std::shared_ptr<X11Session> session, ScriptEditor& owner)
      : session_(std::move(session)), owner_(owner) {}

  void Present(std::span<const uint8_t> pixels, int64_t width, int64_t height, std::string_view /*status*/,
               int64_t status_top) override {
    if (closed_ || width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width * height * 4))
      return;
    picture_.assign(pixels.begin(), pixels.end());
    const bool resized =
        picture_width_ != static_cast<int>(width) || picture_height_ != static_cast<int>(height);
    picture_width_ = static_cast<int>(width);
    picture_height_ = static_cast<int>(height);
    if (status_top != status_top_ || resized) {
      status_top_ = status_top;
      PlaceCursorRegions();
    }
    Upload();
  }

  void TakeKeyFocus() override {
    if (closed_ || session_->WindowIsGone()) return;
    session_->embed->RequestFocus(session_->last_time);
  }

  void Rescale(int scale) override {
    scale_ = std::max(scale, 1);
    PlaceCursorRegions();
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    session_->sink = nullptr;
  }

  bool Closed() const { return closed_ || session_->closed; }
  ScriptEditor& Owner() const { return owner_; }
  X11Session& Session() const { return *session_; }

  // Places the I-beam, resize and corner cursor regions over the text pane,
  // the splitter and the resize grip, in the window's pixels; they take no
  // input of their own, so events reach the window.
  void PlaceCursorRegions() {
    if (session_->WindowIsGone()) return;
    const CursorRegions regions =
        EditorCursorRegions(status_top_, picture_width_ / scale_, picture_height_ / scale_, scale_);
    auto place = [&](Window region, const EditorRect& r) {
      if (region == 0 || r.right <= r.left || r.bottom <= r.top) return;
      XMoveResizeWindow(session_->XDisplay(), region, static_cast<int>(r.left), static_cast<int>(r.top),
                        static_cast<unsigned>(r.right - r.left), static_cast<unsigned>(r.bottom - r.top));
    };
    place(session_->text_region, regions.text);
    place(session_->splitter_region, regions.splitter);
    place(session_->grip_region, regions.grip);
  }

  void Upload() {
    if (Closed() || picture_.empty() || session_->WindowIsGone()) return;
    if (base::Error error = session_->presenter->Present(picture_, picture_width_, picture_height_)) {
      x11::LogLine(error.Message());
    }
  }

  // One event of the window. The surface stays alive while it handles it,
  // since the editor may be removed by what the event does.
  void Handle(XEvent& event, x11::XEmbedClient::Focus focus) {
    std::shared_ptr<X11Surface> keep = shared_from_this();
    base::GuardEntry("quirnel", kSurfaceEntry, [&] { Dispatch(event, focus); });
  }

 private:
  void Dispatch(XEvent& event, x11::XEmbedClient::Focus focus) {
    if (Closed()) return;
    if (focus == x11::XEmbedClient::Focus::kGained) owner_.SurfaceFocused(*this);
    if (focus == x11::XEmbedClient::Focus::kLost) owner_.SurfaceBlurred(*this);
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
        const SurfaceKey key = KeyFromKeysym(static_cast<uint32_t>(keysym), event.xkey.state);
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
      default: break;
    }
  }

  void Press(const XButtonEvent& e) {
    if (e.button == Button4 || e.button == Button5) {
      owner_.WheelEvent(*this, e.button == Button4 ? 1.0 : -1.0, e.x, e.y, PointerModifiers(e.state));
      return;
    }
    if (e.button != Button1) return;
    owner_.PointerEvent(*this, kPointerPress, e.x, e.y, PointerModifiers(e.state));
  }

  void Drag(const XMotionEvent& e) {
    owner_.PointerEvent(*this, kPointerDrag, e.x, e.y, PointerModifiers(e.state));
  }

  void Release(const XButtonEvent& e) {
    if (e.button != Button1) return;
    owner_.PointerEvent(*this, kPointerRelease, e.x, e.y, PointerModifiers(e.state));
  }

  std::shared_ptr<X11Session> session_;
  ScriptEditor& owner_;
  std::vector<uint8_t> picture_;
  int picture_width_ = 0;
  int picture_height_ = 0;
  int scale_ = 1;
  int64_t status_top_ = -1;
  bool closed_ = false;
};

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
    auto* surface = dynamic_cast<X11Surface*>(&anchor);
    if (!done || surface == nullptr || surface->Closed())
      return base::Error::New("X11 file chooser requires a window");
    x11::ChooserRequest request{.save = saving, .title = options.title, .patterns = {}, .proposed_name = {}};
    for (const std::string& extension : options.extensions) request.patterns.push_back("*." + extension);
    if (saving) request.proposed_name = ProposedFileName(options);
    RunLoopRef loop(run_loop_ ? run_loop_() : nullptr);
    if (loop.loop == nullptr) return base::Error::New(std::string(kX11NoRunLoop));
    return chooser_.Start(loop.loop, request, std::move(done));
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

    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                            KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;
    // The server is held from the window's creation to its XEmbed info, so
    // that a host reading the new child's info when it appears always finds
    // it.
    XGrabServer(display);
    session->window = XCreateWindow(display, parent_window, 0, 0, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, nullptr,
                                    CWBackPixmap | CWEventMask, &attributes);
    session->embed = std::make_unique<x11::XEmbedClient>(display, session->window);
    session->embed->Advertise();
    XUngrabServer(display);
    session->ibeam = XCreateFontCursor(display, XC_xterm);
    session->resize = XCreateFontCursor(display, XC_sb_v_double_arrow);
    session->corner = XCreateFontCursor(display, XC_bottom_right_corner);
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
    session->grip_region = region(session->corner);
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
    native->Session()->sink = [weak](XEvent& event, x11::XEmbedClient::Focus focus) {
      if (auto s = weak.lock()) s->Handle(event, focus);
    };
    surface->PlaceCursorRegions();
    surface_ = surface;
    return std::shared_ptr<EditorSurface>(surface);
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
    std::optional<SurfaceKey> mapped = KeyFromHost(key.character, key.code, key.modifiers);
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
