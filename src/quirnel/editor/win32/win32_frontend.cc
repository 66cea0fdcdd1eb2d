#include "quirnel/editor/win32/win32_frontend.h"

#include <windows.h>
// The rest of the system's headers need windows.h first.
#include <commdlg.h>
#include <windowsx.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "platform/windows/wide_path.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/win32/win32_keys.h"
#include "quirnel/editor/x11/x11_picture.h"

namespace quirnel::editor {
namespace {

constexpr wchar_t kWindowClass[] = L"QuirnelScriptEditor";
constexpr UINT_PTR kTickTimer = 1;
// Posted to the window to hand a chosen file to the editor after the dialog
// has returned, so the editor never sees its answer from inside open/save.
constexpr UINT kDeliverChoice = WM_APP + 1;

// The DLL (or program) this code is in: its window class belongs to it.
HINSTANCE moduleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
  return module;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// The window class is registered while editor windows exist and
// unregistered with the last one: Windows keeps a DLL's classes after the
// DLL is unloaded, and a class left behind would point into unmapped code.
int liveWindows = 0;

bool holdWindowClass() {
  if (liveWindows++ > 0) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = moduleInstance();
  windowClass.lpszClassName = kWindowClass;
  if (RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
  --liveWindows;
  return false;
}

void releaseWindowClass() {
  if (--liveWindows == 0) UnregisterClassW(kWindowClass, moduleInstance());
}

// One attachment: the child window, its timer and the message routing.
class win32Session : public std::enable_shared_from_this<win32Session> {
 public:
  ~win32Session() { close(); }

  // One message of the window; nothing when DefWindowProc should answer.
  std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<win32Session> keep = shared_from_this();
    if (closed) return std::nullopt;
    switch (message) {
      case WM_TIMER:
        if (wParam == kTickTimer && tick) {
          std::function<void()> run = tick;
          run();
        }
        return 0;
      case kDeliverChoice: {
        std::function<void()> choice = std::exchange(pendingChoice, nullptr);
        if (choice) choice();
        return 0;
      }
      case WM_NCDESTROY:
        // Destroyed from outside, with the host's window; the surface heard
        // of it at WM_DESTROY.
        windowGone = true;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return std::nullopt;
      default: break;
    }
    if (sink) {
      std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> deliver = sink;
      return deliver(message, wParam, lParam);
    }
    return std::nullopt;
  }

  void close() {
    if (closed) return;
    closed = true;
    sink = nullptr;
    tick = nullptr;
    pendingChoice = nullptr;
    if (window != nullptr && !windowGone) {
      KillTimer(window, kTickTimer);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (window != nullptr) releaseWindowClass();
  }

  HWND window = nullptr;
  std::function<void()> tick;
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> sink;
  std::function<void()> pendingChoice;
  bool closed = false;
  bool windowGone = false;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  auto* session = reinterpret_cast<win32Session*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (session != nullptr) {
    // Nothing unwinds into the window system.
    std::optional<LRESULT> answer;
    guardSurfaceCallback([&] { answer = session->handle(message, wParam, lParam); });
    if (answer) return *answer;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class win32HostView final : public hostView {
 public:
  explicit win32HostView(std::shared_ptr<win32Session> session) : session_(std::move(session)) {}
  ~win32HostView() override { close(); }
  base::Error resize(int32_t width, int32_t height) override {
    if (session_->closed || session_->windowGone) return {};
    SetWindowPos(session_->window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    InvalidateRect(session_->window, nullptr, FALSE);
    return {};
  }
  void close() override { session_->close(); }
  const std::shared_ptr<win32Session>& session() const { return session_; }

 private:
  std::shared_ptr<win32Session> session_;
};

struct buttonState {
  int id = 0;
  buttonOptions options;
  std::function<void()> activate;
  bool pressed = false;  // the pointer went down on it and is inside it
};

bool inside(const editorRect& rect, double x, double y) {
  return x >= static_cast<double>(rect.left) && x < static_cast<double>(rect.right) &&
         y >= static_cast<double>(rect.top) && y < static_cast<double>(rect.bottom);
}

bool held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

win32Modifiers heldModifiers() { return {held(VK_SHIFT), held(VK_CONTROL), held(VK_MENU)}; }

uint64_t pointerModifiers(WPARAM wParam) {
  uint64_t bits = 0;
  if ((wParam & MK_SHIFT) != 0) bits |= kModifierShift;
  if ((wParam & MK_CONTROL) != 0) bits |= kModifierCommand;
  if (held(VK_MENU)) bits |= kModifierOption;
  return bits;
}

// The drawing surface: the session's window, its buttons, and the message
// routing from the window to the editor.
class win32Surface final : public editorSurface, public std::enable_shared_from_this<win32Surface> {
 public:
  win32Surface(std::shared_ptr<win32Session> session, scriptCocoa& owner)
      : session_(std::move(session)), owner_(owner) {}

  void present(std::span<const uint8_t> pixels, std::string_view status, int64_t debugTop) override {
    if (closed()) return;
    frame_.assign(pixels.begin(), pixels.end());
    status_ = std::string(status);
    debugTop_ = debugTop;
    compose();
    if (HDC dc = GetDC(session_->window)) {
      blit(dc);
      ReleaseDC(session_->window, dc);
    }
  }

  void takeKeyFocus() override {
    if (closed()) return;
    SetFocus(session_->window);
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    buttons_.clear();
    session_->sink = nullptr;
  }

  bool closed() const { return closed_ || session_->closed || session_->windowGone; }
  scriptCocoa& owner() const { return owner_; }
  win32Session& session() const { return *session_; }

  int addButton(const buttonOptions& options, std::function<void()> activate) {
    const int id = ++lastButton_;
    buttons_.push_back({id, options, std::move(activate), false});
    return id;
  }
  void removeButton(int id) {
    std::erase_if(buttons_, [id](const buttonState& b) { return b.id == id; });
    if (pressedButton_ == id) pressedButton_ = 0;
  }

  // The last composed picture as the window shows it, BGRA rows top to
  // bottom; for tests.
  const std::vector<uint8_t>& shownPixels() const { return bgra_; }

  // One message of the window. The surface stays alive while it handles it,
  // since the editor may be removed by what the message does.
  std::optional<LRESULT> handle(UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<win32Surface> keep = shared_from_this();
    std::optional<LRESULT> answer;
    guardSurfaceCallback([&] { answer = dispatch(message, wParam, lParam); });
    return answer;
  }

 private:
  // The composed picture: the frame, the buttons and the status line in the
  // window's byte order.
  void compose() {
    if (frame_.empty()) return;
    std::vector<x11ButtonLook> looks;
    for (const buttonState& b : buttons_) {
      looks.push_back({b.options.title,
                       {b.options.rect.left, b.options.rect.top, b.options.rect.right, b.options.rect.bottom},
                       b.pressed});
    }
    composeX11Picture(picture_, frame_, looks, status_, debugTop_);
    bgra_.resize(picture_.pixels.size());
    for (size_t i = 0; i + 3 < picture_.pixels.size(); i += 4) {
      bgra_[i] = picture_.pixels[i + 2];
      bgra_[i + 1] = picture_.pixels[i + 1];
      bgra_[i + 2] = picture_.pixels[i];
      bgra_[i + 3] = 255;
    }
  }

  // One transfer of the picture to the window: pixel for pixel at the
  // editor's size, stretched where the host made the window larger (a
  // content scale).
  void blit(HDC dc) {
    if (bgra_.empty()) return;
    RECT client{};
    GetClientRect(session_->window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(picture_.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(picture_.height);  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int width = static_cast<int>(picture_.width);
    const int height = static_cast<int>(picture_.height);
    if (client.right == width && client.bottom == height) {
      SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, static_cast<UINT>(height), bgra_.data(), &info,
                        DIB_RGB_COLORS);
      return;
    }
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, width, height, bgra_.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
  }

  void redraw() {
    compose();
    InvalidateRect(session_->window, nullptr, FALSE);
  }

  // A pointer position in the window, in the editor's points.
  std::pair<double, double> points(LPARAM lParam) const {
    RECT client{};
    GetClientRect(session_->window, &client);
    const double x = GET_X_LPARAM(lParam);
    const double y = GET_Y_LPARAM(lParam);
    const double scaleX = client.right > 0 ? static_cast<double>(kEditorWidth) / client.right : 1.0;
    const double scaleY = client.bottom > 0 ? static_cast<double>(kEditorHeight) / client.bottom : 1.0;
    return {x * scaleX, y * scaleY};
  }

  std::optional<LRESULT> dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (closed()) return std::nullopt;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(session_->window, &paint);
        if (dc != nullptr) blit(dc);
        EndPaint(session_->window, &paint);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE:
        // Tab, Return and the arrows belong to the text, not to a host's
        // dialog navigation.
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
      case WM_LBUTTONDOWN: press(lParam, wParam); return 0;
      case WM_MOUSEMOVE:
        if ((wParam & MK_LBUTTON) != 0) drag(lParam, wParam);
        return 0;
      case WM_LBUTTONUP: release(lParam, wParam); return 0;
      case WM_MOUSEWHEEL:
        owner_.wheelEvent(*this, static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA);
        return 0;
      case WM_KEYDOWN: {
        std::optional<win32Key> key = keyFromVirtualKey(static_cast<unsigned>(wParam), heldModifiers());
        if (!key) return std::nullopt;  // TranslateMessage makes a WM_CHAR of it
        owner_.keyDown(*this, key->unit, key->modifiers, key->characters);
        return 0;
      }
      case WM_CHAR: {
        const auto unit = static_cast<uint32_t>(wParam);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          highSurrogate_ = unit;
          return 0;
        }
        uint32_t character = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          if (highSurrogate_ == 0) return 0;
          character = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        }
        highSurrogate_ = 0;
        if (std::optional<win32Key> key = keyFromCharacter(character, heldModifiers())) {
          owner_.keyDown(*this, key->unit, key->modifiers, key->characters);
        }
        return 0;
      }
      case WM_KILLFOCUS: owner_.surfaceBlurred(*this); return 0;
      case WM_SETCURSOR: {
        if (LOWORD(lParam) != HTCLIENT) return std::nullopt;
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(session_->window, &at);
        const auto [x, y] = points(MAKELPARAM(at.x, at.y));
        const cursorRegions regions = editorCursorRegions(debugTop_);
        // The system cursors are integer resources.
        LPSTR shape = IDC_ARROW;
        if (inside(regions.text, x, y)) shape = IDC_IBEAM;
        if (inside(regions.splitter, x, y)) shape = IDC_SIZENS;
        SetCursor(LoadCursorA(nullptr, shape));
        return TRUE;
      }
      case WM_DESTROY:
        // Gone with the host's window: nothing more to draw into, and a
        // pending dialog belonged to it.
        session_->windowGone = true;
        owner_.surfaceChangedWindow(*this);
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  buttonState* buttonWithId(int id) {
    for (buttonState& b : buttons_) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }

  void press(LPARAM lParam, WPARAM wParam) {
    const auto [x, y] = points(lParam);
    SetCapture(session_->window);
    for (buttonState& b : buttons_) {
      if (inside(b.options.rect, x, y)) {
        pressedButton_ = b.id;
        b.pressed = true;
        redraw();
        return;
      }
    }
    editorDrag_ = true;
    owner_.pointerEvent(*this, pointerPress, x, y, pointerModifiers(wParam));
  }

  void drag(LPARAM lParam, WPARAM wParam) {
    const auto [x, y] = points(lParam);
    if (pressedButton_ != 0) {
      if (buttonState* b = buttonWithId(pressedButton_)) {
        const bool now = inside(b->options.rect, x, y);
        if (now != b->pressed) {
          b->pressed = now;
          redraw();
        }
      }
      return;
    }
    if (editorDrag_) owner_.pointerEvent(*this, pointerDrag, x, y, pointerModifiers(wParam));
  }

  void release(LPARAM lParam, WPARAM wParam) {
    const auto [x, y] = points(lParam);
    if (GetCapture() == session_->window) ReleaseCapture();
    if (pressedButton_ != 0) {
      const int id = std::exchange(pressedButton_, 0);
      buttonState* b = buttonWithId(id);
      if (b == nullptr) return;
      const bool fire = inside(b->options.rect, x, y);
      b->pressed = false;
      redraw();
      if (fire) {
        // The action may close the button or remove the whole editor.
        std::function<void()> activate = b->activate;
        activate();
      }
      return;
    }
    if (!editorDrag_) return;
    editorDrag_ = false;
    owner_.pointerEvent(*this, pointerRelease, x, y, pointerModifiers(wParam));
  }

  std::shared_ptr<win32Session> session_;
  scriptCocoa& owner_;
  std::vector<uint8_t> frame_;
  std::string status_;
  int64_t debugTop_ = -1;
  rgbaImage picture_;
  std::vector<uint8_t> bgra_;
  std::vector<buttonState> buttons_;
  int lastButton_ = 0;
  int pressedButton_ = 0;
  bool editorDrag_ = false;
  bool closed_ = false;
  uint32_t highSurrogate_ = 0;
};

class win32Button final : public toolbarButton {
 public:
  win32Button(std::weak_ptr<win32Surface> surface, int id) : surface_(std::move(surface)), id_(id) {}
  ~win32Button() override { close(); }
  void close() override {
    if (id_ == 0) return;
    if (auto surface = surface_.lock()) surface->removeButton(id_);
    id_ = 0;
  }

 private:
  std::weak_ptr<win32Surface> surface_;
  int id_;
};

// The file name part of a path.
std::string lastComponent(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The dialog's filter: one entry naming the editor's script patterns, or all
// files when the options name no extension. Pairs of NUL-terminated texts.
std::wstring dialogFilter(const std::vector<std::string>& extensions) {
  if (extensions.empty()) return std::wstring(L"All files") + L'\0' + L"*.*" + L'\0';
  std::string patterns;
  for (const std::string& extension : extensions) {
    patterns += patterns.empty() ? "" : ";";
    patterns += "*." + extension;
  }
  std::wstring filter = platform::Widen(std::string(kWin32ScriptFilter));
  filter += L'\0';
  filter += platform::Widen(patterns);
  filter += L'\0';
  return filter;
}

class win32Picker final : public filePicker {
 public:
  base::Error open(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return show(anchor, options, false, std::move(done));
  }
  base::Error save(editorSurface& anchor, const filePanelOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return show(anchor, options, true, std::move(done));
  }
  bool picking() const override { return state_->picking; }
  void close() override {
    state_->cancelled = true;
    if (state_->dialog != nullptr) PostMessageW(state_->dialog, WM_COMMAND, IDCANCEL, 0);
  }

 private:
  // Shared with a running dialog: the editor, and this picker with it, may
  // be gone when the dialog returns.
  struct dialogState {
    bool picking = false;
    bool cancelled = false;
    HWND dialog = nullptr;
  };

  // Finds the dialog window, so close() can end it.
  static UINT_PTR CALLBACK hook(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* dialog = reinterpret_cast<OPENFILENAMEW*>(lParam);
      reinterpret_cast<dialogState*>(dialog->lCustData)->dialog = GetParent(child);
    }
    return 0;
  }

  base::Error show(editorSurface& anchor, const filePanelOptions& options, bool saving,
                   std::function<void(const std::string& path)> done) {
    if (!done) return base::Error::New("invalid Win32 file dialog");
    if (state_->picking) return {};
    auto* surface = dynamic_cast<win32Surface*>(&anchor);
    if (surface == nullptr || surface->closed())
      return base::Error::New("Win32 file dialog requires a window");

    std::vector<wchar_t> file(32768, L'\0');
    if (saving) {
      const std::wstring proposed = platform::Widen(lastComponent(options.initialPath));
      std::copy(proposed.begin(), proposed.end(), file.begin());
    }
    const std::wstring filter = dialogFilter(options.extensions);
    const std::wstring title = platform::Widen(options.title);
    const std::wstring extension = options.extensions.empty() ? L"" : platform::Widen(options.extensions[0]);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetAncestor(surface->session().window, GA_ROOT);
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                   (saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    dialog.lpfnHook = hook;
    const std::shared_ptr<dialogState> state = state_;
    dialog.lCustData = reinterpret_cast<LPARAM>(state.get());

    // The dialog runs its own message loop; the editor's window keeps
    // ticking meanwhile, and may be removed before the dialog returns.
    std::weak_ptr<win32Surface> asker = surface->shared_from_this();
    std::shared_ptr<win32Session> session = surface->session().shared_from_this();
    state->picking = true;
    state->cancelled = false;
    const BOOL chosen = saving ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    state->picking = false;
    state->dialog = nullptr;
    if (!chosen) {
      const DWORD code = CommDlgExtendedError();
      if (code == 0) return {};  // cancelled
      base::Error error =
          base::Errorf("Win32 file dialog failed with error 0x%s", base::Sprintf("%04X", code));
      if (auto shown = asker.lock(); shown && !shown->closed()) shown->owner().finishFileAction(error);
      return error;
    }
    if (state->cancelled || session->closed) return {};
    const std::string path = platform::Narrow(std::wstring(file.data()));
    session->pendingChoice = [asker, done = std::move(done), path] {
      if (auto shown = asker.lock(); shown && !shown->closed()) done(path);
    };
    PostMessageW(session->window, kDeliverChoice, 0, 0);
    return {};
  }

  std::shared_ptr<dialogState> state_ = std::make_shared<dialogState>();
};

// Windows text uses CR LF line ends; the editor's text uses LF.
std::string toLineFeeds(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string toCarriageReturnLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class win32Clipboard final : public clipboard {
 public:
  std::optional<std::string> text() override {
    auto session = session_.lock();
    if (!session || session->closed || session->windowGone) return std::nullopt;
    if (!OpenClipboard(session->window)) return std::nullopt;
    std::optional<std::string> result;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
        const size_t limit = GlobalSize(data) / sizeof(wchar_t);
        size_t length = 0;
        while (length < limit && units[length] != L'\0') ++length;
        result = toLineFeeds(platform::Narrow(std::wstring(units, length)));
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return result;
  }

  bool setText(std::string_view text) override {
    auto session = session_.lock();
    if (!session || session->closed || session->windowGone) return false;
    for (size_t at = 0; at < text.size();) {
      base::DecodedRune rune = base::DecodeUtf8(text, at);
      if (!rune.valid) return false;
      at += rune.length;
    }
    const std::wstring units = platform::Widen(toCarriageReturnLineFeeds(text));
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    if (data == nullptr) return false;
    auto* target = static_cast<wchar_t*>(GlobalLock(data));
    std::copy(units.begin(), units.end(), target);
    target[units.size()] = L'\0';
    GlobalUnlock(data);
    if (!OpenClipboard(session->window)) {
      GlobalFree(data);
      return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    if (!placed) GlobalFree(data);  // the clipboard owns it only once placed
    CloseClipboard();
    return placed;
  }

  void bind(std::weak_ptr<win32Session> session) { session_ = std::move(session); }

 private:
  std::weak_ptr<win32Session> session_;
};

class win32FrontendImpl final : public win32Frontend {
 public:
  std::string_view platform() const override { return kWin32Platform; }

  base::Result<std::unique_ptr<hostView>> openHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    auto* parentWindow = static_cast<HWND>(parent);
    if (parentWindow == nullptr || !IsWindow(parentWindow)) {
      return base::Error::New("win32: the host's parent is not a window");
    }
    if (!holdWindowClass()) {
      return base::Errorf("win32: cannot register the editor's window class: %s",
                          platform::SystemMessage(GetLastError()));
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                  height, parentWindow, nullptr, moduleInstance(), nullptr);
    if (window == nullptr) {
      const DWORD code = GetLastError();
      releaseWindowClass();
      return base::Errorf("win32: cannot open the editor window: %s", platform::SystemMessage(code));
    }
    auto session = std::make_shared<win32Session>();
    session->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(session.get()));
    const auto milliseconds = static_cast<UINT>((interval + 999'999) / 1'000'000);
    if (SetTimer(window, kTickTimer, milliseconds > 0 ? milliseconds : 1, nullptr) == 0) {
      const DWORD code = GetLastError();
      session->close();
      return base::Errorf("win32: cannot start the editor's timer: %s", platform::SystemMessage(code));
    }
    session->tick = std::move(tick);
    board_.bind(session);
    return std::unique_ptr<hostView>(std::make_unique<win32HostView>(session));
  }

  base::Result<std::shared_ptr<editorSurface>> openSurface(hostView& view, scriptCocoa& owner) override {
    auto* native = dynamic_cast<win32HostView*>(&view);
    if (native == nullptr || native->session()->closed) return base::Error::New("invalid Win32 editor view");
    auto surface = std::make_shared<win32Surface>(native->session(), owner);
    std::weak_ptr<win32Surface> weak = surface;
    native->session()->sink = [weak](UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
      if (auto s = weak.lock()) return s->handle(message, wParam, lParam);
      return std::nullopt;
    };
    surface_ = surface;
    return std::shared_ptr<editorSurface>(surface);
  }

  base::Result<std::unique_ptr<toolbarButton>> openButton(editorSurface& parent, const buttonOptions& options,
                                                          std::function<void()> activate) override {
    auto* surface = dynamic_cast<win32Surface*>(&parent);
    if (surface == nullptr || surface->closed() || options.title.empty() || !activate ||
        options.rect.left >= options.rect.right || options.rect.top >= options.rect.bottom) {
      return base::Error::New("invalid Win32 button");
    }
    const int id = surface->addButton(options, std::move(activate));
    return std::unique_ptr<toolbarButton>(std::make_unique<win32Button>(surface->weak_from_this(), id));
  }

  std::unique_ptr<filePicker> makeFilePicker() override { return std::make_unique<win32Picker>(); }

  clipboard& systemClipboard() override { return board_; }

  void* window() const override {
    auto surface = surface_.lock();
    return surface && !surface->closed() ? surface->session().window : nullptr;
  }

 private:
  win32Clipboard board_;
  std::weak_ptr<win32Surface> surface_;
};

}  // namespace

std::shared_ptr<win32Frontend> makeWin32Frontend() { return std::make_shared<win32FrontendImpl>(); }

}  // namespace quirnel::editor
